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
    for (const std::string_view ending : feminineEndings) {
        endingLastBytes_.set(static_cast<unsigned char>(ending.back()));
    }
}

bool NounGenderTable::isFeminine(std::span<const std::string_view> singulars) const {
    for (const std::string_view singular : singulars) {
        if (singular.empty()) {
            continue;
        }
        if (const auto listed = listedNouns_.find(singular); listed != listedNouns_.end()) {
            return listed->second;
        }
    }
    return std::ranges::any_of(singulars, [&](std::string_view singular) {
        return !singular.empty() &&
               endingLastBytes_.test(static_cast<unsigned char>(singular.back())) &&
               std::ranges::any_of(feminineEndings_, [&](std::string_view ending) {
                   return singular.ends_with(ending);
               });
    });
}

}  // namespace sonavex::Numbers
