#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// Replaces every occurrence of `from` in the text with `to`, left to right and without
// overlaps; a replacement is never searched again. An empty `from` changes nothing.
void replaceAll(std::string& text, std::string_view from, std::string_view to);

}  // namespace platform::text
