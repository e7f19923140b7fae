/*
 * Answers every question about a CTC model variant from one constant table with a row per variant.
 * A variant's numeric value is the index of its row, so the rows must keep the order in which the
 * enum declares its cases.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModelVariant.h"

#include <array>

namespace sonavex {

namespace {

struct VariantFacts {
    CtcModelVariant variant;
    std::string_view rawValue;
    Repo repo;
    std::string_view displayName;
};

constexpr std::array<VariantFacts, 2> variantFacts = {{
    {CtcModelVariant::ctc110m, "ctc110m", Repo::parakeetCtc110m, "Parakeet CTC 110M (hybrid)"},
    {CtcModelVariant::ctc06b, "ctc06b", Repo::parakeetCtc06b, "Parakeet CTC 0.6B (pure)"},
}};

constexpr auto variantCases = casesOf(variantFacts, &VariantFacts::variant);

// The index is not checked: `ctc06b` has the value 1 and picks the second row.
const VariantFacts& facts(CtcModelVariant variant) {
    return variantFacts[static_cast<std::size_t>(variant)];
}

}  // namespace

template <>
std::span<const CtcModelVariant> allCases<CtcModelVariant>() {
    return variantCases;
}

std::string_view toString(CtcModelVariant variant) {
    return facts(variant).rawValue;
}

Repo repo(CtcModelVariant variant) {
    return facts(variant).repo;
}

std::string_view displayName(CtcModelVariant variant) {
    return facts(variant).displayName;
}

}  // namespace sonavex
