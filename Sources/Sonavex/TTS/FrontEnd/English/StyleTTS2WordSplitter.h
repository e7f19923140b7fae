#pragma once

#include <string>
#include <string_view>
#include <vector>

// How the StyleTTS2 phonemizer cuts English text into the tokens it resolves one by one. Pure
// functions over well-formed UTF-8; any thread.
namespace sonavex::StyleTTS2WordSplitter {

// The text without White_Space scalars at either end, as a view into it.
std::string_view trimmed(std::string_view wellFormed);

// The tokens of the text, in order, as views into it. A word is a run of user-perceived
// characters whose first scalar is Alphabetic or has a numeric type, or that are "'" or "-"
// ("rock'n'roll", "x-ray", "x²"); a character whose first scalar is White_Space ends a word
// and is dropped (with any mark on it); every other character is a token of its own (",",
// U+2019, an emoji with its modifiers, a mark with no letter before it).
std::vector<std::string_view> splitWords(std::string_view wellFormed);

}  // namespace sonavex::StyleTTS2WordSplitter
