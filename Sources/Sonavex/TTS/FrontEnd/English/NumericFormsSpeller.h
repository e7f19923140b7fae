#pragma once

#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberSpeller.h"

namespace sonavex::EnglishTextNormalizer {

// The English speller held to the numbers the seven numeric rewrites of spellNumericForms name:
// a clock time written with a colon and a meridiem ("3:30 pm"), a decade ("1990s", "'80s"), a
// decimal ("3.14"), an ordinal with its right ending in lower case ("21st"), a number led by a
// zero ("007"), a year and any other whole number, each written in ASCII digits with nothing but
// those endings around it. A number touching a letter, a digit, ".", "," or ":" ("A4", "21ST",
// "1,000", "1.2.3", a bare "3:30"), and every other form the scanner finds (money, signs, units,
// fractions, ranges, dates, telephone numbers, sequences, Roman numerals), is left as written.
// A unit's symbol or a date's marks after a number are not read with it. Pure; any thread.
class NumericFormsSpeller final : public Numbers::NumberSpeller {
  public:
    Numbers::NumberWriting writing() const override;
    // The forms it reads touch no letter or digit, and the others stand as written.
    bool partsWordsFromLetters() const override;
    Numbers::SpelledNumber spell(const Numbers::NumberForm& form,
                                 std::string_view text) const override;
};

}  // namespace sonavex::EnglishTextNormalizer
