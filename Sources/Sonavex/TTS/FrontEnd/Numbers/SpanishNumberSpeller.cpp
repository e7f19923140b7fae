#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNounGenders.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishUnitWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"

namespace sonavex::Numbers {

namespace spanish_speller {
namespace {

// An ordinal ending as written: the indicator, with or without a point (drawn as the degree sign
// after one), or the ending of "primer" and "tercer".
struct OrdinalSuffix {
    std::string_view written;
    Agreement agreement;
    // Whether it writes the form cut short before a noun («1.er piso»).
    bool cutShort;
};

constexpr auto ordinalSuffixes = std::to_array<OrdinalSuffix>({
    {"º", Agreement::masculine, false},
    {".º", Agreement::masculine, false},
    {".°", Agreement::masculine, false},
    {"ª", Agreement::feminine, false},
    {".ª", Agreement::feminine, false},
    {"er", Agreement::masculine, true},
    {".er", Agreement::masculine, true},
});

// «una hora», «doce horas»; «un minuto», «treinta minutos».
std::string hours(int count) {
    return spanishFeminineCardinal(count) + (count == 1 ? " hora" : " horas");
}

std::string minutes(int count) {
    return spanishCardinal(count) + (count == 1 ? " minuto" : " minutos");
}

std::string seconds(int count) {
    return spanishCardinal(count) + (count == 1 ? " segundo" : " segundos");
}

// «doce horas y dos minutos», «una hora, treinta minutos y quince segundos», «cuarenta y cinco
// minutos»: a span, each unit of none left out.
std::string hoursAndMinutes(const ClockTime& span) {
    std::vector<std::string> parts;
    if (span.hours > 0) {
        parts.push_back(hours(span.hours));
    }
    if (span.minutes > 0) {
        parts.push_back(minutes(span.minutes));
    }
    if (span.seconds.value_or(0) > 0) {
        parts.push_back(seconds(*span.seconds));
    }
    if (parts.empty()) {
        return hours(span.hours);
    }
    std::string words = parts.front();
    for (std::size_t index = 1; index < parts.size(); ++index) {
        words += (index + 1 == parts.size() ? " y " : ", ") + parts[index];
    }
    return words;
}

}  // namespace
}  // namespace spanish_speller

SpanishNumberSpeller::SpanishNumberSpeller()
    : RomanceNumberSpeller(spanishNumberWords(), spanishRomanNumeralWords(), spanishUnitWords(),
                           spanishScaleNouns(), spanishCodeWords(), spanishMonthWords(),
                           spanishDigitGroupWords()) {}

void SpanishNumberSpeller::appendCardinal(std::string& words, std::int64_t value,
                                          Agreement agreement) const {
    appendSpanishCardinal(words, value, agreement);
}

bool SpanishNumberSpeller::wordsAgree(std::int64_t value) const {
    return spanishWordsAgree(value);
}

// Letters glued to the number («21st», «5km») count as a masculine noun.
Agreement SpanishNumberSpeller::agreementAfter(std::string_view text, std::size_t end) const {
    const WordAfterNumber after = wordAfterNumber(text, end);
    if (!mayBeCountedNoun(after)) {
        return Agreement::standalone;
    }
    if (after.glued(end)) {
        return Agreement::masculine;
    }
    const std::string word = lowercaseWord(after.word);
    if (endsSpanishCount(word)) {
        return Agreement::standalone;
    }
    return isSpanishFeminineNoun(word) ? Agreement::feminine : Agreement::masculine;
}

// Feminine after «las» («las 21 llegaron»: veintiuna) and after «la» in lower case, which names
// the hour when no noun follows («a la 1», «la 1 de la tarde»: la una); «La 1», capitalised, may
// be a name, and its number follows the word after it.
Agreement SpanishNumberSpeller::agreementBefore(std::string_view text, std::size_t start) const {
    const std::string_view article = wordBefore(text, start).word;
    return article == "la" || equalsInLowerCase(article, "las") ? Agreement::feminine
                                                                : Agreement::standalone;
}

// «1º»: primero, «1º piso»: primer piso (cut short only before a masculine noun it may rank: not
// before a feminine word nor the place of a door, «3.º izquierda»: tercero izquierda), «2ª»:
// segunda, «3.ª»: tercera; «1.er», «3er»: primer, tercer, as written, and only where the ordinal
// is cut short; the ordinal's own last letters as written («2do»: segundo, «3ra»: tercera, «1ro»:
// primero, «2dos»: segundos), and no ordinal where they are another's («2ra», «3do»); the
// indicator drawn raised as written plain («2.ᵒ»: segundo, «7.ᵃ»: séptima).
std::optional<std::string> SpanishNumberSpeller::ordinal(std::int64_t value,
                                                         std::string_view suffix,
                                                         std::string_view text,
                                                         std::size_t end) const {
    const auto* found = std::ranges::find(spanish_speller::ordinalSuffixes, suffix,
                                          &spanish_speller::OrdinalSuffix::written);
    if (found == spanish_speller::ordinalSuffixes.end()) {
        return spanishOrdinalEndingIn(value, lowercaseWord(suffix));
    }
    // Past the ordinals' words a rank is said as its cardinal («el 12000.º visitante»: doce mil).
    if (!spanishOrdinal(value, Agreement::standalone)) {
        return spanishStandaloneCardinal(value);
    }
    if (found->agreement == Agreement::feminine) {
        return spanishOrdinal(value, Agreement::feminine);
    }
    if (found->cutShort) {
        auto cut = spanishOrdinal(value, Agreement::masculine);
        return cut && cut->ends_with("er") ? cut : std::nullopt;
    }
    const WordAfterNumber after = wordAfterNumber(text, end);
    bool beforeNoun = mayBeCountedNoun(after) && !after.glued(end);
    if (beforeNoun) {
        const std::string word = lowercaseWord(after.word);
        beforeNoun =
            !endsSpanishCount(word) && !placesSpanishDoor(word) && !isSpanishFeminineNoun(word);
    }
    return spanishOrdinal(value, beforeNoun ? Agreement::masculine : Agreement::standalone);
}

// «Felipe VI»: sexto, «Isabel II»: segunda; from eleven on the cardinal («Alfonso XIII»: trece).
std::string SpanishNumberSpeller::regnalNumber(std::int64_t value, bool feminine) const {
    constexpr std::int64_t lastOrdinal = 10;
    if (value <= lastOrdinal) {
        if (auto words =
                spanishOrdinal(value, feminine ? Agreement::feminine : Agreement::standalone)) {
            return std::move(*words);
        }
    }
    return spanishStandaloneCardinal(value);
}

// «la II Guerra Mundial»: segunda, «la XV edición»: decimoquinta, «el III Congreso»: tercer,
// cut short before the masculine noun it ranks; the cardinal beyond the ordinals' words.
std::string SpanishNumberSpeller::rankingOrdinal(std::int64_t value, Agreement agreement) const {
    const Agreement ranked =
        agreement == Agreement::feminine ? Agreement::feminine : Agreement::masculine;
    return spanishOrdinal(value, ranked).value_or(spanishStandaloneCardinal(value));
}

// «nueve», «diez y cinco», «una y media», «veintiuna y cuarto»; with seconds, each unit named; a
// span of hours and minutes as hoursAndMinutes says it.
std::string SpanishNumberSpeller::clockTime(const ClockTime& time) const {
    using namespace spanish_speller;
    if (time.span) {
        return hoursAndMinutes(time);
    }
    std::string words;
    if (time.seconds) {
        words = hours(time.hours) + ", " + minutes(time.minutes) + " y " + seconds(*time.seconds);
    } else {
        words = spanishFeminineCardinal(time.hours);
        if (time.minutes == 15) {
            words += " y cuarto";
        } else if (time.minutes == 30) {
            words += " y media";
        } else if (time.minutes > 0) {
            words += " y " + spanishStandaloneCardinal(time.minutes);
        }
    }
    if (time.meridiem == Meridiem::am) {
        words += " de la mañana";
    } else if (time.meridiem == Meridiem::pm) {
        words += time.hours == 12 || time.hours < 8 ? " de la tarde" : " de la noche";
    }
    return words;
}

// «seis de mayo de dos mil veinticuatro», «uno de enero de dos mil veintiuno»; a day and a month
// «quince de noviembre», a year and a month «julio de dos mil diecinueve».
std::string SpanishNumberSpeller::date(const Date& date, std::string_view, std::size_t) const {
    const std::string month(spanishMonth(date.month));
    const std::string day = spanishStandaloneCardinal(date.day) + " de " + month;
    switch (date.parts) {
        case DateParts::monthAndDay:
            return day;
        case DateParts::yearAndMonth:
            return month + " de " + spanishStandaloneCardinal(date.year);
        case DateParts::yearMonthDay:
            break;
    }
    return day + " de " + spanishStandaloneCardinal(date.year);
}

// «uno de» before «marzo»: the «de» the text leaves out is said.
std::string SpanishNumberSpeller::dayBeforeMonthName(int day) const {
    return spanishStandaloneCardinal(day) + " de";
}

// Digit by digit, as a number is dictated.
std::string SpanishNumberSpeller::telephoneGroup(std::string_view digits) const {
    return countedDigits(digits);
}

const SpanishNumberSpeller& spanishNumberSpeller() {
    static const SpanishNumberSpeller speller;
    return speller;
}

}  // namespace sonavex::Numbers
