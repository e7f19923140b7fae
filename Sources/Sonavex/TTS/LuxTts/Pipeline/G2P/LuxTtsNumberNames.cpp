/*
 * Keeps the English currency, month and scale names in constant tables and hands out references
 * and views into them, which stay valid for the whole run of the program.
 */
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsNumberNames.h"

#include <array>
#include <utility>

namespace sonavex::LuxTtsNumberNames {

namespace {

using Numbers::Currency;

// The dollar has to stay first, since currencyName falls back to the first entry. Empty minor
// names mark a currency without a minor unit.
constexpr std::array<std::pair<Currency, CurrencyName>, 7> currencyNames = {{
    {Currency::dollar, {"dollar", "dollars", "cent", "cents"}},
    {Currency::euro, {"euro", "euros", "cent", "cents"}},
    {Currency::pound, {"pound", "pounds", "penny", "pence"}},
    {Currency::yen, {"yen", "yen", "", ""}},
    {Currency::cent, {"cent", "cents", "", ""}},
    {Currency::rupee, {"rupee", "rupees", "paisa", "paise"}},
    {Currency::won, {"won", "won", "", ""}},
}};

constexpr std::array<std::string_view, 12> monthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

constexpr std::array<std::string_view, 11> currencyWordList = {
    "dollars", "dollar", "euros", "euro",  "pounds", "pound",
    "cents",   "cent",   "pence", "penny", "yen",
};

constexpr std::array<std::string_view, 4> moneyScaleWordList = {"thousand", "million", "billion",
                                                                "trillion"};

}  // namespace

const CurrencyName& currencyName(Currency currency) {
    // Bound by reference, so the name returned is the table's own and not a copy that ends with
    // the loop.
    for (const auto& [known, name] : currencyNames) {
        if (known == currency) {
            return name;
        }
    }
    return currencyNames.front().second;
}

std::string_view monthName(int month) {
    // A month outside 1 to 12 throws std::out_of_range: 0 wraps to a huge index, and 13 gives
    // index 12, one past the end.
    return monthNames.at(static_cast<std::size_t>(month - 1));
}

std::span<const std::string_view> currencyWords() {
    return currencyWordList;
}

std::span<const std::string_view> moneyScaleWords() {
    return moneyScaleWordList;
}

}  // namespace sonavex::LuxTtsNumberNames
