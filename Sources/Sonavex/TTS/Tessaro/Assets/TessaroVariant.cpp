/*
 * Keeps each variant's raw value and repository in one table, from which the case list, the names
 * and the repositories are all read.
 */
#include "Sonavex/TTS/Tessaro/Assets/TessaroVariant.h"

#include <array>

namespace sonavex {

namespace {

struct TessaroVariantFacts {
    TessaroVariant variant;
    std::string_view rawValue;
    Repo repo;
};

constexpr std::array<TessaroVariantFacts, 2> tessaroVariantTable{{
    {TessaroVariant::micro, "micro", Repo::tessaroMicro},
    {TessaroVariant::nano, "nano", Repo::tessaroNano},
}};

constexpr auto tessaroVariantCases = casesOf(tessaroVariantTable, &TessaroVariantFacts::variant);

// The enum value is the row index, so rows must follow the enum's order: nano is 1 and reads the
// second row.
const TessaroVariantFacts& factsOf(TessaroVariant variant) {
    return tessaroVariantTable[static_cast<std::size_t>(variant)];
}

}  // namespace

template <>
std::span<const TessaroVariant> allCases<TessaroVariant>() {
    return tessaroVariantCases;
}

std::string_view toString(TessaroVariant variant) {
    return factsOf(variant).rawValue;
}

Repo repo(TessaroVariant variant) {
    return factsOf(variant).repo;
}

}  // namespace sonavex
