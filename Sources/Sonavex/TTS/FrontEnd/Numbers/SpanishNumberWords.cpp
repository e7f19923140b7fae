#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberWords.h"

#include <array>
#include <vector>

namespace sonavex::Numbers {

namespace spanish_words {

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

constexpr std::array<RomanceCurrencyWords, 7> currencies = {{
    {Currency::euro, "euro", "euros", "de euros", false, "céntimo", "céntimos"},
    {Currency::dollar, "dólar", "dólares", "de dólares", false, "centavo", "centavos"},
    {Currency::pound, "libra", "libras", "de libras", true, "penique", "peniques"},
    {Currency::yen, "yen", "yenes", "de yenes", false, "", ""},
    {Currency::cent, "centavo", "centavos", "de centavos", false, "", ""},
    {Currency::rupee, "rupia", "rupias", "de rupias", true, "", ""},
    {Currency::won, "won", "wones", "de wones", false, "", ""},
}};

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

constexpr RomanceNumberWords words{
    .minus = "menos",
    .plus = "más",
    .plusOrMinus = "más o menos",
    .decimalMark = "coma",
    .percent = "por ciento",
    .fractionAnd = "y",
    .rangeTo = "a",
    .over = "sobre",
    .degreeOne = "grado",
    .degreeMany = "grados",
    .celsius = "Celsius",
    .fahrenheit = "Fahrenheit",
    .version = "versión",
    .point = "punto",
    .squared = "al cuadrado",
    .cubed = "al cubo",
    .toThePower = "elevado a",
    .countingDigits = {"cero", "uno", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho",
                       "nueve"},
    .currencies = currencies,
    .fractionParts = fractionParts,
    .halfAloneTakesOne = false,
    .pluralFromTwo = false,
    .minorUnitJoin = "con",
};

std::vector<std::string> splitWords(const std::string& words) {
    std::vector<std::string> split;
    std::size_t start = 0;
    while (start <= words.size()) {
        const std::size_t end = std::min(words.find(' ', start), words.size());
        split.emplace_back(words, start, end - start);
        start = end + 1;
    }
    return split;
}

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

}  // namespace spanish_words

std::string spanishCardinal(std::int64_t value) {
    if (value < 1000) {
        return spanishBelowThousand(static_cast<int>(value));
    }
    if (value < 1'000'000) {
        const std::int64_t thousands = value / 1000;
        std::string words =
            thousands == 1 ? "mil" : spanishBelowThousand(static_cast<int>(thousands)) + " mil";
        if (value % 1000 > 0) {
            words += " " + spanishBelowThousand(static_cast<int>(value % 1000));
        }
        return words;
    }
    const std::int64_t millions = value / 1'000'000;
    std::string words = millions == 1 ? "un millón" : spanishCardinal(millions) + " millones";
    if (value % 1'000'000 > 0) {
        words += " " + spanishCardinal(value % 1'000'000);
    }
    return words;
}

std::string spanishBelowThousand(int value) {
    using namespace spanish_words;
    if (value == 100) {
        return "cien";
    }
    std::string words;
    if (value >= 100) {
        words = hundreds[static_cast<std::size_t>(value / 100)];
    }
    const int belowHundred = value % 100;
    if (value == 0 || belowHundred > 0) {
        if (!words.empty()) {
            words += ' ';
        }
        if (belowHundred <= 29) {
            words += units[static_cast<std::size_t>(belowHundred)];
        } else {
            words += tens[static_cast<std::size_t>(belowHundred / 10)];
            if (belowHundred % 10 > 0) {
                words += " y ";
                words += units[static_cast<std::size_t>(belowHundred % 10)];
            }
        }
    }
    return words;
}

std::string spanishStandaloneCardinal(std::int64_t value) {
    std::string words = spanishCardinal(value);
    if (words == "un" || words.ends_with(" un")) {
        words += 'o';
    } else if (words.ends_with("veintiún")) {
        words.replace(words.size() - std::string_view("veintiún").size(), std::string::npos,
                      "veintiuno");
    }
    return words;
}

std::string spanishFeminineCardinal(std::int64_t value) {
    std::vector<std::string> split = spanish_words::splitWords(spanishCardinal(value));
    std::size_t belowMillions = 0;
    for (std::size_t index = 0; index < split.size(); ++index) {
        if (split[index] == "millón" || split[index] == "millones") {
            belowMillions = index + 1;
        }
    }
    for (std::size_t index = belowMillions; index < split.size(); ++index) {
        std::string& word = split[index];
        if (word.ends_with("ientos")) {
            word.replace(word.size() - 2, 2, "as");
        }
    }
    if (split.back() == "un") {
        split.back() = "una";
    } else if (split.back() == "veintiún") {
        split.back() = "veintiuna";
    }
    return spanish_words::joinWords(split);
}

std::optional<std::string> spanishOrdinal(std::int64_t value, Agreement agreement) {
    using namespace spanish_words;
    if (value < 1 || value > 1000) {
        return std::nullopt;
    }
    std::vector<std::string> split;
    if (value == 1000) {
        split.emplace_back("milésimo");
    } else {
        const auto hundred = static_cast<std::size_t>(value / 100);
        const auto ten = static_cast<std::size_t>(value / 10 % 10);
        const auto unit = static_cast<std::size_t>(value % 10);
        if (hundred > 0) {
            split.emplace_back(ordinalHundreds[hundred]);
        }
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
            word.back() = 'a';
        }
    }
    std::string& last = split.back();
    if (agreement == Agreement::masculine &&
        (last.ends_with("primero") || last.ends_with("tercero"))) {
        last.pop_back();
    }
    return joinWords(split);
}

std::string_view spanishMonth(int month) {
    return spanish_words::months[static_cast<std::size_t>(month - 1)];
}

const RomanceNumberWords& spanishNumberWords() {
    return spanish_words::words;
}

}  // namespace sonavex::Numbers
