#pragma once

#include <optional>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// The Mandarin names of the units whose symbols follow a number ("5km" 五公里, "120m²"
// 一百二十平方米, "120km/h" 一百二十公里每小时), as data. Pure; any thread.
namespace sonavex::Numbers::MandarinUnitWords {

// The unit's name ("2h" 两小时); none for a unit left as written (the bytes, which Mandarin
// readers say in letters).
std::optional<std::string_view> unitWord(Measure measure);

}  // namespace sonavex::Numbers::MandarinUnitWords
