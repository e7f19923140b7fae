#include "Platform/Text/Normalization.h"

#include <gtest/gtest.h>

using namespace platform::text;

namespace {
const std::string precomposed = "caf\xC3\xA9";  // é as U+00E9
const std::string decomposed = "cafe\xCC\x81";  // e + U+0301
}  // namespace

TEST(NormalizationTest, ComposesAndDecomposesCanonically) {
    EXPECT_EQ(canonicalComposition(decomposed), precomposed);
    EXPECT_EQ(canonicalComposition(precomposed), precomposed);
    EXPECT_EQ(canonicalDecomposition(precomposed), decomposed);
    // Two marks on one letter are put in canonical order: dot below (220) before acute (230).
    EXPECT_EQ(canonicalDecomposition("a\xCC\x81\xCC\xA3"), "a\xCC\xA3\xCC\x81");
    EXPECT_EQ(canonicalComposition("plain"), "plain");
    EXPECT_EQ(canonicalComposition("x\xFF"), "x\xEF\xBF\xBD");
}

TEST(NormalizationTest, EquivalenceIsCanonicalNotCompatible) {
    EXPECT_TRUE(canonicallyEquivalent(precomposed, decomposed));
    EXPECT_TRUE(canonicallyEquivalent("", ""));
    EXPECT_FALSE(canonicallyEquivalent("cafe", precomposed));
    // The "fi" ligature is only compatibility-equivalent to "fi".
    EXPECT_FALSE(canonicallyEquivalent("\xEF\xAC\x81", "fi"));
    // The Ångström sign is canonically the letter Å.
    EXPECT_TRUE(canonicallyEquivalent("\xE2\x84\xAB", "\xC3\x85"));
}
