#pragma once

#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// The names of what English numbers count, as data: the currencies with their minor units, the
// scale words said inside a sum of money ("$5 million"), and the words after a four-digit
// number that make it a count rather than a year ("1000 dollars", "a 2000 mile drive"). Pure;
// any thread.
namespace sonavex::Numbers::EnglishUnitWords {

// A currency's name for one and for many, and its minor unit's, read from two digits after the
// point; the minor names are empty where the amount is read without one.
struct CurrencyNames {
    std::string_view one;
    std::string_view many;
    std::string_view minorOne;
    std::string_view minorMany;
};

// The names of the currency: "dollar", "euro", "pound" ("penny", "pence"), "yen" (yen in
// English, whatever the sign stands for elsewhere), "cent", "rupee", "won".
const CurrencyNames& currencyNames(Currency currency);

// "thousand", "million", "billion", "trillion", in lower case.
bool isScaleWord(std::string_view word);

// A lower-case word that counts what a four-digit number before it numbers: a currency,
// a measure, a span of time, "words", "pages". The singular only where it never follows a year
// ("year" and "day" may).
bool isCountedWord(std::string_view word);

}  // namespace sonavex::Numbers::EnglishUnitWords
