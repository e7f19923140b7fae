/*
 * Holds the day names of English, Spanish and French, with one function that finds the day a word
 * names and one that says a span of days. Both work through the same index, Monday 0 to Sunday 6:
 * weekdayOfShortWord finds it by searching names, and dayRangeWords uses it to pick from said. The
 * two arrays of a table must therefore keep the same order. The tables hold views of the word
 * arrays, not copies, so those arrays must last as long as the program.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/WeekdayWords.h"

#include <algorithm>
#include <string>

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"

namespace sonavex::Numbers {

namespace weekday_words {
namespace {

constexpr auto englishMonday = std::to_array<std::string_view>({"monday", "mon"});
constexpr auto englishTuesday = std::to_array<std::string_view>({"tuesday", "tue", "tues"});
constexpr auto englishWednesday = std::to_array<std::string_view>({"wednesday", "wed", "weds"});
constexpr auto englishThursday =
    std::to_array<std::string_view>({"thursday", "thu", "thur", "thurs"});
constexpr auto englishFriday = std::to_array<std::string_view>({"friday", "fri"});
constexpr auto englishSaturday = std::to_array<std::string_view>({"saturday", "sat"});
constexpr auto englishSunday = std::to_array<std::string_view>({"sunday", "sun"});

constexpr auto spanishMonday = std::to_array<std::string_view>({"lunes", "lun"});
constexpr auto spanishTuesday = std::to_array<std::string_view>({"martes", "mar"});
// Names are compared byte for byte with no folding of accents, so the spellings without an accent
// need entries of their own. «miércoles» takes ten bytes in UTF-8, exactly the bound weekdayNamed
// lets through; a longer name would need that bound raised.
constexpr auto spanishWednesday =
    std::to_array<std::string_view>({"miércoles", "miercoles", "mié", "mie"});
constexpr auto spanishThursday = std::to_array<std::string_view>({"jueves", "jue"});
constexpr auto spanishFriday = std::to_array<std::string_view>({"viernes", "vie"});
constexpr auto spanishSaturday =
    std::to_array<std::string_view>({"sábado", "sabado", "sáb", "sab"});
constexpr auto spanishSunday = std::to_array<std::string_view>({"domingo", "dom"});

constexpr auto frenchMonday = std::to_array<std::string_view>({"lundi", "lun"});
constexpr auto frenchTuesday = std::to_array<std::string_view>({"mardi", "mar"});
constexpr auto frenchWednesday = std::to_array<std::string_view>({"mercredi", "mer"});
constexpr auto frenchThursday = std::to_array<std::string_view>({"jeudi", "jeu"});
constexpr auto frenchFriday = std::to_array<std::string_view>({"vendredi", "ven"});
constexpr auto frenchSaturday = std::to_array<std::string_view>({"samedi", "sam"});
constexpr auto frenchSunday = std::to_array<std::string_view>({"dimanche", "dim"});

}  // namespace
}  // namespace weekday_words

using namespace weekday_words;

const WeekdayWords englishWeekdayWords{
    .names = {englishMonday, englishTuesday, englishWednesday, englishThursday, englishFriday,
              englishSaturday, englishSunday},
    .said = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
    .from = "",
    .to = "to",
};

const WeekdayWords spanishWeekdayWords{
    .names = {spanishMonday, spanishTuesday, spanishWednesday, spanishThursday, spanishFriday,
              spanishSaturday, spanishSunday},
    .said = {"lunes", "martes", "miércoles", "jueves", "viernes", "sábado", "domingo"},
    .from = "de",
    .to = "a",
};

const WeekdayWords frenchWeekdayWords{
    .names = {frenchMonday, frenchTuesday, frenchWednesday, frenchThursday, frenchFriday,
              frenchSaturday, frenchSunday},
    .said = {"lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi", "dimanche"},
    .from = "du",
    .to = "au",
};

// Both ends of the range index said unchecked, so they must lie from 0 to 6. With the French
// table, first 0 and last 4 give «du lundi au vendredi», or «lundi au vendredi» where the word
// before is «du» already.
std::string dayRangeWords(const DayRange& range, const WeekdayWords& words,
                          std::string_view textBefore) {
    std::string said;
    if (!words.from.empty() &&
        !equalsInLowerCase(letterWordBefore(textBefore, textBefore.size()).word, words.from)) {
        said += words.from;
        said += ' ';
    }
    said += words.said[range.first];
    said += ' ';
    said += words.to;
    said += ' ';
    said += words.said[range.last];
    return said;
}

// The word must not be empty, since its first byte is read before anything is compared;
// weekdayNamed turns empty words away.
platform::system::PlainOptional<std::size_t> weekdayOfShortWord(std::string_view word,
                                                                const WeekdayWords& words) {
    // A word of ASCII letters, most words before a hyphen, is matched in lower case where it
    // stands, with no copy made.
    const bool ascii = platform::text::isASCII(word);
    // Only a word with letters beyond ASCII pays for a lower-case copy: «SÁB» becomes «sáb» and is
    // then compared whole.
    const std::string lower = ascii ? std::string() : lowercaseWord(word);
    // Most words before a hyphen start with a letter no name of a day does, and are told so by
    // it.
    const char first = ascii ? platform::text::asciiLowercased(word.front()) : lower.front();
    // Days are tried from Monday on and the first match wins, so two days of one table must not
    // share a name. «lun» and «mar» can stand in both Spanish and French because one table is
    // searched at a time.
    for (std::size_t day = 0; day < words.names.size(); ++day) {
        if (std::ranges::any_of(words.names[day], [&](std::string_view name) {
                return name.front() == first &&
                       (ascii ? equalsInLowerCase(word, name) : name == lower);
            })) {
            return {day, true};
        }
    }
    return {};
}

}  // namespace sonavex::Numbers
