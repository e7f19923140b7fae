#include "Sonavex/TTS/FrontEnd/Numbers/YearWords.h"

#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishUnitWords.h"

namespace sonavex::Numbers {

namespace year_words {

constexpr auto englishCountedNouns = std::to_array<std::string_view>({
    // People.
    "people",
    "persons",
    "individuals",
    "men",
    "women",
    "children",
    "kids",
    "adults",
    "boys",
    "girls",
    "babies",
    "pupils",
    "students",
    "teachers",
    "members",
    "volunteers",
    "workers",
    "employees",
    "soldiers",
    "troops",
    "sailors",
    "officers",
    "policemen",
    "residents",
    "inhabitants",
    "citizens",
    "voters",
    "delegates",
    "spectators",
    "visitors",
    "tourists",
    "passengers",
    "patients",
    "doctors",
    "nurses",
    "refugees",
    "immigrants",
    "prisoners",
    "participants",
    "applicants",
    "guests",
    "fans",
    "readers",
    "subscribers",
    "customers",
    "users",
    "viewers",
    "listeners",
    "followers",
    "supporters",
    "athletes",
    "runners",
    "farmers",
    "miners",
    "families",
    "households",
    "couples",
    // What is counted of them, made, sent or held.
    "parcels",
    "packages",
    "letters",
    "copies",
    "pages",
    "words",
    "items",
    "pieces",
    "tickets",
    "votes",
    "signatures",
    "houses",
    "buildings",
    "rooms",
    "beds",
    "seats",
    "trucks",
    "planes",
    "aircraft",
    "ships",
    "boats",
    "trees",
    "animals",
    "cattle",
    "sheep",
    "horses",
    "cows",
    "birds",
    "acres",
    "hectares",
    "tons",
    "tonnes",
    "barrels",
    "gallons",
    "bushels",
    "bales",
    "bottles",
    "boxes",
    "bags",
    "shares",
    "calories",
    "steps",
    "times",
    "meals",
    "jobs",
    "cells",
    "samples",
    "questions",
    "entries",
    "messages",
    "emails",
    "calls",
    "lines",
    "characters",
    "pairs",
    "points",
});

constexpr auto englishQualifiers = std::to_array<std::string_view>({
    "more",
    "fewer",
    "less",
    "new",
    "extra",
    "additional",
    "other",
    "young",
});

constexpr auto englishClockNouns = std::to_array<std::string_view>({"hours"});

constexpr auto englishClockWordsBefore = std::to_array<std::string_view>({"at"});

constexpr auto englishDatingWords = std::to_array<std::string_view>({
    "in",
    "since",
    "until",
    "till",
    "during",
    "circa",
    "year",
});

constexpr auto englishDatingNames = std::to_array<std::string_view>({
    "January", "February", "March",    "April", "May", "June", "July", "August", "September",
    "October", "November", "December", "Jan",   "Feb", "Mar",  "Apr",  "Jun",    "Jul",
    "Aug",     "Sep",      "Sept",     "Oct",   "Nov", "Dec",  "AD",
});

}  // namespace year_words

const YearWords& englishYearWords() {
    using namespace year_words;
    static const YearWords words{.countedNouns = englishCountedNouns,
                                 .qualifiers = englishQualifiers,
                                 .countsUnit = &EnglishUnitWords::isCountedWord,
                                 .clockNouns = englishClockNouns,
                                 .clockWordsBefore = englishClockWordsBefore,
                                 .datingWords = englishDatingWords,
                                 .datingNames = englishDatingNames};
    return words;
}

}  // namespace sonavex::Numbers
