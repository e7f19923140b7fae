#pragma once

#include <string>
#include <string_view>

namespace sonavex::RovizeRudTextRouting {

// The phonemes when at least one of their characters is a letter; otherwise RovizeRudError
// inputProcessingFailed("G2P produced no phonemes for '<text>'."), naming the caller's text
// as it was given.
std::string nonEmpty(std::string phonemes, std::string_view text);

// Whether every scalar of the text could belong to a phoneme string already in Kokoro's IPA:
// printable ASCII without digits, the guillemets, U+00C0-U+03FF, the phonetic extensions
// U+1D00-U+1DBF, U+2010-U+2027 and the single guillemets. Tabs, line breaks, digits, kana and
// kanji are outside; the empty text passes.
bool looksLikePrecomputedJapaneseIPA(std::string_view text);

}  // namespace sonavex::RovizeRudTextRouting
