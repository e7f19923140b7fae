#pragma once

#include <string>
#include <string_view>

namespace sonavex {

// The text without the space separators (Unicode category Zs) and tabs at either end; line
// breaks stay. Ill-formed UTF-8 comes back repaired, each bad sequence as U+FFFD.
std::string trimmingSpacesAndTabs(std::string_view text);

}  // namespace sonavex
