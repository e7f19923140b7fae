#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/RomanceNumberWords.h"

// Spanish numbers in words, from 0 to 999 999 999 999 999 999 (a billón is a million millions),
// and the words the Spanish speller reads amounts, fractions, units, dates and ordinals with.
// Pure functions; any thread.
namespace sonavex::Numbers {

// Before a masculine noun: one is "un" (veintiún, un millón), 100 is "cien".
std::string spanishCardinal(std::int64_t value);
// 0 to 999, as spanishCardinal.
std::string spanishBelowThousand(int value);
// Said on its own, where no noun follows: "uno", "veintiuno", "mil uno".
std::string spanishStandaloneCardinal(std::int64_t value);
// Before a feminine noun: the hundreds below the millions agree («doscientas mil libras») and a
// final one is "una" («veintiuna libras», «un millón una»).
std::string spanishFeminineCardinal(std::int64_t value);
// The words of spanishStandaloneCardinal, spanishCardinal or spanishFeminineCardinal by the
// agreement, appended.
void appendSpanishCardinal(std::string& words, std::int64_t value, Agreement agreement);
// Whether those three differ for the value: a final one («uno», «un», «una») or hundreds of two
// hundred and more below the millions («doscientos», «doscientas»).
bool spanishWordsAgree(std::int64_t value);

// The ordinal of 1 to 9999 («primero», «vigésimo primero», «centésimo», «milésimo
// quingentésimo», «dosmilésimo»), feminine («primera», «milésima quingentésima») or cut short
// before a masculine noun («primer piso», «tercer día»); none beyond.
std::optional<std::string> spanishOrdinal(std::int64_t value, Agreement agreement);

// The ordinal whose own last letters, two or more, are written after the number, in the plural
// after an "s" («2do»: segundo, «3ra»: tercera, «1er»: primer, «1ero»: primero, «10mo»: décimo,
// «21ro»: vigésimo primero, «2dos»: segundos, «3ras»: terceras): the masculine, feminine or
// cut-short form that ends in them; none where no form does («2ra», «3do») or the letters make
// the whole word.
std::optional<std::string> spanishOrdinalEndingIn(std::int64_t value, std::string_view letters);

// The month's name, 1 to 12.
std::string_view spanishMonth(int month);

const RomanceNumberWords& spanishNumberWords();

}  // namespace sonavex::Numbers
