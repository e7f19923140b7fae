/*
 * Turns currencies, units and measures into the English words said for them, and tells from the
 * word after a number whether that number is a count. Two constexpr tables keyed by enum value
 * drive the lookups, so a name changes in its row and not in the code. A measure takes two steps:
 * measureNames gives the pair of names, or nothing, and measureAfterQuantity picks from such a
 * pair by the shape of the quantity. The word tests share the currency table: isCountedWord tries
 * its own list first and then asks countsCurrency, which goes through the rows flagged as
 * counting.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishUnitWords.h"

#include <algorithm>
#include <array>

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/CaseMapping.h"

namespace sonavex::Numbers::EnglishUnitWords {

namespace {

// One row per currency: lookups stop at the first row with the key, so a second row for the same
// currency would never give its names.
struct CurrencyEntry {
    Currency currency;
    // Views of string literals, which last as long as the program. An empty minor name means that
    // there is none to say, and countsCurrency has to keep an empty word from matching it.
    CurrencyNames names;
    // Whether its names tell a count from a year ("1500 dollars"); not where a name is also an
    // everyday word ("in 2014 won the cup").
    bool namesCount;
};

// The names of the signs of the currency block a country uses and of the dollars written with
// letters tell no count from a year: only the common currencies' names do ("1500 dollars").
constexpr auto currencies = std::to_array<CurrencyEntry>({
    {Currency::dollar, {"dollar", "dollars", "cent", "cents"}, true},
    {Currency::euro, {"euro", "euros", "cent", "cents"}, true},
    {Currency::pound, {"pound", "pounds", "penny", "pence"}, true},
    {Currency::yen, {"yen", "yen", "", ""}, true},
    {Currency::cent, {"cent", "cents", "", ""}, true},
    {Currency::rupee, {"rupee", "rupees", "paisa", "paise"}, true},
    {Currency::won, {"won", "won", "", ""}, false},
    {Currency::colon, {"colón", "colones", "", ""}, false},
    {Currency::naira, {"naira", "naira", "kobo", "kobo"}, false},
    {Currency::shekel, {"shekel", "shekels", "agora", "agorot"}, false},
    {Currency::dong, {"dong", "dong", "", ""}, false},
    {Currency::kip, {"kip", "kip", "", ""}, false},
    {Currency::tugrik, {"tugrik", "tugriks", "", ""}, false},
    {Currency::philippinePeso,
     {"Philippine peso", "Philippine pesos", "centavo", "centavos"},
     false},
    {Currency::guarani, {"guarani", "guaranis", "", ""}, false},
    {Currency::hryvnia, {"hryvnia", "hryvnias", "", ""}, false},
    {Currency::cedi, {"cedi", "cedis", "pesewa", "pesewas"}, false},
    {Currency::tenge, {"tenge", "tenge", "", ""}, false},
    {Currency::turkishLira, {"Turkish lira", "Turkish lira", "", ""}, false},
    {Currency::manat, {"manat", "manats", "", ""}, false},
    {Currency::ruble, {"ruble", "rubles", "kopek", "kopeks"}, false},
    {Currency::lari, {"lari", "lari", "", ""}, false},
    {Currency::bitcoin, {"bitcoin", "bitcoins", "", ""}, false},
    {Currency::som, {"som", "som", "", ""}, false},
    {Currency::usDollar, {"US dollar", "US dollars", "cent", "cents"}, false},
    {Currency::australianDollar,
     {"Australian dollar", "Australian dollars", "cent", "cents"},
     false},
    {Currency::canadianDollar, {"Canadian dollar", "Canadian dollars", "cent", "cents"}, false},
    {Currency::newZealandDollar,
     {"New Zealand dollar", "New Zealand dollars", "cent", "cents"},
     false},
    {Currency::hongKongDollar, {"Hong Kong dollar", "Hong Kong dollars", "cent", "cents"}, false},
    {Currency::singaporeDollar, {"Singapore dollar", "Singapore dollars", "cent", "cents"}, false},
    {Currency::taiwanDollar, {"New Taiwan dollar", "New Taiwan dollars", "", ""}, false},
    {Currency::mexicanPeso, {"Mexican peso", "Mexican pesos", "centavo", "centavos"}, false},
    {Currency::brazilianReal, {"real", "reais", "centavo", "centavos"}, false},
    {Currency::zloty, {"zloty", "zlotys", "grosz", "groszy"}, false},
    {Currency::baht, {"baht", "baht", "satang", "satang"}, false},
});

// Besides the currencies' names (countsCurrency).
constexpr auto countedWords = std::to_array<std::string_view>({
    "yuan",   "francs",     "pesos",     "bucks",      "percent",   "miles",   "mile",
    "km",     "kilometers", "kilometer", "kilometres", "kilometre", "meters",  "meter",
    "metres", "metre",      "feet",      "foot",       "yards",     "inches",  "kilograms",
    "kg",     "grams",      "calories",  "kcal",       "liters",    "litres",  "ml",
    "mph",    "degrees",    "years",     "days",       "hours",     "minutes", "seconds",
});

// Both forms are spelled out because no single rule gives the plural: "foot" becomes "feet",
// "hertz" stays as it is, and "kilometer per hour" changes inside the phrase.
struct MeasureEntry {
    Measure measure;
    MeasureNames names;
};

// A measure without a row here makes measureNames return nothing. measureAfterQuantity reads the
// first letter of the name for one, so that name must not be empty.
constexpr auto measures = std::to_array<MeasureEntry>({
    {Measure::microgram, {"microgram", "micrograms"}},
    {Measure::milligram, {"milligram", "milligrams"}},
    {Measure::gram, {"gram", "grams"}},
    {Measure::kilogram, {"kilogram", "kilograms"}},
    {Measure::ounce, {"ounce", "ounces"}},
    {Measure::pound, {"pound", "pounds"}},
    {Measure::micrometre, {"micrometer", "micrometers"}},
    {Measure::millimetre, {"millimeter", "millimeters"}},
    {Measure::centimetre, {"centimeter", "centimeters"}},
    {Measure::metre, {"meter", "meters"}},
    {Measure::kilometre, {"kilometer", "kilometers"}},
    {Measure::inch, {"inch", "inches"}},
    {Measure::foot, {"foot", "feet"}},
    {Measure::yard, {"yard", "yards"}},
    {Measure::mile, {"mile", "miles"}},
    {Measure::squareCentimetre, {"square centimeter", "square centimeters"}},
    {Measure::squareMetre, {"square meter", "square meters"}},
    {Measure::squareKilometre, {"square kilometer", "square kilometers"}},
    {Measure::squareFoot, {"square foot", "square feet"}},
    {Measure::hectare, {"hectare", "hectares"}},
    {Measure::cubicCentimetre, {"cubic centimeter", "cubic centimeters"}},
    {Measure::cubicMetre, {"cubic meter", "cubic meters"}},
    {Measure::millilitre, {"milliliter", "milliliters"}},
    {Measure::centilitre, {"centiliter", "centiliters"}},
    {Measure::decilitre, {"deciliter", "deciliters"}},
    {Measure::litre, {"liter", "liters"}},
    {Measure::kilometresPerHour, {"kilometer per hour", "kilometers per hour"}},
    {Measure::metresPerSecond, {"meter per second", "meters per second"}},
    {Measure::milesPerHour, {"mile per hour", "miles per hour"}},
    {Measure::watt, {"watt", "watts"}},
    {Measure::kilowatt, {"kilowatt", "kilowatts"}},
    {Measure::megawatt, {"megawatt", "megawatts"}},
    {Measure::gigawatt, {"gigawatt", "gigawatts"}},
    {Measure::kilowattHour, {"kilowatt hour", "kilowatt hours"}},
    {Measure::volt, {"volt", "volts"}},
    {Measure::milliampHour, {"milliamp hour", "milliamp hours"}},
    {Measure::hertz, {"hertz", "hertz"}},
    {Measure::kilohertz, {"kilohertz", "kilohertz"}},
    {Measure::megahertz, {"megahertz", "megahertz"}},
    {Measure::gigahertz, {"gigahertz", "gigahertz"}},
    {Measure::kilocalorie, {"kilocalorie", "kilocalories"}},
    {Measure::decibel, {"decibel", "decibels"}},
    {Measure::kilobyte, {"kilobyte", "kilobytes"}},
    {Measure::megabyte, {"megabyte", "megabytes"}},
    {Measure::gigabyte, {"gigabyte", "gigabytes"}},
    {Measure::terabyte, {"terabyte", "terabytes"}},
    {Measure::millisecond, {"millisecond", "milliseconds"}},
    {Measure::second, {"second", "seconds"}},
    {Measure::minute, {"minute", "minutes"}},
});

}  // namespace

// Expects a currency that has a row, as the row found is used directly. The reference points into
// the static table, so it may be kept.
const CurrencyNames& currencyNames(Currency currency) {
    return std::ranges::find(currencies, currency, &CurrencyEntry::currency)->names;
}

// Only the word is lowercased, not the table, so a row flagged as counting needs its names in
// lower case. "Euro" becomes "euro" and matches; "rubles" is in the table, but its row is not
// flagged, so the answer is false.
bool countsCurrency(std::string_view word) {
    const std::string lower = platform::text::lowercasedASCII(word);
    // The empty word is turned away first: the yen and cent rows are flagged and have empty minor
    // names, which it would equal.
    return !lower.empty() && std::ranges::any_of(currencies, [&lower](const CurrencyEntry& entry) {
        const CurrencyNames& names = entry.names;
        return entry.namesCount && (lower == names.one || lower == names.many ||
                                    lower == names.minorOne || lower == names.minorMany);
    });
}

// The choice of one or many changes only the degree names; "percent" is the same for both.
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
    // Reached only by a value outside the cases above, which then reads as no unit.
    return "";
}

std::optional<MeasureNames> measureNames(Measure measure) {
    const auto* entry = std::ranges::find(measures, measure, &MeasureEntry::measure);
    if (entry == measures.end()) {
        return std::nullopt;
    }
    return entry->names;
}

std::string measureAfterQuantity(const MeasureNames& names, const Quantity& quantity,
                                 bool oneMeant) {
    const std::string one(names.one);
    const auto& fraction = quantity.fraction;
    // This comes before the test of oneMeant, so a fraction below one takes "of a" whatever the
    // caller meant: 3/4 with "mile" gives "of a mile", 1/2 with "ounce" gives "of an ounce". 5/4
    // is not below one and goes on to the name for many, unless oneMeant is set.
    if (quantity.whole.empty() && !quantity.decimals && fraction &&
        fraction->numerator < fraction->denominator) {
        // Goes by the first letter and not by the sound, and knows lower-case vowels only, which
        // suits the names in the table.
        const bool vowel = std::string_view("aeiou").find(one.front()) != std::string_view::npos;
        return (vowel ? "of an " : "of a ") + one;
    }
    // Decimals or a fraction beside the one make it plural: 1 gives "mile", but 1.0 and 1 1/2 give
    // "miles".
    const bool countOfOne =
        !quantity.whole.empty() && !quantity.decimals && !fraction && isOne(quantity.whole);
    return countOfOne || oneMeant ? one : std::string(names.many);
}

// The word must be passed in lower case, since only the text is lowercased before they are
// compared. The offset may not lie past the end of the text.
bool followsWord(std::string_view text, std::size_t offset, std::string_view word) {
    // The word and its one blank.
    const std::size_t length = word.size() + 1;
    // The length test must stay first: it keeps the unsigned subtractions below from wrapping when
    // the text before the offset is too short.
    if (offset < length || text[offset - 1] != ' ' ||
        platform::text::lowercasedASCII(text.substr(offset - length, word.size())) != word) {
        return false;
    }
    // Either the word opens the text or the byte before it is no ASCII letter. For "in" before the
    // number of "begin 1990", the offset is 6 and the length 3, so the byte at 2, "g", makes it
    // false.
    return offset == length || !platform::text::isASCIILetter(text[offset - length - 1]);
}

bool isCountedWord(std::string_view word) {
    // "Miles" is found in the list, "Dollars" only through countsCurrency. "pesos" has to be in
    // the list, as the peso rows hold longer names and are not flagged.
    return std::ranges::find(countedWords, platform::text::lowercasedASCII(word)) !=
               countedWords.end() ||
           countsCurrency(word);
}

}  // namespace sonavex::Numbers::EnglishUnitWords
