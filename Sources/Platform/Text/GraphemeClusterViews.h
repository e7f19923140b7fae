#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace platform::text {

// The user-perceived characters of well-formed UTF-8 text (see `repairedUTF8`), as views into
// it: what `graphemeClusters` gives, without a string per character, for scans over long text.
// The views live as long as the text.
std::vector<std::string_view> graphemeClusterViews(std::string_view wellFormedUtf8);

// Calls `visit` with each of those views in turn, holding no list of them: a scan over long text
// needs no memory that grows with it.
void forEachGraphemeClusterView(std::string_view wellFormedUtf8,
                                const std::function<void(std::string_view)>& visit);

}  // namespace platform::text
