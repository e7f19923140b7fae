#pragma once

#include <string_view>
#include <vector>

namespace platform::text {

// The user-perceived characters of well-formed UTF-8 text (see `repairedUTF8`), as views into
// it: what `graphemeClusters` gives, without a string per character, for scans over long text.
// The views live as long as the text.
std::vector<std::string_view> graphemeClusterViews(std::string_view wellFormedUtf8);

}  // namespace platform::text
