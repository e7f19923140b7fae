#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"

#include <algorithm>
#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNounGenders.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchUnitWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"

namespace sonavex::Numbers {

namespace french_speller {
namespace {

// "minute", "minutes", counted from two on.
std::string counted(std::int64_t count, std::string_view unit) {
    return frenchFeminineCardinal(count) + " " + std::string(unit) + (count >= 2 ? "s" : "");
}

// «une heure trente minutes», «douze heures deux minutes», «quarante-cinq minutes», «une heure
// trente minutes et dix secondes»: a span, each unit named as «2 h 30 min» names it, and each of
// none left out.
std::string hoursAndMinutes(const ClockTime& span) {
    const int seconds = span.seconds.value_or(0);
    std::string words =
        span.hours > 0 || (span.minutes == 0 && seconds == 0) ? counted(span.hours, "heure") : "";
    if (span.minutes > 0) {
        words += (words.empty() ? "" : " ") + counted(span.minutes, "minute");
    }
    if (seconds > 0) {
        words += (words.empty() ? "" : " et ") + counted(seconds, "seconde");
    }
    return words;
}

}  // namespace
}  // namespace french_speller

FrenchNumberSpeller::FrenchNumberSpeller()
    : RomanceNumberSpeller(frenchNumberWords(), frenchRomanNumeralWords(), frenchUnitWords(),
                           frenchScaleNouns(), frenchCodeWords(), frenchMonthWords(),
                           frenchDigitGroupWords()) {}

void FrenchNumberSpeller::appendCardinal(std::string& words, std::int64_t value,
                                         Agreement agreement) const {
    appendFrenchCardinal(words, value, agreement);
}

bool FrenchNumberSpeller::wordsAgree(std::int64_t value) const {
    return frenchWordsAgree(value);
}

Agreement FrenchNumberSpeller::agreementAfter(std::string_view text, std::size_t end) const {
    const WordAfterNumber after = wordAfterNumber(text, end);
    return mayBeCountedNoun(after) && !after.glued(end) &&
                   isFrenchFeminineNoun(lowercaseWord(after.word))
               ? Agreement::feminine
               : Agreement::masculine;
}

// «1er»: premier, «1re» or «1ère»: première, «2e», «3ème»: deuxième, troisième.
std::optional<std::string> FrenchNumberSpeller::ordinal(std::int64_t value, std::string_view suffix,
                                                        std::string_view, std::size_t) const {
    const auto ending = frenchOrdinalEnding(suffix);
    if (!ending) {
        return std::nullopt;
    }
    switch (*ending) {
        case FrenchOrdinalEnding::firstMasculine:
            return value == 1 ? std::optional<std::string>("premier") : std::nullopt;
        case FrenchOrdinalEnding::firstFeminine:
            return value == 1 ? std::optional<std::string>("première") : std::nullopt;
        case FrenchOrdinalEnding::any:
            break;
    }
    return value == 1 ? "premier" : frenchOrdinal(value);
}

// «Louis XIV»: quatorze, «Élisabeth II»: deux; the first is «premier», «première». A monarch's
// number is no rank: an ending written after it changes nothing («Louis XIVe»: quatorze).
std::string FrenchNumberSpeller::regnalNumber(std::int64_t value, bool feminine) const {
    if (value == 1) {
        return feminine ? "première" : "premier";
    }
    return frenchCardinal(value);
}

// «la II République»: deuxième, «le I Congrès»: premier, «la I Guerre»: première.
std::string FrenchNumberSpeller::rankingOrdinal(std::int64_t value, Agreement agreement) const {
    if (value == 1) {
        return agreement == Agreement::feminine ? "première" : "premier";
    }
    return frenchOrdinal(value);
}

// «neuf heures», «dix heures cinq», «une heure», «vingt et une heures une»; a span of hours and
// minutes as hoursAndMinutes says it.
std::string FrenchNumberSpeller::clockTime(const ClockTime& time) const {
    if (time.span) {
        return french_speller::hoursAndMinutes(time);
    }
    std::string words = french_speller::counted(time.hours, "heure");
    if (time.seconds) {
        words += " " + french_speller::counted(time.minutes, "minute") + " et " +
                 french_speller::counted(*time.seconds, "seconde");
    } else if (time.minutes > 0) {
        words += " " + frenchFeminineCardinal(time.minutes);
    }
    if (time.meridiem == Meridiem::am) {
        words += " du matin";
    } else if (time.meridiem == Meridiem::pm) {
        words += time.hours == 12 || time.hours < 6 ? " de l'après-midi" : " du soir";
    }
    return words;
}

// «le six mai deux mille vingt-quatre», «le premier mai»; no second article after «le», «du»
// or «au»; a day and a month «le douze novembre», a year and a month «juillet deux mille
// dix-neuf».
std::string FrenchNumberSpeller::date(const Date& date, std::string_view text,
                                      std::size_t start) const {
    const std::string month(frenchMonth(date.month));
    if (date.parts == DateParts::yearAndMonth) {
        return month + " " + frenchCardinal(date.year);
    }
    static constexpr std::array<std::string_view, 3> articles = {"le", "du", "au"};
    const std::string before = lowercaseWord(wordBefore(text, start).word);
    std::string words = std::ranges::find(articles, before) == articles.end() ? "le " : "";
    words += date.day == 1 ? "premier" : frenchCardinal(date.day);
    words += " " + month;
    if (date.parts == DateParts::yearMonthDay) {
        words += " " + frenchCardinal(date.year);
    }
    return words;
}

// «premier» before «mars», as a date says the first; any other day its cardinal.
std::string FrenchNumberSpeller::dayBeforeMonthName(int day) const {
    return day == 1 ? std::string("premier") : frenchCardinal(day);
}

// In pairs, as French numbers are dictated («01»: zéro un, «23»: vingt-trois); a group of an
// odd number of digits digit by digit.
std::string FrenchNumberSpeller::telephoneGroup(std::string_view digits) const {
    if (digits.size() % 2 != 0) {
        return countedDigits(digits);
    }
    std::string words;
    for (std::size_t pair = 0; pair < digits.size(); pair += 2) {
        if (!words.empty()) {
            words += ' ';
        }
        const int tens = digits[pair] - '0';
        const int ones = digits[pair + 1] - '0';
        words += tens == 0 ? countedDigits(digits.substr(pair, 2))
                           : frenchBelowHundred(tens * 10 + ones);
    }
    return words;
}

const FrenchNumberSpeller& frenchNumberSpeller() {
    static const FrenchNumberSpeller speller;
    return speller;
}

}  // namespace sonavex::Numbers
