#include "Sonavex/TTS/FrontEnd/Numbers/EnglishUnitWords.h"

#include <algorithm>
#include <array>

#include "Platform/Text/CaseMapping.h"

namespace sonavex::Numbers::EnglishUnitWords {

namespace {

struct CurrencyEntry {
    Currency currency;
    CurrencyNames names;
    // Whether its names tell a count from a year ("1500 dollars"); not where a name is also an
    // everyday word ("in 2014 won the cup").
    bool namesCount;
};

constexpr std::array<CurrencyEntry, 7> currencies = {{
    {Currency::dollar, {"dollar", "dollars", "cent", "cents"}, true},
    {Currency::euro, {"euro", "euros", "cent", "cents"}, true},
    {Currency::pound, {"pound", "pounds", "penny", "pence"}, true},
    {Currency::yen, {"yen", "yen", "", ""}, true},
    {Currency::cent, {"cent", "cents", "", ""}, true},
    {Currency::rupee, {"rupee", "rupees", "paisa", "paise"}, true},
    {Currency::won, {"won", "won", "", ""}, false},
}};

constexpr std::array<std::string_view, 48> countedWords = {
    "dollars",   "dollar",  "euros",   "euro",      "pounds",     "pound",     "pence",
    "cents",     "yen",     "yuan",    "rupees",    "rupee",      "francs",    "pesos",
    "bucks",     "percent", "miles",   "mile",      "kilometers", "kilometer", "kilometres",
    "kilometre", "km",      "meters",  "meter",     "metres",     "metre",     "feet",
    "foot",      "yards",   "inches",  "kilograms", "kg",         "grams",     "calories",
    "kcal",      "liters",  "litres",  "ml",        "mph",        "degrees",   "years",
    "days",      "hours",   "minutes", "seconds",   "words",      "pages"};

}  // namespace

const CurrencyNames& currencyNames(Currency currency) {
    return std::ranges::find(currencies, currency, &CurrencyEntry::currency)->names;
}

bool countsCurrency(std::string_view word) {
    const std::string lower = platform::text::lowercasedASCII(word);
    return !lower.empty() && std::ranges::any_of(currencies, [&lower](const CurrencyEntry& entry) {
        const CurrencyNames& names = entry.names;
        return entry.namesCount && (lower == names.one || lower == names.many ||
                                    lower == names.minorOne || lower == names.minorMany);
    });
}

std::string unitName(Unit unit, bool single) {
    const std::string degrees = single ? "degree" : "degrees";
    switch (unit) {
        case Unit::none:
            return "";
        case Unit::percent:
            return "percent";
        case Unit::degree:
            return degrees;
        case Unit::degreesCelsius:
            return degrees + " Celsius";
        case Unit::degreesFahrenheit:
            return degrees + " Fahrenheit";
    }
    return "";
}

bool isCountedWord(std::string_view word) {
    return std::ranges::find(countedWords, platform::text::lowercasedASCII(word)) !=
           countedWords.end();
}

}  // namespace sonavex::Numbers::EnglishUnitWords
