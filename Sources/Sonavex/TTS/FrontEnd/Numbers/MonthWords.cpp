/*
 * Holds the month names each language writes in dates and looks a written word up in them. The
 * accessors hand out a table that is a view: the English one of a constant array, the Spanish and
 * French ones of a list joined at the first call and kept until the program ends. A caller picks a
 * table by language and passes it to monthNamed, which searches it from the front. Nothing changes
 * once it is built, so threads may share the tables.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/MonthWords.h"

#include <algorithm>
#include <array>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"

namespace sonavex::Numbers {

namespace month_words {
namespace {

// "Sept" beside "Sep", as both are written.
constexpr auto english = std::to_array<MonthName>({
    {"january", 1},   {"jan", 1},   {"february", 2},  {"feb", 2},      {"march", 3},
    {"mar", 3},       {"april", 4}, {"apr", 4},       {"may", 5},      {"june", 6},
    {"jun", 6},       {"july", 7},  {"jul", 7},       {"august", 8},   {"aug", 8},
    {"september", 9}, {"sep", 9},   {"sept", 9},      {"october", 10}, {"oct", 10},
    {"november", 11}, {"nov", 11},  {"december", 12}, {"dec", 12},
});

// «setiembre» and «set» beside «septiembre» and «sep», as parts of Latin America write them.
constexpr auto spanish = std::to_array<MonthName>({
    {"enero", 1},      {"ene", 1},        {"febrero", 2},   {"feb", 2},        {"marzo", 3},
    {"mar", 3},        {"abril", 4},      {"abr", 4},       {"mayo", 5},       {"may", 5},
    {"junio", 6},      {"jun", 6},        {"julio", 7},     {"jul", 7},        {"agosto", 8},
    {"ago", 8},        {"septiembre", 9}, {"setiembre", 9}, {"sep", 9},        {"sept", 9},
    {"set", 9},        {"octubre", 10},   {"oct", 10},      {"noviembre", 11}, {"nov", 11},
    {"diciembre", 12}, {"dic", 12},
});

// The short forms the French press and administration write («janv», «févr», «juil»), with
// «fév» and «déc».
constexpr auto french = std::to_array<MonthName>({
    {"janvier", 1},  {"janv", 1},  {"février", 2},   {"févr", 2},      {"fév", 2},
    {"mars", 3},     {"avril", 4}, {"avr", 4},       {"mai", 5},       {"juin", 6},
    {"juillet", 7},  {"juil", 7},  {"août", 8},      {"septembre", 9}, {"sept", 9},
    {"octobre", 10}, {"oct", 10},  {"novembre", 11}, {"nov", 11},      {"décembre", 12},
    {"déc", 12},
});

// A language's own names, then the English ones.
std::vector<MonthName> withEnglish(std::span<const MonthName> own) {
    // Some names stand twice in a joined list, such as "mar" and "oct" in Spanish. That does no
    // harm while both entries name the same month. A new name must keep to this, because the
    // search stops at the first match and a language's own name would hide the English one.
    std::vector<MonthName> names(own.begin(), own.end());
    names.insert(names.end(), english.begin(), english.end());
    return names;
}

}  // namespace
}  // namespace month_words

const MonthWords& englishMonthWords() {
    static const MonthWords words{.names = month_words::english};
    return words;
}

const MonthWords& spanishMonthWords() {
    // The view below points into this list, so the list is static as well and comes first: a plain
    // local would leave the view dangling after the return.
    static const auto names = month_words::withEnglish(month_words::spanish);
    static const MonthWords words{.names = names};
    return words;
}

const MonthWords& frenchMonthWords() {
    static const auto names = month_words::withEnglish(month_words::french);
    static const MonthWords words{.names = names};
    return words;
}

std::optional<int> monthNamed(const MonthWords& words, std::string_view word) {
    const auto named = std::ranges::find_if(
        words.names, [word](const MonthName& name) { return equalsInLowerCase(word, name.name); });
    if (named == words.names.end()) {
        return std::nullopt;
    }
    return named->month;
}

}  // namespace sonavex::Numbers
