#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace sonavex {

// The engine's closed enumerations are listed, persisted and looked up the same way. Each one
// specialises `allCases` beside its declaration and gives a `toString` overload for its raw
// value; `fromString` then works for every such enumeration:
//     for (Repo repo : allCases<Repo>()) ...
//     std::optional<Repo> repo = fromString<Repo>(text);

// Every case, in declaration order.
template <typename Enum>
std::span<const Enum> allCases();

// The cases of a table of facts with one row per case, in the table's order: what an
// enumeration kept beside such a table returns from `allCases`.
template <typename Enum, typename Facts, std::size_t count>
constexpr std::array<Enum, count> casesOf(const std::array<Facts, count>& table,
                                          Enum Facts::*field) {
    std::array<Enum, count> cases{};
    for (std::size_t i = 0; i < count; ++i) {
        cases[i] = table[i].*field;
    }
    return cases;
}

// The case whose raw value equals `rawValue` exactly (case-sensitive, no trimming), or none.
template <typename Enum>
std::optional<Enum> fromString(std::string_view rawValue) {
    for (const Enum candidate : allCases<Enum>()) {
        if (toString(candidate) == rawValue) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace sonavex
