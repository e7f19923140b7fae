#pragma once

#include <optional>
#include <string>
#include <string_view>

// The kana of the Japanese romanizer and their Kokoro phonemes: 189 keys (a kana, a kana with a
// small kana, or a punctuation mark), the small kana that join the kana before them, the
// iteration marks and the voiced forms. Built once; any thread.
namespace sonavex::JapaneseKanaTable {

// The phonemes of a key, or nothing when it has none (ん, っ, ー and the iteration marks have
// none; ・ gives one space, the combining sound marks the empty string).
const std::string* phonemes(std::string_view key);

// ゃ ゅ ょ ぁ ぃ ぅ ぇ ぉ.
bool isSmallKana(std::string_view character);
// 〃 々 ゝ ゞ ヽ ヾ.
bool isIterationMark(std::string_view character);
// The voiced form of か...ほ (が...ぼ), or nothing.
std::optional<std::string> voicedForm(std::string_view character);

}  // namespace sonavex::JapaneseKanaTable
