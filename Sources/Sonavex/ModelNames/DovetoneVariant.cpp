/*
 * Answers from one table what the cases of the model size are, how each is written in keys and how
 * its file names start.
 */
#include "Sonavex/ModelNames/DovetoneVariant.h"

#include <array>

namespace sonavex {

namespace {

struct VariantFacts {
    DovetoneVariant variant;
    std::string_view rawValue;
    std::string_view modelBaseName;
};

constexpr std::array<VariantFacts, 2> variantFacts = {{
    {DovetoneVariant::v13, "v1.3", "dovetone-v1.3-4.8M"},
    {DovetoneVariant::v12, "v1.2", "dovetone-v1.2-1.3M"},
}};

constexpr auto variantCases = casesOf(variantFacts, &VariantFacts::variant);

// The cast enumerator picks the row, so a new variant needs its row at the same position; v12 is 1
// and finds "dovetone-v1.2-1.3M".
const VariantFacts& facts(DovetoneVariant variant) {
    return variantFacts[static_cast<std::size_t>(variant)];
}

}  // namespace

template <>
std::span<const DovetoneVariant> allCases<DovetoneVariant>() {
    return variantCases;
}

std::string_view toString(DovetoneVariant variant) {
    return facts(variant).rawValue;
}

std::string_view modelBaseName(DovetoneVariant variant) {
    return facts(variant).modelBaseName;
}

}  // namespace sonavex
