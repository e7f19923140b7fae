#pragma once

#include <span>
#include <string_view>

// The eras Japan counts its years in, each with the capital letter it is written with before a
// year ("H.30" for 平成30年, "S.64", "R.2"), as data. Data only; any thread.
namespace sonavex::Numbers {

struct ImperialEra {
    // The capital it is abridged to, written with a point after it: "M", "T", "S", "H", "R".
    char letter = 'H';
    // Its name and the name's reading: 平成, へいせい.
    std::string_view name;
    std::string_view reading;
    // The last year it counted; a year past it is none of the era's ("H.45").
    int lastYear = 1;
};

// Meiji, Taishō, Shōwa, Heisei and Reiwa, the eras a date of the last century and a half is
// written in.
std::span<const ImperialEra> japaneseEras();

}  // namespace sonavex::Numbers
