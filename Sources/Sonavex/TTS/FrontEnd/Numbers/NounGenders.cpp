#include "Sonavex/TTS/FrontEnd/Numbers/NounGenders.h"

#include <algorithm>

namespace sonavex::Numbers {

bool isFeminineByTable(const NounGenderTable& table, std::span<const std::string> singulars) {
    const auto listed = [](std::span<const std::string_view> words, std::string_view word) {
        return std::ranges::find(words, word) != words.end();
    };
    for (const std::string& singular : singulars) {
        if (listed(table.masculineNouns, singular)) {
            return false;
        }
        if (listed(table.feminineNouns, singular)) {
            return true;
        }
    }
    return std::ranges::any_of(singulars, [&](const std::string& singular) {
        return !singular.empty() &&
               std::ranges::any_of(table.feminineEndings, [&](std::string_view ending) {
                   return singular.ends_with(ending);
               });
    });
}

}  // namespace sonavex::Numbers
