#pragma once

#include <algorithm>
#include <concepts>
#include <ranges>
#include <string_view>
#include <vector>

namespace sonavex {

struct StringUtils {
    StringUtils() = delete;

    // Edit distance between two UTF-8 texts, counted in user-perceived characters: "é" written
    // as one scalar or as "e" plus a combining accent is one character, and the two forms are
    // equal.
    static int levenshteinDistance(std::string_view first, std::string_view second);

    // Edit distance between two sequences of comparable elements (insertions, deletions and
    // substitutions each cost 1). Texts go to the overload above.
    template <std::ranges::random_access_range First, std::ranges::random_access_range Second>
    requires std::equality_comparable_with<std::ranges::range_reference_t<First>,
                                           std::ranges::range_reference_t<Second>> &&
        (!std::convertible_to<const First&, std::string_view>)&&(
            !std::convertible_to<
                const Second&, std::string_view>)static int levenshteinDistance(const First& first,
                                                                                const Second&
                                                                                    second) {
        const auto m = static_cast<std::size_t>(std::ranges::distance(first));
        const auto n = static_cast<std::size_t>(std::ranges::distance(second));
        if (m == 0 || n == 0) {
            return static_cast<int>(m + n);
        }
        // Row by row: only the previous row of the table is needed.
        std::vector<int> previous(n + 1);
        std::vector<int> current(n + 1);
        for (std::size_t j = 0; j <= n; ++j) {
            previous[j] = static_cast<int>(j);
        }
        const auto firstBegin = std::ranges::begin(first);
        const auto secondBegin = std::ranges::begin(second);
        for (std::size_t i = 1; i <= m; ++i) {
            current[0] = static_cast<int>(i);
            for (std::size_t j = 1; j <= n; ++j) {
                const int substitution = firstBegin[i - 1] == secondBegin[j - 1] ? 0 : 1;
                current[j] =
                    std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + substitution});
            }
            std::swap(previous, current);
        }
        return previous[n];
    }
};

}  // namespace sonavex
