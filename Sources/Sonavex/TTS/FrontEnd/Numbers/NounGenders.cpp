#include "Sonavex/TTS/FrontEnd/Numbers/NounGenders.h"

#include <algorithm>

namespace sonavex::Numbers {

NounGenderTable::NounGenderTable(std::span<const std::string_view> feminineNouns,
                                 std::span<const std::string_view> masculineNouns,
                                 std::span<const std::string_view> feminineEndings)
    : feminineEndings_(feminineEndings) {
    // A noun listed as both is masculine, as when the masculine list was looked in first.
    for (const std::string_view noun : masculineNouns) {
        listedNouns_.emplace(noun, false);
    }
    for (const std::string_view noun : feminineNouns) {
        listedNouns_.emplace(noun, true);
    }
}

bool NounGenderTable::isFeminine(std::span<const std::string> singulars) const {
    for (const std::string& singular : singulars) {
        if (singular.empty()) {
            continue;
        }
        if (const auto listed = listedNouns_.find(singular); listed != listedNouns_.end()) {
            return listed->second;
        }
    }
    return std::ranges::any_of(singulars, [&](const std::string& singular) {
        return !singular.empty() &&
               std::ranges::any_of(feminineEndings_, [&](std::string_view ending) {
                   // The last letters differ first, cheaper to compare than the whole ending.
                   return singular.size() >= ending.size() && singular.back() == ending.back() &&
                          singular.ends_with(ending);
               });
    });
}

}  // namespace sonavex::Numbers
