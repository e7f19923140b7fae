#pragma once

#include <string>
#include <string_view>

// Japanese readings of digit strings in hiragana, in the counting system of man (10⁴) and oku
// (10⁸) groups, with the sound changes of 300, 600, 800, 3000, 8000 and of one thousand inside
// a larger number (いっせん). Pure functions; any thread.
namespace sonavex::JapaneseNumberReader {

// The reading of ASCII digits. Commas are removed first; ten or more digits are read one by one
// (0 as ゼロ); otherwise leading zeros are dropped and the number is read whole: "1234" gives
// せんにひゃくさんじゅうよん, "10000000" いっせんまん, "000" ゼロ. Empty gives empty.
std::string hiragana(std::string_view digits);

}  // namespace sonavex::JapaneseNumberReader
