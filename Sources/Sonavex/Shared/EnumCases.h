#pragma once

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
