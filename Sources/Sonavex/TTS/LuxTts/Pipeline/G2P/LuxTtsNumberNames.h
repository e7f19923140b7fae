#pragma once

#include <span>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// The English names LuxTTS reads numbers with, beside the number words: currencies and their
// minor units, months, the currency names that make the number before them money, and the scale
// words an amount of money may take after its number. Tables only; any thread.
namespace sonavex::LuxTtsNumberNames {

// A currency's unit in the singular and the plural, and its minor unit; the minor unit is
// empty for a currency whose amounts are read with a decimal point instead (the yen, the won).
struct CurrencyName {
    std::string_view unit;
    std::string_view units;
    std::string_view minorUnit;
    std::string_view minorUnits;
};

const CurrencyName& currencyName(Numbers::Currency currency);

// "January" to "December" for 1 to 12.
std::string_view monthName(int month);

// The currency names, singular and plural, in lower case, that make a number written before
// them an amount of money, read as a count and never as a year ("1500 dollars").
std::span<const std::string_view> currencyWords();

// The scale words, in lower case, read as part of an amount written with its currency sign
// first ("$5 million" is five million dollars).
std::span<const std::string_view> moneyScaleWords();

}  // namespace sonavex::LuxTtsNumberNames
