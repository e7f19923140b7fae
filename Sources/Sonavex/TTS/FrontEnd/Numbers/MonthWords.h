#pragma once

#include <optional>
#include <span>
#include <string_view>

// The names a language writes a month with between the numbers of a date ("05-Jan-2024",
// «05-ene-2024», «05-janv-2024»): the full names and their customary short forms, one table per
// language as data. Dates so written mostly come from systems that print the English names
// whatever the language around them, so every table holds the English names as well; Chinese and
// Japanese write no month with letters of their own, and read dates with the English table. Data
// and its look-up; any thread.
namespace sonavex::Numbers {

// One way of writing a month's name, in lower case, and the month it names (1 to 12).
struct MonthName {
    std::string_view name;
    int month = 1;
};

struct MonthWords {
    std::span<const MonthName> names;
};

const MonthWords& englishMonthWords();
const MonthWords& spanishMonthWords();
const MonthWords& frenchMonthWords();

// The month the word names in the table, in any ASCII letter case ("Jan", "JAN", «Févr»); none
// for any other word.
std::optional<int> monthNamed(const MonthWords& words, std::string_view word);

}  // namespace sonavex::Numbers
