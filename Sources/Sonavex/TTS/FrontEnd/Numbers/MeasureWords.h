#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// A unit's name in a language that says one word for it whatever the count (Mandarin, Japanese),
// and the look-up in such a language's table. Pure; any thread.
namespace sonavex::Numbers {

struct MeasureWord {
    Measure measure;
    std::string_view word;
};

// The word of the measure in the table; none when the table has none.
std::optional<std::string_view> measureWordIn(std::span<const MeasureWord> table, Measure measure);

}  // namespace sonavex::Numbers
