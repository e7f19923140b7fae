#include "Sonavex/TTS/FrontEnd/Numbers/EnglishUnitWords.h"

#include <algorithm>
#include <array>

namespace sonavex::Numbers::EnglishUnitWords {

namespace {

struct CurrencyEntry {
    Currency currency;
    CurrencyNames names;
};

constexpr std::array<CurrencyEntry, 7> currencies = {{
    {Currency::dollar, {"dollar", "dollars", "cent", "cents"}},
    {Currency::euro, {"euro", "euros", "cent", "cents"}},
    {Currency::pound, {"pound", "pounds", "penny", "pence"}},
    {Currency::yen, {"yen", "yen", "", ""}},
    {Currency::cent, {"cent", "cents", "", ""}},
    {Currency::rupee, {"rupee", "rupees", "", ""}},
    {Currency::won, {"won", "won", "", ""}},
}};

constexpr std::array<std::string_view, 4> scaleWords = {"thousand", "million", "billion",
                                                        "trillion"};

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

bool isScaleWord(std::string_view word) {
    return std::ranges::find(scaleWords, word) != scaleWords.end();
}

bool isCountedWord(std::string_view word) {
    return std::ranges::find(countedWords, word) != countedWords.end();
}

}  // namespace sonavex::Numbers::EnglishUnitWords
