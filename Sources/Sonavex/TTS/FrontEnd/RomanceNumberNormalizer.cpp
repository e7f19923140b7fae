#include "Sonavex/TTS/FrontEnd/RomanceNumberNormalizer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/NumberParsing.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::RomanceNumberNormalizer {

namespace {

namespace text = platform::text;

constexpr std::int64_t largestReadValue = 999'999'999'999;
constexpr std::int64_t million = 1'000'000;

constexpr std::array<std::string_view, 30> spanishUnits = {
    "cero",         "un",          "dos",        "tres",        "cuatro",     "cinco",
    "seis",         "siete",       "ocho",       "nueve",       "diez",       "once",
    "doce",         "trece",       "catorce",    "quince",      "dieciséis",  "diecisiete",
    "dieciocho",    "diecinueve",  "veinte",     "veintiún",    "veintidós",  "veintitrés",
    "veinticuatro", "veinticinco", "veintiséis", "veintisiete", "veintiocho", "veintinueve"};
// By the tens digit; 0 to 2 never read from here.
constexpr std::array<std::string_view, 10> spanishTens = {
    "", "", "", "treinta", "cuarenta", "cincuenta", "sesenta", "setenta", "ochenta", "noventa"};
// By the hundreds digit.
constexpr std::array<std::string_view, 10> spanishHundreds = {
    "",           "ciento",      "doscientos",  "trescientos", "cuatrocientos",
    "quinientos", "seiscientos", "setecientos", "ochocientos", "novecientos"};
// The digits as they are counted one by one: one is "uno" here, never "un".
constexpr std::array<std::string_view, 10> spanishCountingDigits = {
    "cero", "uno", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve"};
constexpr std::array<std::string_view, 20> frenchUnits = {
    "zéro",     "un",     "deux",  "trois",    "quatre",   "cinq",    "six",
    "sept",     "huit",   "neuf",  "dix",      "onze",     "douze",   "treize",
    "quatorze", "quinze", "seize", "dix-sept", "dix-huit", "dix-neuf"};
// By the tens digit; 0, 1 and 7 to 9 never read from here.
constexpr std::array<std::string_view, 7> frenchTens = {
    "", "", "vingt", "trente", "quarante", "cinquante", "soixante"};
// The digits as they are counted one by one.
constexpr std::array<std::string_view, 10> frenchCountingDigits = {
    "zéro", "un", "deux", "trois", "quatre", "cinq", "six", "sept", "huit", "neuf"};

// The parts of a fraction by its denominator, 2 to 10: one part, then several.
constexpr std::array<std::string_view, 11> spanishPart = {"",       "",       "medio", "tercio",
                                                          "cuarto", "quinto", "sexto", "séptimo",
                                                          "octavo", "noveno", "décimo"};
constexpr std::array<std::string_view, 11> spanishParts = {
    "",       "",         "medios",  "tercios", "cuartos", "quintos",
    "sextos", "séptimos", "octavos", "novenos", "décimos"};
constexpr std::array<std::string_view, 11> frenchPart = {
    "",        "",         "demi",     "tiers",    "quart",  "cinquième",
    "sixième", "septième", "huitième", "neuvième", "dixième"};
constexpr std::array<std::string_view, 11> frenchParts = {
    "",         "",          "demis",     "tiers",     "quarts",  "cinquièmes",
    "sixièmes", "septièmes", "huitièmes", "neuvièmes", "dixièmes"};

struct VulgarFraction {
    char32_t scalar;
    int numerator;
    int denominator;
};

constexpr std::array<VulgarFraction, 19> vulgarFractions = {{
    {U'\u00BC', 1, 4},  {U'\u00BD', 1, 2}, {U'\u00BE', 3, 4}, {U'\u2150', 1, 7}, {U'\u2151', 1, 9},
    {U'\u2152', 1, 10}, {U'\u2153', 1, 3}, {U'\u2154', 2, 3}, {U'\u2155', 1, 5}, {U'\u2156', 2, 5},
    {U'\u2157', 3, 5},  {U'\u2158', 4, 5}, {U'\u2159', 1, 6}, {U'\u215A', 5, 6}, {U'\u215B', 1, 8},
    {U'\u215C', 3, 8},  {U'\u215D', 5, 8}, {U'\u215E', 7, 8}, {U'\u2189', 0, 3},
}};

enum class Gender { masculine, feminine };

// A currency's words in one language.
struct CurrencyWords {
    std::string_view one;
    std::string_view many;
    // After a round million or milliard («un millón de euros», «un million d'euros»).
    std::string_view ofMany;
    Gender gender;
    // The hundredth part, read for an amount with two fraction digits; empty for none.
    std::string_view minorOne;
    std::string_view minorMany;
};

struct Currency {
    char32_t sign;
    CurrencyWords spanish;
    CurrencyWords french;
};

constexpr CurrencyWords spanishEuro{"euro",    "euros",   "de euros", Gender::masculine,
                                    "céntimo", "céntimos"};
constexpr CurrencyWords frenchEuro{"euro",    "euros",   "d'euros", Gender::masculine,
                                   "centime", "centimes"};
constexpr CurrencyWords spanishDollar{"dólar",           "dólares", "de dólares",
                                      Gender::masculine, "centavo", "centavos"};
constexpr CurrencyWords frenchDollar{"dollar",          "dollars", "de dollars",
                                     Gender::masculine, "cent",    "cents"};
constexpr CurrencyWords spanishPound{"libra",          "libras",  "de libras",
                                     Gender::feminine, "penique", "peniques"};
constexpr CurrencyWords frenchPound{"livre",          "livres", "de livres",
                                    Gender::feminine, "penny",  "pence"};
constexpr CurrencyWords spanishYen{"yen", "yenes", "de yenes", Gender::masculine, "", ""};
constexpr CurrencyWords frenchYen{"yen", "yens", "de yens", Gender::masculine, "", ""};

constexpr std::array<Currency, 7> currencies = {{
    {U'€', spanishEuro, frenchEuro},
    {U'$', spanishDollar, frenchDollar},
    {U'\uFF04', spanishDollar, frenchDollar},  // full-width dollar
    {U'£', spanishPound, frenchPound},
    {U'\uFFE1', spanishPound, frenchPound},  // full-width pound
    {U'¥', spanishYen, frenchYen},
    {U'\uFFE5', spanishYen, frenchYen},  // full-width yen
}};

std::optional<int> digitValue(char32_t scalar) {
    if (scalar >= U'0' && scalar <= U'9') {
        return static_cast<int>(scalar - U'0');
    }
    // No decimal digit of another script comes before the Arabic-Indic ones.
    if (scalar < U'\u0660') {
        return std::nullopt;
    }
    return text::decimalDigitValue(scalar);
}

bool isDigit(char32_t scalar) {
    return digitValue(scalar).has_value();
}

// The spaces that group thousands and may stand between a number and its sign or fraction.
bool isNumberSpace(char32_t scalar) {
    return scalar == U' ' || scalar == U'\u00A0' || scalar == U'\u202F';
}

bool isGroupSeparator(char32_t scalar) {
    return scalar == U'.' || isNumberSpace(scalar);
}

bool isPercentSign(char32_t scalar) {
    return scalar == U'%' || scalar == U'\uFF05';
}

const Currency* currencyOf(char32_t scalar) {
    if (scalar < U'$') {
        return nullptr;
    }
    for (const Currency& currency : currencies) {
        if (currency.sign == scalar) {
            return &currency;
        }
    }
    return nullptr;
}

const VulgarFraction* vulgarFractionOf(char32_t scalar) {
    if (scalar < U'\u00BC') {
        return nullptr;
    }
    for (const VulgarFraction& fraction : vulgarFractions) {
        if (fraction.scalar == scalar) {
            return &fraction;
        }
    }
    return nullptr;
}

bool isMinusSign(char32_t scalar) {
    return scalar == U'-' || scalar == U'\u2212';
}

// Whether a number may open after this scalar (none at the start of the text) with a
// hyphen-minus or a bare decimal separator: where a word or another number ends, those are
// a hyphen or punctuation.
bool opensNumber(std::optional<char32_t> previous, bool afterListPunctuation) {
    if (!previous) {
        return true;
    }
    const char32_t scalar = *previous;
    if (text::isWhiteSpace(scalar)) {
        return true;
    }
    switch (scalar) {
        case U'¿':
        case U'¡':
        case U'"':
        case U'\'':
        case U'=':
        case U':':
        case U';':
            return true;
        case U',':
        case U'/':
            return afterListPunctuation;
        default:
            break;
    }
    const auto category = text::generalCategory(scalar);
    return category == text::GeneralCategory::openPunctuation ||
           category == text::GeneralCategory::initialPunctuation;
}

// Letters, marks and numbers: what a number's words must not be glued to.
bool carriesWords(char32_t scalar) {
    if (scalar < 0x80) {
        return (scalar >= U'0' && scalar <= U'9') || (scalar >= U'A' && scalar <= U'Z') ||
               (scalar >= U'a' && scalar <= U'z');
    }
    return text::isAlphanumeric(scalar);
}

void appendWord(std::string& words, std::string_view word) {
    if (word.empty()) {
        return;
    }
    if (!words.empty()) {
        words += ' ';
    }
    words += word;
}

// As above, taking over the words when there are none yet: a reading digit by digit may run
// to megabytes.
void appendWord(std::string& words, std::string&& word) {
    if (words.empty()) {
        words = std::move(word);
    } else {
        appendWord(words, std::string_view(word));
    }
}

// The last word of words and the position where it starts.
std::size_t lastWordStart(std::string_view words) {
    const std::size_t space = words.rfind(' ');
    return space == std::string_view::npos ? 0 : space + 1;
}

// A Spanish number said on its own, where no noun follows: "uno", "veintiuno".
std::string spanishStandalone(std::int64_t value) {
    std::string words = spanish(value);
    const std::size_t start = lastWordStart(words);
    const std::string_view last = std::string_view(words).substr(start);
    if (last == "un") {
        words += 'o';
    } else if (last == "veintiún") {
        words.replace(start, last.size(), "veintiuno");
    }
    return words;
}

// A Spanish number before a feminine noun: the hundreds below the millions agree
// («doscientas mil libras») and a final one is "una" («veintiuna libras», «un millón una»).
std::string spanishFeminine(std::int64_t value) {
    const std::string masculine = spanish(value);
    std::vector<std::string> words;
    std::size_t wordStart = 0;
    while (wordStart <= masculine.size()) {
        const std::size_t end = std::min(masculine.find(' ', wordStart), masculine.size());
        words.emplace_back(masculine, wordStart, end - wordStart);
        wordStart = end + 1;
    }
    std::size_t belowMillions = 0;
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (words[index] == "millón" || words[index] == "millones") {
            belowMillions = index + 1;
        }
    }
    for (std::size_t index = belowMillions; index < words.size(); ++index) {
        std::string& word = words[index];
        if (word.ends_with("ientos")) {
            word.replace(word.size() - 2, 2, "as");
        }
    }
    if (words.back() == "un") {
        words.back() = "una";
    } else if (words.back() == "veintiún") {
        words.back() = "veintiuna";
    }
    std::string result;
    for (const std::string& word : words) {
        appendWord(result, word);
    }
    return result;
}

// A French number before a feminine noun: a final one is "une" («vingt et une heures»).
std::string frenchFeminine(std::int64_t value) {
    std::string words = french(value);
    if (words == "un" || words.ends_with(" un") || words.ends_with("-un")) {
        words += 'e';
    }
    return words;
}

// What sets the two languages apart when numbers are read.
struct LanguageForms {
    Language language;
    std::string_view zero;
    std::string_view decimalWord;
    std::string_view percentWords;
    std::string_view minusWord;
    std::string_view andWord;
    std::string (*cardinal)(std::int64_t);
    // A number said on its own, where no noun follows.
    std::string (*standalone)(std::int64_t);
    std::string (*feminine)(std::int64_t);
    const std::array<std::string_view, 10>* countingDigits;
    const std::array<std::string_view, 11>* part;
    const std::array<std::string_view, 11>* parts;
    // Whether a noun is plural from two on only (French) rather than for all but one.
    bool pluralFromTwo;
};

const LanguageForms& formsOf(Language language) {
    static const LanguageForms spanishForms{Language::spanish,
                                            "cero",
                                            "coma",
                                            "por ciento",
                                            "menos",
                                            "y",
                                            &spanish,
                                            &spanishStandalone,
                                            &spanishFeminine,
                                            &spanishCountingDigits,
                                            &spanishPart,
                                            &spanishParts,
                                            false};
    static const LanguageForms frenchForms{Language::french,
                                           "zéro",
                                           "virgule",
                                           "pour cent",
                                           "moins",
                                           "et",
                                           &french,
                                           &french,
                                           &frenchFeminine,
                                           &frenchCountingDigits,
                                           &frenchPart,
                                           &frenchParts,
                                           true};
    return language == Language::spanish ? spanishForms : frenchForms;
}

// What is read of one number, as found in the text.
struct Amount {
    bool negative = false;
    const Currency* currency = nullptr;
    // The digit values, in ASCII, of the integer part (empty when there is none) and of the
    // decimal fraction (empty when there is none).
    std::string integerDigits;
    std::string fractionDigits;
    const VulgarFraction* vulgarFraction = nullptr;
    bool percent = false;
};

struct ClockTime {
    int hours;
    int minutes;
};

// One number found in the text: where it ends and its words.
struct Reading {
    std::size_t end;
    std::string words;
};

class NumberScanner {
  public:
    // `atTextEnd`: whether the scalars run to the end of the text rather than a window of it.
    NumberScanner(std::u32string_view scalars, const LanguageForms& forms, bool atTextEnd = true)
        : scalars_(scalars), forms_(forms), atTextEnd_(atTextEnd) {}

    // Whether a number could start at this scalar; cheap, for skipping plain text.
    static bool mayStart(char32_t scalar) {
        if (scalar < 0x80) {
            return (scalar >= U'0' && scalar <= U'9') || scalar == U'-' || scalar == U',' ||
                   scalar == U'.' || scalar == U'$';
        }
        return scalar == U'\u2212' || currencyOf(scalar) != nullptr ||
               vulgarFractionOf(scalar) != nullptr || isDigit(scalar);
    }

    // The number that starts at `at`, if any.
    std::optional<Reading> readAt(std::size_t at) const {
        if (isDigit(scalars_[at]) && !(at > 0 && scalars_[at - 1] == U':')) {
            std::size_t end = at;
            if (const auto time = clockTimeAt(at, end)) {
                return Reading{end, timeWords(*time)};
            }
        }
        Amount amount;
        std::size_t end = amountAt(at, amount);
        if (end == at) {
            return std::nullopt;
        }
        const bool plainInteger = !amount.integerDigits.empty() && amount.fractionDigits.empty() &&
                                  amount.currency == nullptr && amount.vulgarFraction == nullptr &&
                                  !amount.percent;
        if (plainInteger) {
            const auto value = valueOf(amount.integerDigits);
            if (value && forms_.language == Language::french) {
                if (auto ordinal = frenchOrdinalAt(*value, end)) {
                    std::string words = amount.negative ? std::string(forms_.minusWord) : "";
                    appendWord(words, std::move(*ordinal));
                    return Reading{end, std::move(words)};
                }
            }
            if (value && forms_.language == Language::spanish && standsAlone(at, end)) {
                std::string words = amount.negative ? std::string(forms_.minusWord) : "";
                appendWord(words, spanishStandalone(*value));
                return Reading{end, std::move(words)};
            }
        }
        return Reading{end, amountWords(amount)};
    }

    // The most text `readAt` looks at past the end of the number it reads.
    static constexpr std::size_t lookahead = 16;

  private:
    char32_t at(std::size_t index) const { return index < scalars_.size() ? scalars_[index] : 0; }

    std::optional<char32_t> before(std::size_t index) const {
        if (index == 0) {
            return std::nullopt;
        }
        return scalars_[index - 1];
    }

    // Whether a Spanish number ending at `end` is said on its own rather than before a noun:
    // punctuation or a short word that is no noun follows it, or the text ends after other
    // text (a lone token keeps the form it has before a noun).
    bool standsAlone(std::size_t start, std::size_t end) const {
        std::size_t index = end;
        while (index < scalars_.size() && text::isWhiteSpace(scalars_[index])) {
            ++index;
        }
        if (index >= scalars_.size()) {
            return start > 0 && atTextEnd_;
        }
        const char32_t next = scalars_[index];
        if (index == end && next != U'-' && next != U'/' && text::isPunctuation(next)) {
            return true;
        }
        if (index == end) {
            return false;
        }
        if (next != U'-' && next != U'/' && text::isPunctuation(next)) {
            return true;
        }
        std::string word;
        while (index < scalars_.size() && word.size() < 5 && scalars_[index] < 0x80 &&
               carriesWords(scalars_[index])) {
            char letter = static_cast<char>(scalars_[index]);
            if (letter >= 'A' && letter <= 'Z') {
                letter = static_cast<char>(letter - 'A' + 'a');
            }
            word += letter;
            ++index;
        }
        if (index < scalars_.size() && carriesWords(scalars_[index])) {
            return false;
        }
        static constexpr std::array<std::string_view, 15> notNouns = {
            "a",  "al", "de",  "del", "y",   "e",    "o", "u",
            "ni", "en", "que", "con", "por", "para", "es"};
        return std::find(notNouns.begin(), notNouns.end(), word) != notNouns.end();
    }

    // An integer written as a French ordinal («1er», «1re», «2e», «3ème», «21e»): its words,
    // with `end` moved past the suffix, when the suffix stands there whole.
    std::optional<std::string> frenchOrdinalAt(std::int64_t value, std::size_t& end) const {
        static constexpr std::array<std::u32string_view, 5> suffixes = {U"er", U"re", U"ème",
                                                                        U"eme", U"e"};
        for (const std::u32string_view suffix : suffixes) {
            if (scalars_.substr(std::min(end, scalars_.size())).starts_with(suffix) &&
                !carriesWords(at(end + suffix.size()))) {
                const bool firstOnly = suffix == U"er" || suffix == U"re";
                if (firstOnly && value != 1) {
                    return std::nullopt;
                }
                end += suffix.size();
                if (value == 1) {
                    return std::string(suffix == U"re" ? "première" : "premier");
                }
                return frenchOrdinal(value);
            }
        }
        return std::nullopt;
    }

    // The ordinal of a French cardinal: its last word loses a final "e" (or the "s" of
    // vingts, cents, millions, milliards) and takes "ième".
    static std::string frenchOrdinal(std::int64_t value) {
        std::string words = french(value);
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

    // The end of the run of digits from `index`, their values appended to `digits`.
    std::size_t takeDigits(std::size_t index, std::string& digits) const {
        const std::size_t end = digitRunEnd(index);
        digits.reserve(digits.size() + (end - index));
        for (; index < end; ++index) {
            digits += static_cast<char>('0' + *digitValue(scalars_[index]));
        }
        return end;
    }

    std::size_t digitRunEnd(std::size_t index) const {
        while (index < scalars_.size() && isDigit(scalars_[index])) {
            ++index;
        }
        return index;
    }

    // H:MM or HH:MM, up to 24:59, neither glued to a following digit nor followed by a
    // colon and a digit (which makes it no time of day but a longer count).
    std::optional<ClockTime> clockTimeAt(std::size_t index, std::size_t& end) const {
        std::size_t hoursEnd = index;
        while (hoursEnd - index < 3 && isDigit(at(hoursEnd))) {
            ++hoursEnd;
        }
        if (hoursEnd - index > 2 || at(hoursEnd) != U':' || !isDigit(at(hoursEnd + 1)) ||
            !isDigit(at(hoursEnd + 2)) || isDigit(at(hoursEnd + 3)) ||
            (at(hoursEnd + 3) == U':' && isDigit(at(hoursEnd + 4)))) {
            return std::nullopt;
        }
        int hours = 0;
        for (std::size_t digit = index; digit < hoursEnd; ++digit) {
            hours = hours * 10 + *digitValue(scalars_[digit]);
        }
        const int minutes =
            *digitValue(scalars_[hoursEnd + 1]) * 10 + *digitValue(scalars_[hoursEnd + 2]);
        if (hours > 24 || minutes > 59) {
            return std::nullopt;
        }
        end = hoursEnd + 3;
        return ClockTime{hours, minutes};
    }

    // The end of a grouped integer from `index` (its digits appended), or `index` when none
    // stands there: one to three digits, then whole groups of a separator and exactly three
    // digits that no further digit follows.
    std::size_t groupedIntegerAt(std::size_t index, std::string& digits) const {
        const std::size_t leadEnd = digitRunEnd(index);
        if (leadEnd - index > 3) {
            return index;
        }
        std::size_t end = leadEnd;
        while (isGroupSeparator(at(end)) && isDigit(at(end + 1)) && isDigit(at(end + 2)) &&
               isDigit(at(end + 3)) && !isDigit(at(end + 4))) {
            end += 4;
        }
        if (end == leadEnd) {
            return index;
        }
        for (std::size_t scalar = index; scalar < end; ++scalar) {
            if (const auto digit = digitValue(scalars_[scalar])) {
                digits += static_cast<char>('0' + *digit);
            }
        }
        return end;
    }

    // The end of the number from `index`, its parts written into `amount`; `index` when no
    // number starts there.
    std::size_t amountAt(std::size_t index, Amount& amount) const {
        const std::size_t start = index;
        if (isMinusSign(at(index))) {
            // A hyphen after a word or a number joins them («A-4», «10-12»).
            if (at(index) == U'-' && !opensNumber(before(index), true)) {
                return start;
            }
            amount.negative = true;
            ++index;
        }
        if (const Currency* currency = currencyOf(at(index))) {
            std::size_t digits = index + 1;
            if (isNumberSpace(at(digits))) {
                ++digits;
            }
            if (!isDigit(at(digits))) {
                return start;
            }
            amount.currency = currency;
            index = digits;
        }
        if (isDigit(at(index))) {
            std::size_t end = groupedIntegerAt(index, amount.integerDigits);
            const bool grouped = end != index;
            if (!grouped) {
                end = takeDigits(index, amount.integerDigits);
            }
            index = end;
            const char32_t separator = at(index);
            if ((separator == U',' || (separator == U'.' && !grouped)) && isDigit(at(index + 1))) {
                index = takeDigits(index + 1, amount.fractionDigits);
            } else if (amount.currency == nullptr) {
                const std::size_t fraction = isNumberSpace(at(index)) ? index + 1 : index;
                if (const VulgarFraction* vulgar = vulgarFractionOf(at(fraction))) {
                    amount.vulgarFraction = vulgar;
                    return fraction + 1;
                }
            }
        } else if ((at(index) == U',' || at(index) == U'.') && isDigit(at(index + 1))) {
            if (index == start && !opensNumber(before(index), false)) {
                return start;
            }
            index = takeDigits(index + 1, amount.fractionDigits);
        } else if (const VulgarFraction* vulgar = vulgarFractionOf(at(index));
                   vulgar != nullptr && amount.currency == nullptr) {
            amount.vulgarFraction = vulgar;
            return index + 1;
        } else {
            return start;
        }
        if (amount.currency == nullptr) {
            const std::size_t sign = isNumberSpace(at(index)) ? index + 1 : index;
            if (isPercentSign(at(sign))) {
                amount.percent = true;
                return sign + 1;
            }
            if (const Currency* currency = currencyOf(at(sign))) {
                amount.currency = currency;
                return sign + 1;
            }
        }
        return index;
    }

    std::string countedDigits(std::string_view digits) const {
        std::string words;
        words.reserve(digits.size() * 7);
        for (const char digit : digits) {
            appendWord(words, (*forms_.countingDigits)[static_cast<std::size_t>(digit - '0')]);
        }
        return words;
    }

    static std::optional<std::int64_t> valueOf(std::string_view digits) {
        const auto value = text::wholeNumber<std::int64_t>(digits);
        if (value && *value <= largestReadValue) {
            return value;
        }
        return std::nullopt;
    }

    // The integer part in the given form, or digit by digit beyond the words.
    std::string integerWords(std::string_view digits, std::string (*form)(std::int64_t)) const {
        if (const auto value = valueOf(digits)) {
            return form(*value);
        }
        return countedDigits(digits);
    }

    // A short fraction reads its leading zeros, then the rest as one number said on its own
    // («tres coma uno», «tres coma veintiuno»); a longer one reads digit by digit, as a
    // listener follows it best.
    std::string fractionWords(std::string_view digits) const {
        if (digits.size() > 2) {
            return countedDigits(digits);
        }
        std::string words;
        std::size_t zeros = 0;
        while (zeros < digits.size() && digits[zeros] == '0') {
            appendWord(words, forms_.zero);
            ++zeros;
        }
        if (zeros < digits.size()) {
            appendWord(words, forms_.standalone(*valueOf(digits.substr(zeros))));
        }
        return words;
    }

    std::string decimalWords(const Amount& amount, std::string (*form)(std::int64_t)) const {
        std::string words;
        if (!amount.integerDigits.empty()) {
            words = integerWords(amount.integerDigits, form);
        }
        if (!amount.fractionDigits.empty()) {
            appendWord(words, forms_.decimalWord);
            appendWord(words, fractionWords(amount.fractionDigits));
        }
        return words;
    }

    std::string vulgarFractionWords(const VulgarFraction& fraction, bool afterInteger) const {
        const auto denominator = static_cast<std::size_t>(fraction.denominator);
        if (fraction.denominator == 2 && fraction.numerator == 1) {
            // «uno y medio», «medio»; «un et demi», «un demi».
            if (afterInteger || forms_.language == Language::spanish) {
                return std::string((*forms_.part)[denominator]);
            }
        }
        if (fraction.numerator == 1) {
            return forms_.cardinal(1) + " " + std::string((*forms_.part)[denominator]);
        }
        return forms_.cardinal(fraction.numerator) + " " +
               std::string((*forms_.parts)[denominator]);
    }

    std::string moneyWords(const Amount& amount, const CurrencyWords& unit) const {
        const auto value = amount.integerDigits.empty() ? std::optional<std::int64_t>(0)
                                                        : valueOf(amount.integerDigits);
        const bool spanishText = forms_.language == Language::spanish;
        const auto countedUnit = [&](std::int64_t count, bool hasFraction) {
            if (!hasFraction && count >= million && count % million == 0) {
                return unit.ofMany;
            }
            const bool plural = forms_.pluralFromTwo ? count >= 2 : (count != 1 || hasFraction);
            return plural ? unit.many : unit.one;
        };
        const auto unitForm = unit.gender == Gender::feminine ? forms_.feminine : forms_.cardinal;
        if (value && !unit.minorOne.empty() && amount.fractionDigits.size() == 2) {
            const auto minor = static_cast<std::int64_t>((amount.fractionDigits[0] - '0') * 10 +
                                                         (amount.fractionDigits[1] - '0'));
            std::string minorWords = forms_.cardinal(minor) + " " +
                                     std::string(minor == 1 ? unit.minorOne : unit.minorMany);
            if (*value == 0 && minor > 0) {
                return minorWords;
            }
            std::string words = unitForm(*value) + " " + std::string(countedUnit(*value, false));
            if (minor > 0) {
                // «tres euros con veinte céntimos»; French says the cents alone, «trois
                // euros vingt».
                words += spanishText ? " con " + minorWords : " " + forms_.cardinal(minor);
            }
            return words;
        }
        const bool hasFraction = !amount.fractionDigits.empty();
        std::string words = decimalWords(amount, hasFraction ? forms_.cardinal : unitForm);
        appendWord(words, value ? countedUnit(*value, hasFraction) : unit.many);
        return words;
    }

    std::string amountWords(const Amount& amount) const {
        std::string words;
        if (amount.negative) {
            words = forms_.minusWord;
        }
        if (amount.vulgarFraction != nullptr) {
            const bool afterInteger = !amount.integerDigits.empty();
            if (afterInteger) {
                appendWord(words, integerWords(amount.integerDigits, forms_.standalone));
                appendWord(words, forms_.andWord);
            }
            appendWord(words, vulgarFractionWords(*amount.vulgarFraction, afterInteger));
            return words;
        }
        if (amount.currency != nullptr) {
            appendWord(words, moneyWords(amount, forms_.language == Language::spanish
                                                     ? amount.currency->spanish
                                                     : amount.currency->french));
            return words;
        }
        appendWord(words, decimalWords(amount, forms_.cardinal));
        if (amount.percent) {
            appendWord(words, forms_.percentWords);
        }
        return words;
    }

    // «nueve», «diez y cinco», «una y media»; «neuf heures», «dix heures cinq», «une heure».
    std::string timeWords(const ClockTime& time) const {
        std::string words = forms_.feminine(time.hours);
        if (forms_.language == Language::spanish) {
            if (time.minutes == 15) {
                words += " y cuarto";
            } else if (time.minutes == 30) {
                words += " y media";
            } else if (time.minutes > 0) {
                words += " y " + spanishStandalone(time.minutes);
            }
            return words;
        }
        words += time.hours < 2 ? " heure" : " heures";
        if (time.minutes > 0) {
            words += " " + frenchFeminine(time.minutes);
        }
        return words;
    }

    std::u32string_view scalars_;
    const LanguageForms& forms_;
    bool atTextEnd_;
};

std::size_t utf8Length(char32_t scalar) {
    return scalar < 0x80 ? 1 : scalar < 0x800 ? 2 : scalar < 0x10000 ? 3 : 4;
}

// Whether the text may hold a number: an ASCII digit, or any scalar beyond ASCII (a digit
// of another script or a vulgar fraction).
bool mayHoldNumber(std::string_view text) {
    for (const char byte : text) {
        if ((byte >= '0' && byte <= '9') || static_cast<unsigned char>(byte) >= 0x80) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string normalize(std::string_view source, Language language) {
    std::string repaired = text::repairedUTF8(source);
    if (!mayHoldNumber(repaired)) {
        return repaired;
    }
    const LanguageForms& forms = formsOf(language);
    // The text is read through a window of scalars of bounded size, so that long text costs
    // no more per byte than short: the window holds the scalar before the scan position (what
    // a number may open after) and reaches far enough past any number read in it; it grows
    // for a number that runs to its end.
    constexpr std::size_t windowBytes = 16 * 1024;
    std::u32string scalars;
    std::size_t windowEnd = 0;
    const auto load = [&](std::size_t from, std::size_t size) {
        std::size_t end = std::min(repaired.size(), from + size);
        while (end < repaired.size() &&
               (static_cast<unsigned char>(repaired[end]) & 0xC0) == 0x80) {
            ++end;
        }
        scalars = text::unicodeScalars(std::string_view(repaired).substr(from, end - from));
        windowEnd = end;
    };
    load(0, windowBytes);
    std::string output;
    std::size_t copiedUpTo = 0;
    std::size_t byte = 0;
    std::size_t previousByte = 0;
    std::size_t index = 0;
    const auto reload = [&](std::size_t size) {
        const bool context = index > 0;
        load(context ? previousByte : byte, size);
        index = context ? 1 : 0;
    };
    while (index < scalars.size()) {
        const bool windowAtTextEnd = windowEnd == repaired.size();
        if (!windowAtTextEnd && index + NumberScanner::lookahead * 4 > scalars.size()) {
            reload(windowBytes);
            continue;
        }
        const char32_t scalar = scalars[index];
        std::optional<Reading> reading;
        if (NumberScanner::mayStart(scalar)) {
            const NumberScanner scanner(scalars, forms, windowAtTextEnd);
            reading = scanner.readAt(index);
            if (reading && !windowAtTextEnd &&
                reading->end + NumberScanner::lookahead > scalars.size()) {
                reload(std::max(windowBytes, (windowEnd - previousByte) * 2));
                continue;
            }
        }
        if (!reading) {
            previousByte = byte;
            byte += utf8Length(scalar);
            ++index;
            continue;
        }
        // Room for the words and for the rest read as densely as numbers usually are.
        const std::size_t needed = output.size() + (byte - copiedUpTo) + reading->words.size() + 1;
        if (output.capacity() < needed) {
            output.reserve(needed + (repaired.size() - byte) * 3);
        }
        output.append(repaired, copiedUpTo, byte - copiedUpTo);
        if (index > 0 && carriesWords(scalars[index - 1])) {
            output += ' ';
        }
        output += reading->words;
        for (; index < reading->end; ++index) {
            previousByte = byte;
            byte += utf8Length(scalars[index]);
        }
        if (index < scalars.size() && carriesWords(scalars[index])) {
            output += ' ';
        }
        copiedUpTo = byte;
    }
    if (copiedUpTo == 0) {
        return repaired;
    }
    output.append(repaired, copiedUpTo);
    return output;
}

std::string read(std::string_view token, Language language) {
    const std::u32string scalars = text::unicodeScalars(token);
    if (!scalars.empty() && NumberScanner::mayStart(scalars.front())) {
        const NumberScanner scanner(scalars, formsOf(language));
        if (auto reading = scanner.readAt(0); reading && reading->end == scalars.size()) {
            return std::move(reading->words);
        }
    }
    return normalize(token, language);
}

std::string spanish(std::int64_t value) {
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
    std::string words = millions == 1 ? "un millón" : spanish(millions) + " millones";
    if (value % 1'000'000 > 0) {
        words += " " + spanish(value % 1'000'000);
    }
    return words;
}

std::string spanishBelowThousand(int value) {
    if (value == 100) {
        return "cien";
    }
    std::string words;
    if (value >= 100) {
        words = spanishHundreds[static_cast<std::size_t>(value / 100)];
    }
    const int belowHundred = value % 100;
    if (value == 0 || belowHundred > 0) {
        if (!words.empty()) {
            words += ' ';
        }
        if (belowHundred <= 29) {
            words += spanishUnits[static_cast<std::size_t>(belowHundred)];
        } else {
            words += spanishTens[static_cast<std::size_t>(belowHundred / 10)];
            if (belowHundred % 10 > 0) {
                words += " y ";
                words += spanishUnits[static_cast<std::size_t>(belowHundred % 10)];
            }
        }
    }
    return words;
}

std::string french(std::int64_t value) {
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
        std::string words = count == 1 ? std::string(one) : french(count) + std::string(many);
        if (number % unit > 0) {
            words += " " + french(number % unit);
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
        words = std::string(frenchUnits[static_cast<std::size_t>(hundreds)]) +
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
    const int tens = value / 10;
    const int ones = value % 10;
    const auto unit = [](int index) {
        return std::string(frenchUnits[static_cast<std::size_t>(index)]);
    };
    if (value < 20) {
        return unit(value);
    }
    if (value < 70) {
        const std::string tensWord(frenchTens[static_cast<std::size_t>(tens)]);
        if (ones == 0) {
            return tensWord;
        }
        return ones == 1 ? tensWord + " et un" : tensWord + "-" + unit(ones);
    }
    if (value == 71) {
        return "soixante et onze";
    }
    if (value < 80) {
        return "soixante-" + unit(10 + ones);
    }
    if (value == 80) {
        return "quatre-vingts";
    }
    if (value < 90) {
        return "quatre-vingt-" + unit(ones);
    }
    return "quatre-vingt-" + unit(10 + ones);
}

}  // namespace sonavex::RomanceNumberNormalizer
