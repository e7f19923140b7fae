/*
 * Says whole numbers in Spanish from constant word tables, and gathers the currency, fraction and
 * joining words into one constant record. A cardinal is cut from the top into billones, millones,
 * thousands and a last group below a thousand, each appended to the same string, with gender and
 * the form of a final one passed down. An ordinal is built digit by digit as a list of words, made
 * to agree and then joined. Ordinal letters written after a number are matched against those
 * ordinals, and fraction names are made from the cardinals. No state changes between calls.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EraAbbreviations.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberAbbreviations.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WeekdayWords.h"

#include <algorithm>
#include <array>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/ArithmeticWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RateWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ServiceNumbers.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressWords.h"

namespace sonavex::Numbers {

namespace spanish_words {
namespace {

// Indexed by the value itself, because Spanish writes 0 to 29 as single words; from 30 on the tens
// and units are separate words joined by «y».
constexpr std::array<std::string_view, 30> units = {
    "cero",         "un",          "dos",        "tres",        "cuatro",     "cinco",
    "seis",         "siete",       "ocho",       "nueve",       "diez",       "once",
    "doce",         "trece",       "catorce",    "quince",      "dieciséis",  "diecisiete",
    "dieciocho",    "diecinueve",  "veinte",     "veintiún",    "veintidós",  "veintitrés",
    "veinticuatro", "veinticinco", "veintiséis", "veintisiete", "veintiocho", "veintinueve"};
// By the tens digit; 0 to 2 never read from here.
constexpr std::array<std::string_view, 10> tens = {
    "", "", "", "treinta", "cuarenta", "cincuenta", "sesenta", "setenta", "ochenta", "noventa"};
// By the hundreds digit.
constexpr std::array<std::string_view, 10> hundreds = {
    "",           "ciento",      "doscientos",  "trescientos", "cuatrocientos",
    "quinientos", "seiscientos", "setecientos", "ochocientos", "novecientos"};

// The masculine ordinals by their units, tens and hundreds digit; 11 to 19 by their units.
constexpr std::array<std::string_view, 10> ordinalUnits = {
    "",       "primero", "segundo", "tercero", "cuarto",
    "quinto", "sexto",   "séptimo", "octavo",  "noveno"};
// The empty first entry keeps the digit as the index; spanishOrdinal skips a zero digit before
// reading the table.
constexpr std::array<std::string_view, 10> ordinalTens = {
    "",           "décimo",       "vigésimo",   "trigésimo", "cuadragésimo", "quincuagésimo",
    "sexagésimo", "septuagésimo", "octogésimo", "nonagésimo"};
constexpr std::array<std::string_view, 10> ordinalHundreds = {"",
                                                              "centésimo",
                                                              "ducentésimo",
                                                              "tricentésimo",
                                                              "cuadringentésimo",
                                                              "quingentésimo",
                                                              "sexcentésimo",
                                                              "septingentésimo",
                                                              "octingentésimo",
                                                              "noningentésimo"};
// The count of thousands glued before «milésimo»: «milésimo», «dosmilésimo», «nuevemilésimo».
constexpr std::array<std::string_view, 10> ordinalThousands = {
    "", "", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve"};
// The largest ordinal said as one: past it a rank is said as its cardinal.
constexpr std::int64_t lastOrdinal = 9999;
// Indexed by the units digit, so 11 is at 1. Ten itself is «décimo» from ordinalTens, which is why
// the first entry is empty.
constexpr std::array<std::string_view, 10> ordinalTeens = {"",
                                                           "undécimo",
                                                           "duodécimo",
                                                           "decimotercero",
                                                           "decimocuarto",
                                                           "decimoquinto",
                                                           "decimosexto",
                                                           "decimoséptimo",
                                                           "decimoctavo",
                                                           "decimonoveno"};

constexpr std::array<std::string_view, 12> months = {
    "enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
    "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};

// Each row gives the singular, the plural, the plural with its «de» as said after «millones»,
// whether the name is feminine, and the singular and plural of the minor unit, empty where none is
// named. The feminine flag has to match the noun: «libra» calls for «doscientas», «euro» for
// «doscientos».
constexpr auto currencies = std::to_array<RomanceCurrencyWords>({
    {Currency::euro, "euro", "euros", "de euros", false, "céntimo", "céntimos"},
    {Currency::dollar, "dólar", "dólares", "de dólares", false, "centavo", "centavos"},
    {Currency::pound, "libra", "libras", "de libras", true, "penique", "peniques"},
    {Currency::yen, "yen", "yenes", "de yenes", false, "", ""},
    {Currency::cent, "centavo", "centavos", "de centavos", false, "", ""},
    {Currency::rupee, "rupia", "rupias", "de rupias", true, "", ""},
    {Currency::won, "won", "wones", "de wones", false, "", ""},
    {Currency::colon, "colón", "colones", "de colones", false, "céntimo", "céntimos"},
    {Currency::naira, "naira", "nairas", "de nairas", true, "", ""},
    {Currency::shekel, "séquel", "séqueles", "de séqueles", false, "", ""},
    {Currency::dong, "dong", "dongs", "de dongs", false, "", ""},
    {Currency::kip, "kip", "kips", "de kips", false, "", ""},
    {Currency::tugrik, "tugrik", "tugriks", "de tugriks", false, "", ""},
    {Currency::philippinePeso, "peso filipino", "pesos filipinos", "de pesos filipinos", false,
     "centavo", "centavos"},
    {Currency::guarani, "guaraní", "guaraníes", "de guaraníes", false, "", ""},
    {Currency::hryvnia, "grivna", "grivnas", "de grivnas", true, "", ""},
    {Currency::cedi, "cedi", "cedis", "de cedis", false, "", ""},
    {Currency::tenge, "tenge", "tenges", "de tenges", false, "", ""},
    {Currency::turkishLira, "lira turca", "liras turcas", "de liras turcas", true, "", ""},
    {Currency::manat, "manat", "manats", "de manats", false, "", ""},
    {Currency::ruble, "rublo", "rublos", "de rublos", false, "kopek", "kopeks"},
    {Currency::lari, "lari", "laris", "de laris", false, "", ""},
    {Currency::bitcoin, "bitcóin", "bitcoines", "de bitcoines", false, "", ""},
    {Currency::som, "som", "soms", "de soms", false, "", ""},
    {Currency::usDollar, "dólar estadounidense", "dólares estadounidenses",
     "de dólares estadounidenses", false, "centavo", "centavos"},
    {Currency::australianDollar, "dólar australiano", "dólares australianos",
     "de dólares australianos", false, "centavo", "centavos"},
    {Currency::canadianDollar, "dólar canadiense", "dólares canadienses", "de dólares canadienses",
     false, "centavo", "centavos"},
    {Currency::newZealandDollar, "dólar neozelandés", "dólares neozelandeses",
     "de dólares neozelandeses", false, "centavo", "centavos"},
    {Currency::hongKongDollar, "dólar de Hong Kong", "dólares de Hong Kong",
     "de dólares de Hong Kong", false, "centavo", "centavos"},
    {Currency::singaporeDollar, "dólar de Singapur", "dólares de Singapur",
     "de dólares de Singapur", false, "centavo", "centavos"},
    {Currency::taiwanDollar, "nuevo dólar taiwanés", "nuevos dólares taiwaneses",
     "de nuevos dólares taiwaneses", false, "", ""},
    {Currency::mexicanPeso, "peso mexicano", "pesos mexicanos", "de pesos mexicanos", false,
     "centavo", "centavos"},
    {Currency::brazilianReal, "real", "reales", "de reales", false, "centavo", "centavos"},
    // The names Spanish gives them: «esloti», «bat».
    {Currency::zloty, "esloti", "eslotis", "de eslotis", false, "grosz", "groszy"},
    {Currency::baht, "bat", "bats", "de bats", false, "satang", "satangs"},
});

// The denominators from 2 to 10 and 100 must stay here, because partName returns an empty name for
// them. Only the half has a feminine form, «media»; the others leave that column empty.
constexpr std::array<RomanceFractionPart, 14> fractionParts = {{
    {2, "medio", "media", "medios"},
    {3, "tercio", "", "tercios"},
    {4, "cuarto", "", "cuartos"},
    {5, "quinto", "", "quintos"},
    {6, "sexto", "", "sextos"},
    {7, "séptimo", "", "séptimos"},
    {8, "octavo", "", "octavos"},
    {9, "noveno", "", "novenos"},
    {10, "décimo", "", "décimos"},
    {12, "doceavo", "", "doceavos"},
    {16, "dieciseisavo", "", "dieciseisavos"},
    {32, "treintaidosavo", "", "treintaidosavos"},
    {64, "sesentaicuatroavo", "", "sesentaicuatroavos"},
    {100, "centésimo", "", "centésimos"},
}};

constexpr std::array<std::string_view, 6> wordsOpeningRange = {"de",    "del", "desde",
                                                               "entre", "la",  "las"};

// «entre las 9:00-18:00».
constexpr auto articlesAfterBetween = std::to_array<std::string_view>({"la", "las", "los"});

// How a cardinal is written in its partitive: as one word, its tens joined to its units by "i",
// and without an accent («treinta y dos», treintaidós; «veintidós», veintidosavo).
constexpr auto partitiveSpelling = std::to_array<std::array<std::string_view, 2>>({
    {" y ", "i"},
    {"é", "e"},
    {"ó", "o"},
});

// The partitive of 11 to 99, the cardinal written as one word and without its accent, with
// "-avo" in place of a final "a" or of the "o" of "uno" and "ocho" («onceavo», «quinceavo»,
// «veintiunavo», «treintaidosavo», «cuarentavo», «dieciochavo»), and the thousandth and the
// millionth; none past them, where a fraction is said with «sobre». Before a feminine noun they
// end in "a" («tres cuarentavas partes»).
std::string partName(std::int64_t denominator, bool many, bool feminine) {
    // Stays empty when no branch below names the denominator, and the empty string is how the
    // caller learns that there is no such word.
    std::string name;
    if (denominator > 10 && denominator < 100) {
        // The standalone form matters here: 21 gives «veintiuno», whose ending is handled below,
        // while the masculine «veintiún» has an accent that partitiveSpelling does not replace.
        const std::string cardinal = spanishStandaloneCardinal(denominator);
        // Walks the cardinal by bytes. A match replaces a whole sequence, including both bytes of
        // an accented letter, and anything else is copied one byte at a time. So 32 goes from
        // «treinta y dos» to "treintaidos", and 22 from «veintidós» to "veintidos".
        for (std::size_t at = 0; at < cardinal.size();) {
            const std::string_view rest = std::string_view(cardinal).substr(at);
            const auto joined = std::ranges::find_if(
                partitiveSpelling, [rest](const auto& pair) { return rest.starts_with(pair[0]); });
            if (joined != partitiveSpelling.end()) {
                name += (*joined)[1];
                at += (*joined)[0].size();
            } else {
                name += cardinal[at++];
            }
        }
        // Drops the last vowel so that it does not stand beside the "a" of "avo": 40 gives
        // "cuarent" and «cuarentavo», 18 gives "diecioch" and «dieciochavo». Other endings stay
        // whole, as in «doceavo» or «sesentaicuatroavo», so a final "o" alone is not enough to
        // drop it.
        if (name.ends_with("a") || name.ends_with("uno") || name.ends_with("ocho")) {
            name.pop_back();
        }
        name += "avo";
    } else if (denominator == 1'000) {
        name = "milésimo";
    } else if (denominator == 1'000'000) {
        name = "millonésimo";
    } else {
        return name;
    }
    // Gender is set before the plural is added, while the last byte is still the "o" of "avo" or
    // "ésimo": «cuarentavo», «cuarentava», «cuarentavas».
    if (feminine) {
        name.back() = 'a';
    }
    return many ? name + "s" : name;
}

// One constant record that points to the tables and functions above and to the Spanish tables of
// the neighbouring headers. The counting digits are listed apart from `units` because a digit said
// alone is «uno», while `units` holds «un» at 1.
constexpr RomanceNumberWords words{
    .minus = "menos",
    .plus = "más",
    .plusOrMinus = "más o menos",
    .decimalMark = "coma",
    .percent = "por ciento",
    .fractionAnd = "y",
    .rangeTo = "a",
    .rangeFrom = "de",
    .wordsOpeningRange = wordsOpeningRange,
    .between = "entre",
    .articlesAfterBetween = articlesAfterBetween,
    .betweenAnd = "y",
    .pairWords = &spanishPairWords,
    .webAddressWords = &spanishWebAddressWords,
    .scoreTo = "a",
    .ratioTo = "a",
    .shareOf = "de cada",
    .shareNamesNounFirst = false,
    .placeOf = "de",
    .slash = "barra",
    .referenceSlash = "barra",
    .runOn = {.tenTakesADigit = false, .bareHundredAndThousand = true},
    .serviceNumbers = ServiceNumbers::spanish,
    .over = "sobre",
    .degreeOne = "grado",
    .degreeMany = "grados",
    .celsius = "Celsius",
    .fahrenheit = "Fahrenheit",
    .version = "versión",
    .point = "punto",
    .dot = "punto",
    .squared = "al cuadrado",
    .cubed = "al cubo",
    .toThePower = "elevado a",
    .countingDigits = {"cero", "uno", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho",
                       "nueve"},
    .serviceNumberWhole = false,
    .modelNumberDigitByDigit = true,
    .currencies = currencies,
    .fractionParts = fractionParts,
    .partName = partName,
    .halfAloneTakesOne = false,
    .pluralFromTwo = false,
    .minorUnitJoin = "con",
    .arithmetic = &spanishArithmeticWords,
    .rates = &spanishRateWords,
    .numberAbbreviations = &spanishNumberAbbreviations,
    .weekdays = &spanishWeekdayWords,
    .eraAbbreviations = &spanishEraAbbreviations,
};

// Puts one blank between words and none at either end.
std::string joinWords(const std::vector<std::string>& split) {
    std::string words;
    for (const std::string& word : split) {
        if (!words.empty()) {
            words += ' ';
        }
        words += word;
    }
    return words;
}

// One as the last word of a number, alone or after twenty, in each agreement.
std::string_view finalOne(bool afterTwenty, Agreement agreement) {
    // The masculine case leaves the switch for the return after it, so each path yields a word.
    switch (agreement) {
        case Agreement::standalone:
            return afterTwenty ? "veintiuno" : "uno";
        case Agreement::feminine:
            return afterTwenty ? "veintiuna" : "una";
        case Agreement::masculine:
            break;
    }
    return afterTwenty ? "veintiún" : "un";
}

// Appends 0 to 999: the hundreds feminine («doscientas») or not, a final one in the agreement
// asked.
void appendBelowThousand(std::string& words, int value, bool feminineHundreds, Agreement lastOne) {
    // Exactly one hundred is «cien», also before «mil» («cien mil»); with anything after it the
    // table's «ciento» is used («ciento uno»).
    if (value == 100) {
        words += "cien";
        return;
    }
    // The string may already hold the millions or thousands, so the length at entry tells whether
    // this call has written a hundreds word that needs a blank after it.
    const std::size_t start = words.size();
    if (value >= 100) {
        words += hundreds[static_cast<std::size_t>(value / 100)];
        // The words for 200 to 900 all end in "os", so replacing two bytes makes them feminine:
        // «quinientos», «quinientas». «Ciento» has no feminine and is kept out by the bound of
        // 200.
        if (feminineHundreds && value >= 200) {
            words.replace(words.size() - 2, 2, "as");
        }
    }
    const int belowHundred = value % 100;
    // Whole hundreds end here. Zero is let through so that it reaches «cero» in `units`;
    // appendCardinal returns before this call when nothing is left after a larger group, so 2000
    // is «dos mil» with no «cero» behind it.
    if (value != 0 && belowHundred == 0) {
        return;
    }
    if (words.size() > start) {
        words += ' ';
    }
    // Up to 29 the two digits are looked up as one word; above that only the last digit is left to
    // say. For 231 in the feminine: «doscientas», then 31 gives «treinta», « y » and, with a unit
    // of 1, «una».
    const int unit = belowHundred <= 29 ? belowHundred : belowHundred % 10;
    if (belowHundred > 29) {
        words += tens[static_cast<std::size_t>(belowHundred / 10)];
        if (unit == 0) {
            return;
        }
        words += " y ";
    }
    // A final one depends on the agreement, so 1 and 21 go through finalOne instead of `units`.
    // Here 31, 41 and so on arrive as 1, and 11 is not affected: it is «once» in each agreement.
    if (unit == 1 || unit == 21) {
        words += finalOne(unit == 21, lastOne);
    } else {
        words += units[static_cast<std::size_t>(unit)];
    }
}

// Appends 0 to 999 999 999 999 999 999: a billón is a million millions. The hundreds below the
// millions are feminine with `feminineHundreds`; a final one takes the agreement asked, the
// ones before it are «un» («veintiún mil», «un millón», «un billón»).
void appendCardinal(std::string& words, std::int64_t value, bool feminineHundreds,
                    Agreement lastOne) {
    // The Spanish billón, a million millions, not the English billion of a thousand millions.
    constexpr std::int64_t billion = 1'000'000'000'000;
    if (value >= billion) {
        const std::int64_t billions = value / billion;
        if (billions == 1) {
            words += "un billón";
        } else {
            // The count of billones can itself run to 999 999, so it is said by recursion. It
            // counts a masculine noun whatever noun follows the whole number, hence no feminine
            // hundreds and a final «un»: 21 billones is «veintiún billones».
            appendCardinal(words, billions, false, Agreement::masculine);
            words += " billones";
        }
        value %= billion;
        // A round number stops here; going on would add a trailing blank and «cero».
        if (value == 0) {
            return;
        }
        words += ' ';
    }
    constexpr std::int64_t million = 1'000'000;
    if (value >= million) {
        const std::int64_t millions = value / million;
        if (millions == 1) {
            words += "un millón";
        } else {
            // The count of millones may pass a thousand, as Spanish has no single word here for a
            // thousand millions: 2 000 000 000 leaves 2000 and is said «dos mil millones». Like
            // the billones, it stays masculine before a feminine noun: «doscientos millones».
            appendCardinal(words, millions, false, Agreement::masculine);
            words += " millones";
        }
        value %= million;
        if (value == 0) {
            return;
        }
        words += ' ';
    }
    if (value >= 1000) {
        const auto thousands = static_cast<int>(value / 1000);
        // One thousand is plain «mil», without «un» before it.
        if (thousands > 1) {
            // The hundreds of the thousands agree with the noun, but a final one before «mil» is
            // «un» in any case. In the feminine, 221 021 is «doscientas veintiún mil veintiuna».
            appendBelowThousand(words, thousands, feminineHundreds, Agreement::masculine);
            words += ' ';
        }
        words += "mil";
        value %= 1000;
        if (value == 0) {
            return;
        }
        words += ' ';
    }
    // Reached with 1 to 999 after a larger group, or with the whole value when it is below a
    // thousand, zero included. This is the one place where the requested form of a final one is
    // used.
    appendBelowThousand(words, static_cast<int>(value), feminineHundreds, lastOne);
}

}  // namespace
}  // namespace spanish_words

void appendSpanishCardinal(std::string& words, std::int64_t value, Agreement agreement) {
    // The agreement counts twice: feminine turns on the feminine hundreds, and in every case it
    // picks the form of a final one.
    spanish_words::appendCardinal(words, value, agreement == Agreement::feminine, agreement);
}

bool spanishWordsAgree(std::int64_t value) {
    // The millions and above are masculine in each form, so only the last six digits can hold
    // hundreds that vary.
    const std::int64_t belowMillions = value % 1'000'000;
    // The value's last two digits decide. 21 and 101 end in a varying one, 11 and 111 in «once».
    // 21 000 does not count either, since its «veintiún mil» is the same in each form.
    const bool finalOne = value % 10 == 1 && value % 100 != 11;
    // The two tests look at the last three digits and at the thousands: 200 and 200 000 are true,
    // 100 and 200 000 000 are false.
    return finalOne || belowMillions % 1000 >= 200 || belowMillions / 1000 % 1000 >= 200;
}

std::string spanishCardinal(std::int64_t value) {
    std::string words;
    appendSpanishCardinal(words, value, Agreement::masculine);
    return words;
}

// Skips the splitting into groups, so the value must already lie within 0 to 999: the hundreds
// digit indexes a table of ten.
std::string spanishBelowThousand(int value) {
    std::string words;
    spanish_words::appendBelowThousand(words, value, false, Agreement::masculine);
    return words;
}

std::string spanishStandaloneCardinal(std::int64_t value) {
    std::string words;
    appendSpanishCardinal(words, value, Agreement::standalone);
    return words;
}

std::string spanishFeminineCardinal(std::int64_t value) {
    std::string words;
    appendSpanishCardinal(words, value, Agreement::feminine);
    return words;
}

std::optional<std::string> spanishOrdinal(std::int64_t value, Agreement agreement) {
    using namespace spanish_words;
    // The bounds also protect the table reads below, where the thousands digit is used as an
    // index, and ensure that at least one word is built.
    if (value < 1 || value > lastOrdinal) {
        return std::nullopt;
    }
    // Words are kept apart until the end because the feminine changes each of them, while the cut
    // form changes only the last.
    std::vector<std::string> split;
    // The thousands as one word, the count glued before it: «milésimo», «dosmilésimo».
    if (const auto thousand = static_cast<std::size_t>(value / 1000); thousand > 0) {
        // The count for one thousand is empty, so 1000 is «milésimo» and 2000 «dosmilésimo».
        split.push_back(std::string(ordinalThousands[thousand]) + "milésimo");
    }
    if (value % 1000 > 0) {
        const auto hundred = static_cast<std::size_t>(value / 100 % 10);
        const auto ten = static_cast<std::size_t>(value / 10 % 10);
        const auto unit = static_cast<std::size_t>(value % 10);
        if (hundred > 0) {
            split.emplace_back(ordinalHundreds[hundred]);
        }
        // 11 to 19 are one word, so tens and units are taken together. Ten has no unit and goes to
        // the other branch as «décimo». For 2113 the list is «dosmilésimo», «centésimo»,
        // «decimotercero».
        if (ten == 1 && unit > 0) {
            split.emplace_back(ordinalTeens[unit]);
        } else {
            if (ten > 0) {
                split.emplace_back(ordinalTens[ten]);
            }
            if (unit > 0) {
                split.emplace_back(ordinalUnits[unit]);
            }
        }
    }
    for (std::string& word : split) {
        if (agreement == Agreement::feminine) {
            // All the table words end in a plain "o", so one byte is enough: «vigésimo primero»
            // becomes «vigésima primera».
            word.back() = 'a';
        }
    }
    std::string& last = split.back();
    // Before a masculine noun only these two lose their "o", and only as the last word: «vigésimo
    // primer». Testing the ending also catches «decimotercero», which becomes «decimotercer».
    if (agreement == Agreement::masculine &&
        (last.ends_with("primero") || last.ends_with("tercero"))) {
        last.pop_back();
    }
    return joinWords(split);
}

std::optional<std::string> spanishOrdinalEndingIn(std::int64_t value, std::string_view letters) {
    // The "s" counts as a plural only when two letters or more remain, so "dos" is split into "do"
    // and "s", while "os" is taken whole and matches no ordinal.
    const bool plural = letters.size() > 2 && letters.back() == 's';
    const std::string_view ending = plural ? letters.substr(0, letters.size() - 1) : letters;
    // Only a full form, ending in its gender's vowel, has a plural: «2dos», not «3ers».
    if (ending.size() < 2 || (plural && !ending.ends_with('o') && !ending.ends_with('a'))) {
        return std::nullopt;
    }
    // The full masculine form is tried first, then the feminine, then the cut form. For 1, "ro"
    // stops at «primero», "ra" at «primera» and "er" goes on to «primer».
    for (const Agreement agreement :
         {Agreement::standalone, Agreement::feminine, Agreement::masculine}) {
        auto ordinal = spanishOrdinal(value, agreement);
        // A value outside the ordinals' range fails in all three rounds and ends in no result. The
        // size test refuses letters that already spell the whole ordinal, as "primero" after 1.
        if (!ordinal || !ordinal->ends_with(ending) || ordinal->size() == ending.size()) {
            continue;
        }
        if (plural) {
            // Each word of the ordinal agrees: «vigésimos primeros».
            for (std::size_t blank = ordinal->find(' '); blank != std::string::npos;
                 blank = ordinal->find(' ', blank + 2)) {
                // The insertion moves the blank one place on, so the search resumes two past its
                // old position; from any nearer it would find the same blank again and not end.
                ordinal->insert(blank, 1, 's');
            }
            ordinal->push_back('s');
        }
        return ordinal;
    }
    return std::nullopt;
}

std::string_view spanishMonth(int month) {
    // Months count from 1 and the table from 0. The index is not checked, so the caller must keep
    // to 1 to 12.
    return spanish_words::months[static_cast<std::size_t>(month - 1)];
}

const RomanceNumberWords& spanishNumberWords() {
    // The record is a constant with static lifetime, so the reference stays valid for the whole
    // run.
    return spanish_words::words;
}

}  // namespace sonavex::Numbers
