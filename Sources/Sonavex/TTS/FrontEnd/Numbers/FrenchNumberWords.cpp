#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberWords.h"

#include <array>

namespace sonavex::Numbers {

namespace french_words {

constexpr std::array<std::string_view, 20> units = {
    "zéro",     "un",     "deux",  "trois",    "quatre",   "cinq",    "six",
    "sept",     "huit",   "neuf",  "dix",      "onze",     "douze",   "treize",
    "quatorze", "quinze", "seize", "dix-sept", "dix-huit", "dix-neuf"};
// By the tens digit; 0, 1 and 7 to 9 never read from here.
constexpr std::array<std::string_view, 7> tens = {"",         "",          "vingt",   "trente",
                                                  "quarante", "cinquante", "soixante"};

constexpr std::array<std::string_view, 12> months = {
    "janvier", "février", "mars",      "avril",   "mai",      "juin",
    "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};

constexpr std::array<RomanceCurrencyWords, 7> currencies = {{
    {Currency::euro, "euro", "euros", "d'euros", false, "centime", "centimes"},
    {Currency::dollar, "dollar", "dollars", "de dollars", false, "cent", "cents"},
    {Currency::pound, "livre", "livres", "de livres", true, "penny", "pence"},
    {Currency::yen, "yen", "yens", "de yens", false, "", ""},
    {Currency::cent, "cent", "cents", "de cents", false, "", ""},
    {Currency::rupee, "roupie", "roupies", "de roupies", true, "", ""},
    {Currency::won, "won", "wons", "de wons", false, "", ""},
}};

constexpr std::array<RomanceFractionPart, 14> fractionParts = {{
    {2, "demi", "demie", "demis"},
    {3, "tiers", "", "tiers"},
    {4, "quart", "", "quarts"},
    {5, "cinquième", "", "cinquièmes"},
    {6, "sixième", "", "sixièmes"},
    {7, "septième", "", "septièmes"},
    {8, "huitième", "", "huitièmes"},
    {9, "neuvième", "", "neuvièmes"},
    {10, "dixième", "", "dixièmes"},
    {12, "douzième", "", "douzièmes"},
    {16, "seizième", "", "seizièmes"},
    {32, "trente-deuxième", "", "trente-deuxièmes"},
    {64, "soixante-quatrième", "", "soixante-quatrièmes"},
    {100, "centième", "", "centièmes"},
}};

constexpr RomanceNumberWords words{
    .minus = "moins",
    .plus = "plus",
    .plusOrMinus = "plus ou moins",
    .decimalMark = "virgule",
    .percent = "pour cent",
    .fractionAnd = "et",
    .rangeTo = "à",
    .over = "sur",
    .degreeOne = "degré",
    .degreeMany = "degrés",
    .celsius = "Celsius",
    .fahrenheit = "Fahrenheit",
    .version = "version",
    .point = "point",
    .squared = "au carré",
    .cubed = "au cube",
    .toThePower = "puissance",
    .countingDigits = {"zéro", "un", "deux", "trois", "quatre", "cinq", "six", "sept", "huit",
                       "neuf"},
    .currencies = currencies,
    .fractionParts = fractionParts,
    .halfAloneTakesOne = true,
    .pluralFromTwo = true,
    .minorUnitJoin = "",
};

}  // namespace french_words

std::string frenchCardinal(std::int64_t value) {
    if (value < 1000) {
        return frenchBelowThousand(static_cast<int>(value));
    }
    if (value < 1'000'000) {
        const std::int64_t thousands = value / 1000;
        const int rest = static_cast<int>(value % 1000);
        std::string words =
            thousands == 1 ? "mille" : frenchBelowThousand(static_cast<int>(thousands)) + " mille";
        if (rest == 1 && value < 2000) {
            words += " et un";
        } else if (rest > 0) {
            words += " " + frenchBelowThousand(rest);
        }
        return words;
    }
    const auto largeUnit = [](std::int64_t number, std::int64_t unit, std::string_view one,
                              std::string_view many) {
        const std::int64_t count = number / unit;
        std::string words =
            count == 1 ? std::string(one) : frenchCardinal(count) + std::string(many);
        if (number % unit > 0) {
            words += " " + frenchCardinal(number % unit);
        }
        return words;
    };
    if (value < 1'000'000'000) {
        return largeUnit(value, 1'000'000, "un million", " millions");
    }
    return largeUnit(value, 1'000'000'000, "un milliard", " milliards");
}

std::string frenchBelowThousand(int value) {
    const int hundreds = value / 100;
    const int belowHundred = value % 100;
    std::string words;
    if (hundreds == 1) {
        words = "cent";
    } else if (hundreds > 1) {
        words = std::string(french_words::units[static_cast<std::size_t>(hundreds)]) +
                (belowHundred == 0 ? " cents" : " cent");
    }
    if (value == 0 || belowHundred > 0) {
        if (!words.empty()) {
            words += ' ';
        }
        words += frenchBelowHundred(belowHundred);
    }
    return words;
}

std::string frenchBelowHundred(int value) {
    const int ten = value / 10;
    const int one = value % 10;
    const auto unit = [](int index) {
        return std::string(french_words::units[static_cast<std::size_t>(index)]);
    };
    if (value < 20) {
        return unit(value);
    }
    if (value < 70) {
        const std::string tensWord(french_words::tens[static_cast<std::size_t>(ten)]);
        if (one == 0) {
            return tensWord;
        }
        return one == 1 ? tensWord + " et un" : tensWord + "-" + unit(one);
    }
    if (value == 71) {
        return "soixante et onze";
    }
    if (value < 80) {
        return "soixante-" + unit(10 + one);
    }
    if (value == 80) {
        return "quatre-vingts";
    }
    if (value < 90) {
        return "quatre-vingt-" + unit(one);
    }
    return "quatre-vingt-" + unit(10 + one);
}

std::string frenchFeminineCardinal(std::int64_t value) {
    std::string words = frenchCardinal(value);
    if (words == "un" || words.ends_with(" un") || words.ends_with("-un")) {
        words += 'e';
    }
    return words;
}

std::string frenchOrdinal(std::int64_t value) {
    std::string words = frenchCardinal(value);
    for (const std::string_view plural : {"vingts", "cents", "millions", "milliards"}) {
        if (words.ends_with(plural)) {
            words.pop_back();
            break;
        }
    }
    if (words.ends_with("cinq")) {
        words += 'u';
    } else if (words.ends_with("neuf")) {
        words.back() = 'v';
    } else if (words.ends_with('e')) {
        words.pop_back();
    }
    return words + "ième";
}

std::string_view frenchMonth(int month) {
    return french_words::months[static_cast<std::size_t>(month - 1)];
}

const RomanceNumberWords& frenchNumberWords() {
    return french_words::words;
}

}  // namespace sonavex::Numbers
