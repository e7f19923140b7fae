/*
 * Spells whole numbers in French and holds the word tables the French speller is built from. A
 * cardinal is split into milliards, millions, thousands and hundreds, down to a table of the words
 * for 0 to 19, each step appending to one string. The feminine and the ordinal are then made by
 * editing the end of the finished cardinal, so a change in the cardinal's spelling reaches them
 * too. The tables are constants and nothing here changes after start. Values are taken to be zero
 * or more: no function checks for a negative one, which would index before a table.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EraAbbreviations.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberAbbreviations.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WeekdayWords.h"

#include <algorithm>
#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/ArithmeticWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RateWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ServiceNumbers.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressWords.h"

namespace sonavex::Numbers {

namespace french_words {
namespace {

// Indexed by the value itself. It runs to nineteen because the seventies and nineties count on
// from ten: 75 is «soixante» and entry 15, 99 is «quatre-vingt» and entry 19.
constexpr std::array<std::string_view, 20> units = {
    "zéro",     "un",     "deux",  "trois",    "quatre",   "cinq",    "six",
    "sept",     "huit",   "neuf",  "dix",      "onze",     "douze",   "treize",
    "quatorze", "quinze", "seize", "dix-sept", "dix-huit", "dix-neuf"};
// By the tens digit; 0, 1 and 7 to 9 never read from here.
constexpr std::array<std::string_view, 7> tens = {"",         "",          "vingt",   "trente",
                                                  "quarante", "cinquante", "soixante"};

// January is at index 0, so frenchMonth takes one off the month's number.
constexpr std::array<std::string_view, 12> months = {
    "janvier", "février", "mars",      "avril",   "mai",      "juin",
    "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};

// The form after the plural carries its own «de», or «d'» before a vowel, as «trois millions
// d'euros» needs it. The flag is true for the feminine nouns, such as «livre», «roupie» and
// «hryvnia», whose number agrees: «vingt et une livres».
constexpr auto currencies = std::to_array<RomanceCurrencyWords>({
    {Currency::euro, "euro", "euros", "d'euros", false, "centime", "centimes"},
    {Currency::dollar, "dollar", "dollars", "de dollars", false, "cent", "cents"},
    {Currency::pound, "livre", "livres", "de livres", true, "penny", "pence"},
    {Currency::yen, "yen", "yens", "de yens", false, "", ""},
    {Currency::cent, "cent", "cents", "de cents", false, "", ""},
    {Currency::rupee, "roupie", "roupies", "de roupies", true, "", ""},
    {Currency::won, "won", "wons", "de wons", false, "", ""},
    {Currency::colon, "colón", "colóns", "de colóns", false, "", ""},
    {Currency::naira, "naira", "nairas", "de nairas", false, "", ""},
    {Currency::shekel, "shekel", "shekels", "de shekels", false, "", ""},
    {Currency::dong, "dong", "dongs", "de dongs", false, "", ""},
    {Currency::kip, "kip", "kips", "de kips", false, "", ""},
    {Currency::tugrik, "tugrik", "tugriks", "de tugriks", false, "", ""},
    {Currency::philippinePeso, "peso philippin", "pesos philippins", "de pesos philippins", false,
     "centavo", "centavos"},
    {Currency::guarani, "guarani", "guaranis", "de guaranis", false, "", ""},
    {Currency::hryvnia, "hryvnia", "hryvnias", "de hryvnias", true, "", ""},
    {Currency::cedi, "cedi", "cedis", "de cedis", false, "", ""},
    {Currency::tenge, "tenge", "tenges", "de tenges", false, "", ""},
    {Currency::turkishLira, "livre turque", "livres turques", "de livres turques", true, "", ""},
    {Currency::manat, "manat", "manats", "de manats", false, "", ""},
    {Currency::ruble, "rouble", "roubles", "de roubles", false, "kopeck", "kopecks"},
    {Currency::lari, "lari", "laris", "de laris", false, "", ""},
    {Currency::bitcoin, "bitcoin", "bitcoins", "de bitcoins", false, "", ""},
    {Currency::som, "som", "soms", "de soms", false, "", ""},
    {Currency::usDollar, "dollar américain", "dollars américains", "de dollars américains", false,
     "cent", "cents"},
    {Currency::australianDollar, "dollar australien", "dollars australiens",
     "de dollars australiens", false, "cent", "cents"},
    {Currency::canadianDollar, "dollar canadien", "dollars canadiens", "de dollars canadiens",
     false, "cent", "cents"},
    {Currency::newZealandDollar, "dollar néo-zélandais", "dollars néo-zélandais",
     "de dollars néo-zélandais", false, "cent", "cents"},
    {Currency::hongKongDollar, "dollar de Hong Kong", "dollars de Hong Kong",
     "de dollars de Hong Kong", false, "cent", "cents"},
    {Currency::singaporeDollar, "dollar de Singapour", "dollars de Singapour",
     "de dollars de Singapour", false, "cent", "cents"},
    {Currency::taiwanDollar, "nouveau dollar de Taïwan", "nouveaux dollars de Taïwan",
     "de nouveaux dollars de Taïwan", false, "", ""},
    {Currency::mexicanPeso, "peso mexicain", "pesos mexicains", "de pesos mexicains", false,
     "centavo", "centavos"},
    {Currency::brazilianReal, "réal", "réais", "de réais", false, "centavo", "centavos"},
    {Currency::zloty, "zloty", "zlotys", "de zlotys", false, "grosz", "groszy"},
    {Currency::baht, "baht", "bahts", "de bahts", false, "satang", "satangs"},
});

// The same denominators that isCommonDenominator names. «demi», «tiers» and «quart» have to be
// listed, as the ordinals partName builds would give «deuxième», «troisième» and «quatrième», and
// «tiers» takes no further "s" in the plural. The array's size is written out, so it must be
// raised along with a new row.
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

constexpr std::array<std::string_view, 6> wordsOpeningRange = {"de",  "du",     "des",
                                                               "dès", "depuis", "entre"};

struct OrdinalSuffix {
    std::string_view written;
    FrenchOrdinalEnding ending;
};

// Matched whole, so the order of rows doesn't matter, though «ère» ends in «e». The raised letters
// are separate characters and need their own rows. An ending of a first fits the value 1 alone:
// FrenchNumberSpeller::ordinal turns down «2er», but reads 1 with an ending marked any as
// «premier».
constexpr auto ordinalSuffixes = std::to_array<OrdinalSuffix>({
    {"er", FrenchOrdinalEnding::firstMasculine},
    {"ᵉʳ", FrenchOrdinalEnding::firstMasculine},
    {"re", FrenchOrdinalEnding::firstFeminine},
    {"ère", FrenchOrdinalEnding::firstFeminine},
    {"ʳᵉ", FrenchOrdinalEnding::firstFeminine},
    {"e", FrenchOrdinalEnding::any},
    {"ème", FrenchOrdinalEnding::any},
    {"eme", FrenchOrdinalEnding::any},
    {"ᵉ", FrenchOrdinalEnding::any},
});

// The denominator's ordinal up to a hundred, and the thousandth and the millionth («trentième»,
// «quinzièmes», «vingt et unièmes», «millième»); none past them, where a fraction is said with
// «sur». They are masculine nouns, before a feminine noun too («un trentième des voix»).
std::string partName(std::int64_t denominator, bool many, bool /*feminine*/) {
    // An empty name tells the caller there is none: 100 gives «centième», 101 nothing, 1,000
    // «millième».
    if (denominator > 100 && denominator != 1'000 && denominator != 1'000'000) {
        return {};
    }
    const std::string name = frenchOrdinal(denominator);
    // A plain "s" is enough, as whatever frenchOrdinal returns ends in «ième»: 30 gives
    // «trentième», then «trentièmes».
    return many ? name + "s" : name;
}

// Points at the tables above and at partName, all of which last as long as the program. A range
// has two pairs of words that must not be mixed: «de cinq à dix» but «entre cinq et dix». French
// keeps the singular below two («1,5 euro»), hence pluralFromTwo.
constexpr RomanceNumberWords words{
    .minus = "moins",
    .plus = "plus",
    .plusOrMinus = "plus ou moins",
    .decimalMark = "virgule",
    .percent = "pour cent",
    .fractionAnd = "et",
    .rangeTo = "à",
    .rangeFrom = "de",
    .wordsOpeningRange = wordsOpeningRange,
    .between = "entre",
    .articlesAfterBetween = {},
    .betweenAnd = "et",
    .pairWords = &frenchPairWords,
    .webAddressWords = &frenchWebAddressWords,
    .scoreTo = "à",
    .ratioTo = "pour",
    .shareOf = "sur",
    .shareNamesNounFirst = true,
    .placeOf = "sur",
    .slash = "sur",
    .referenceSlash = "barre",
    .runOn = {.tenTakesADigit = true,
              .bareHundredAndThousand = true,
              .sixtyAndEightyTakeTeens = true},
    .serviceNumbers = ServiceNumbers::french,
    .over = "sur",
    .degreeOne = "degré",
    .degreeMany = "degrés",
    .celsius = "Celsius",
    .fahrenheit = "Fahrenheit",
    .version = "version",
    .point = "point",
    .dot = "point",
    .squared = "au carré",
    .cubed = "au cube",
    .toThePower = "puissance",
    .countingDigits = {"zéro", "un", "deux", "trois", "quatre", "cinq", "six", "sept", "huit",
                       "neuf"},
    .serviceNumberWhole = true,
    .modelNumberDigitByDigit = false,
    .currencies = currencies,
    .fractionParts = fractionParts,
    .partName = partName,
    .halfAloneTakesOne = true,
    .pluralFromTwo = true,
    .minorUnitJoin = "",
    .arithmetic = &frenchArithmeticWords,
    .rates = &frenchRateWords,
    .numberAbbreviations = &frenchNumberAbbreviations,
    .weekdays = &frenchWeekdayWords,
    .eraAbbreviations = &frenchEraAbbreviations,
};

// Takes 0 to 99 only; a larger value isn't refused but gives wrong words. The seventies are built
// on sixty and the nineties on eighty, so both read their second part from the entries for 10 to
// 19.
void appendBelowHundred(std::string& words, int value) {
    const int ten = value / 10;
    const int one = value % 10;
    if (value < 20) {
        words += units[static_cast<std::size_t>(value)];
    } else if (value < 70) {
        words += tens[static_cast<std::size_t>(ten)];
        // The tens join a one with «et» and spaces, any other digit with a hyphen: 21 is «vingt et
        // un», 22 «vingt-deux». A round ten adds nothing, or 30 would end in «zéro».
        if (one == 1) {
            words += " et un";
        } else if (one > 0) {
            words += '-';
            words += units[static_cast<std::size_t>(one)];
        }
    } else if (value == 71) {
        // The one number from 70 on that takes «et»; 81 and 91 are «quatre-vingt-un» and
        // «quatre-vingt-onze».
        words += "soixante et onze";
    } else if (value < 80) {
        words += "soixante-";
        words += units[static_cast<std::size_t>(10 + one)];
    } else if (value == 80) {
        // Eighty alone has the plural "s", which frenchOrdinal takes off again.
        words += "quatre-vingts";
    } else {
        words += "quatre-vingt-";
        // 84 reads entry 4, «quatre-vingt-quatre»; 94 reads entry 14, «quatre-vingt-quatorze».
        words += units[static_cast<std::size_t>(value < 90 ? one : 10 + one)];
    }
}

// Takes 0 to 999. One hundred is «cent» without «un», and «cent» has its "s" only when nothing
// below a hundred follows: 200 is «deux cents», 201 «deux cent un».
void appendBelowThousand(std::string& words, int value) {
    const int hundreds = value / 100;
    const int belowHundred = value % 100;
    if (hundreds == 1) {
        words += "cent";
    } else if (hundreds > 1) {
        words += units[static_cast<std::size_t>(hundreds)];
        words += belowHundred == 0 ? " cents" : " cent";
    }
    // Zero itself must be said, but not after a hundred: 0 gives «zéro», 300 just «trois cents».
    if (value == 0 || belowHundred > 0) {
        if (hundreds > 0) {
            words += ' ';
        }
        appendBelowHundred(words, belowHundred);
    }
}

// Works from the largest scale down and calls itself for the count of a scale and for what
// remains: 2,034,000 is «deux millions», then 34,000 as «trente-quatre mille». Both are smaller
// than the value, so the calls end.
void appendCardinal(std::string& words, std::int64_t value) {
    if (value < 1000) {
        appendBelowThousand(words, static_cast<int>(value));
        return;
    }
    if (value < 1'000'000) {
        const auto thousands = static_cast<int>(value / 1000);
        const int rest = static_cast<int>(value % 1000);
        // A single thousand is «mille», with no «un» before it.
        if (thousands > 1) {
            appendBelowThousand(words, thousands);
            words += ' ';
        }
        words += "mille";
        // True for 1,001 alone, «mille et un»; 2,001 is «deux mille un».
        if (rest == 1 && value < 2000) {
            words += " et un";
        } else if (rest > 0) {
            words += ' ';
            appendBelowThousand(words, rest);
        }
        return;
    }
    // «milliard» is the largest scale here, so a count of milliards may itself run past a million,
    // up to 9,223,372,036 for the largest 64-bit value. That is why the count goes back through
    // appendCardinal and not through appendBelowThousand.
    const bool milliards = value >= 1'000'000'000;
    const std::int64_t unit = milliards ? 1'000'000'000 : 1'000'000;
    const std::int64_t count = value / unit;
    if (count == 1) {
        words += milliards ? "un milliard" : "un million";
    } else {
        appendCardinal(words, count);
        // A round count of millions is a noun, which takes «de» («un million de milliards»).
        const bool ofMilliards = milliards && count % 1'000'000 == 0;
        words += ofMilliards ? " de milliards" : milliards ? " milliards" : " millions";
    }
    // Skipped at zero, which would otherwise add «zéro» to a round million.
    if (value % unit > 0) {
        words += ' ';
        appendCardinal(words, value % unit);
    }
}

}  // namespace
}  // namespace french_words

// Looks only at what this call appended, since the string may already hold other words. Just a
// closing «un» changes: 21 becomes «vingt et une» and 81 «quatre-vingt-une», while 21,000 ends in
// «mille» and stays.
void appendFrenchCardinal(std::string& words, std::int64_t value, Agreement agreement) {
    const std::size_t start = words.size();
    french_words::appendCardinal(words, value);
    const std::string_view appended = std::string_view(words).substr(start);
    if (agreement == Agreement::feminine &&
        (appended == "un" || appended.ends_with(" un") || appended.ends_with("-un"))) {
        words += 'e';
    }
}

// Gives the same answer as the test on the words in appendFrenchCardinal without building them, so
// the two must change together. 11, 71 and 91 end in the digit 1 but are read with «onze»; 81 and
// 101 do end in «un».
bool frenchWordsAgree(std::int64_t value) {
    const std::int64_t lastTwo = value % 100;
    return value % 10 == 1 && lastTwo != 11 && lastTwo != 71 && lastTwo != 91;
}

std::string frenchCardinal(std::int64_t value) {
    std::string words;
    french_words::appendCardinal(words, value);
    return words;
}

// For 0 to 999, unchecked.
std::string frenchBelowThousand(int value) {
    std::string words;
    french_words::appendBelowThousand(words, value);
    return words;
}

// For 0 to 99, unchecked. FrenchNumberSpeller::telephoneGroup passes it pairs whose first digit
// isn't 0, as it reads «01» digit by digit.
std::string frenchBelowHundred(int value) {
    std::string words;
    french_words::appendBelowHundred(words, value);
    return words;
}

std::string frenchFeminineCardinal(std::int64_t value) {
    std::string words;
    appendFrenchCardinal(words, value, Agreement::feminine);
    return words;
}

// Works on the last word only, so 21 gives «vingt et unième». The value 1 comes out as «unième»,
// which is right inside a longer number but not alone; FrenchNumberSpeller says «premier» itself
// before it calls this.
std::string frenchOrdinal(std::int64_t value) {
    std::string words = frenchCardinal(value);
    // The plural "s" goes first: 80 turns from «quatre-vingts» into «quatre-vingtième», 200 into
    // «deux centième». The words are listed because a bare test for "s" would also cut «trois»,
    // whose "s" stays in «troisième».
    for (const std::string_view plural : {"vingts", "cents", "millions", "milliards"}) {
        if (words.ends_with(plural)) {
            words.pop_back();
            break;
        }
    }
    // 5 gains a "u» for «cinquième», 9 turns its "f" into "v" for «neuvième», and a silent "e"
    // drops, as in «quatrième» and «millième».
    if (words.ends_with("cinq")) {
        words += 'u';
    } else if (words.ends_with("neuf")) {
        words.back() = 'v';
    } else if (words.ends_with('e')) {
        words.pop_back();
    }
    return words + "ième";
}

// Compares the letters exactly, so they must be in lower case. With no match
// FrenchNumberSpeller::ordinal gives no reading either.
std::optional<FrenchOrdinalEnding> frenchOrdinalEnding(std::string_view letters) {
    const auto* found = std::ranges::find(french_words::ordinalSuffixes, letters,
                                          &french_words::OrdinalSuffix::written);
    if (found == french_words::ordinalSuffixes.end()) {
        return std::nullopt;
    }
    return found->ending;
}

// The month must be 1 to 12; nothing checks it before the table is read.
std::string_view frenchMonth(int month) {
    return french_words::months[static_cast<std::size_t>(month - 1)];
}

const RomanceNumberWords& frenchNumberWords() {
    return french_words::words;
}

}  // namespace sonavex::Numbers
