#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// The names of what English numbers count, as data, for every English reader: the currencies
// with their minor units, the units of the scanner's records and of the symbols it finds after
// a number, and the words after a four-digit number that make it a count rather than a year
// ("1000 dollars", "a 2000 mile drive"). Words in the text are matched in any ASCII letter case.
// Pure; any thread.
namespace sonavex::Numbers::EnglishUnitWords {

// A currency's name for one and for many, and its minor unit's, read from two digits after the
// point; the minor names are empty where the amount is read without one.
struct CurrencyNames {
    std::string_view one;
    std::string_view many;
    std::string_view minorOne;
    std::string_view minorMany;
};

// The names of the currency: "dollar" ("cent"), "euro" ("cent"), "pound" ("penny", "pence"),
// "yen" (yen in English, whatever the sign stands for elsewhere), "cent", "rupee" ("paisa",
// "paise"), "won", "ruble" ("kopek"), "Turkish lira", "colón", "US dollar", "Mexican peso",
// "real" ("reais")...
const CurrencyNames& currencyNames(Currency currency);

// Whether the word is one of the currencies' names above, for one or many, or of their minor
// units ("dollars", "Euro", "pence"), and so makes the number before it money rather than a
// year: every name but "won", which is also an everyday word ("in 2014 won the cup").
bool countsCurrency(std::string_view word);

// "percent", "degree" or "degrees", with "Celsius" or "Fahrenheit"; empty for none.
std::string unitName(Unit unit, bool single);

// A unit of measure's name for one and for many.
struct MeasureNames {
    std::string_view one;
    std::string_view many;
};

// The names English says for a unit written as its symbol after a number ("kilometer",
// "kilometers"; "foot", "feet"; "kilometer per hour", "kilometers per hour"); none for a unit
// whose symbol English leaves as written (an hour's "h", a tonne's "t", the French octets).
std::optional<MeasureNames> measureNames(Measure measure);

// The name of a unit after a quantity: its name for one after a fraction below one, with "of a"
// or "of an" before it ("three quarters of a mile"); its name for one after a whole count of one
// or where one of it is meant (`oneMeant`: "a 100 m sprint"); else its name for many.
std::string measureAfterQuantity(const MeasureNames& names, const Quantity& quantity,
                                 bool oneMeant);

// Whether the word and a blank come right before the offset, in any ASCII letter case, with no
// letter before the word: "in 1990 dollars" names the dollars of a year, "a 5 km run" is one run
// of that length.
bool followsWord(std::string_view text, std::size_t offset, std::string_view word);

// A word that counts what a four-digit number before it numbers: a currency's name (as
// countsCurrency), a measure, a span of time. The singular only where it never follows a year
// ("year" and "day" may).
bool isCountedWord(std::string_view word);

}  // namespace sonavex::Numbers::EnglishUnitWords
