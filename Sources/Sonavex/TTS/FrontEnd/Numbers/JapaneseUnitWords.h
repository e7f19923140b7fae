#pragma once

#include <optional>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// The Japanese names of the units whose symbols follow a number ("5km" ごキロメートル, "120m²"
// ひゃくにじゅうへいほうメートル, "16GB" じゅうろくギガバイト), in kana, as data: the tokenizer
// would read the symbols' letters as they stand. Pure; any thread.
namespace sonavex::Numbers::JapaneseUnitWords {

// The unit's name; none for a unit left as written (an hour's "h" and a minute's "min", which
// take a counter's sound changes, and the French octets).
std::optional<std::string_view> unitWord(Measure measure);

}  // namespace sonavex::Numbers::JapaneseUnitWords
