#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/RomanceNumberWords.h"

// French numbers in words, from 0 to 999 999 999 999 999 999, counted in milliards from a
// thousand millions on («cinq mille milliards», «un million de milliards»), and the words the
// French speller reads amounts, fractions, units and dates with. Pure functions; any thread.
namespace sonavex::Numbers {

// "et un" in 21 to 71 and in "mille et un" (below 2000 only), "quatre-vingts" for 80 alone,
// "cents" only when nothing follows in the hundreds.
std::string frenchCardinal(std::int64_t value);
// 0 to 999, as frenchCardinal.
std::string frenchBelowThousand(int value);
// 0 to 99, as frenchCardinal.
std::string frenchBelowHundred(int value);
// Before a feminine noun: a final one is "une" («vingt et une heures»).
std::string frenchFeminineCardinal(std::int64_t value);
// The words of frenchFeminineCardinal before a feminine noun, else of frenchCardinal,
// appended.
void appendFrenchCardinal(std::string& words, std::int64_t value, Agreement agreement);
// Whether the two differ for the value: a final «un» («vingt et un», «quatre-vingt-un»), never
// in «onze».
bool frenchWordsAgree(std::int64_t value);
// The ordinal of 2 and on: the cardinal's last word loses a final "e" (or the "s" of vingts,
// cents, millions, milliards) and takes "ième" («vingt et unième», «quatre-vingtième»).
std::string frenchOrdinal(std::int64_t value);

// What an ordinal ending written after a number makes of it: "premier" or "première" only after
// one, or the ordinal of any number.
enum class FrenchOrdinalEnding { firstMasculine, firstFeminine, any };

// The ordinal ending the letters after a number write, on the line or raised («1er», «1re»,
// «1ère», «2e», «2ème», «2ᵉ», «1ᵉʳ»); none for other letters.
std::optional<FrenchOrdinalEnding> frenchOrdinalEnding(std::string_view letters);

// The month's name, 1 to 12.
std::string_view frenchMonth(int month);

const RomanceNumberWords& frenchNumberWords();

}  // namespace sonavex::Numbers
