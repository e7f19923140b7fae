/*
 * Looks a measure up in the caller's table by linear scan, whatever the order of rows.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/MeasureWords.h"

#include <algorithm>

namespace sonavex::Numbers {

std::optional<std::string_view> measureWordIn(std::span<const MeasureWord> table, Measure measure) {
    // Of duplicate rows, the first wins.
    const auto entry = std::ranges::find(table, measure, &MeasureWord::measure);
    if (entry == table.end()) {
        return std::nullopt;
    }
    return entry->word;
}

}  // namespace sonavex::Numbers
