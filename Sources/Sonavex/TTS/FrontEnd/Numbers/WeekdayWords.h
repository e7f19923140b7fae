#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Platform/System/PlainOptional.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// The names of the days of the week a writing writes a span of days with ("Mon-Fri",
// «lun.-ven.», «(lun.-vie.)»), whole or cut short, and how its language says such a span
// ("Monday to Friday", «de lunes a viernes», «du lundi au vendredi»), one table per language as
// data: the days are a list by nature. Pure; any thread.
namespace sonavex::Numbers {

struct WeekdayWords {
    // Each day's names in lower case, from Monday: its whole name, then the ways it is cut short
    // ("monday", "mon"; «miércoles», «mié», «mie»).
    std::array<std::span<const std::string_view>, 7> names;
    // Each day's name as said, from Monday ("Monday", «lunes»).
    std::array<std::string_view, 7> said;
    // The words said before the first day and between the two ("", "to"; «de», «a»; «du», «au»).
    std::string_view from;
    std::string_view to;
};

extern const WeekdayWords englishWeekdayWords;
extern const WeekdayWords spanishWeekdayWords;
extern const WeekdayWords frenchWeekdayWords;

// The day, from Monday (0), that a word of one to ten bytes names in the table, in any letter case,
// as a plain pair (PlainOptional.h).
platform::system::PlainOptional<std::size_t> weekdayOfShortWord(std::string_view word,
                                                                const WeekdayWords& words);

// The day, from Monday (0), that the word names in the table, in any letter case; none where it
// names no day. Asked of the word before every hyphen a reader passes: one too long to name a
// day is told inline.
inline std::optional<std::size_t> weekdayNamed(std::string_view word, const WeekdayWords& words) {
    constexpr std::size_t longestName = 10;
    if (word.empty() || word.size() > longestName) {
        return std::nullopt;
    }
    return weekdayOfShortWord(word, words).optional();
}

// The span of days said in the words of the table ("Monday to Friday", «du lundi au vendredi»),
// the word before the first day left out where the text before the span ends with it already
// («ouvert du lun.-ven.»).
std::string dayRangeWords(const DayRange& range, const WeekdayWords& words,
                          std::string_view textBefore);

}  // namespace sonavex::Numbers
