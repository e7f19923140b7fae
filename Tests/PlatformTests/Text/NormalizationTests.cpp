#include "Platform/Text/Normalization.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>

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

TEST(NormalizationTest, CompatibilityCompositionFoldsPresentationForms) {
    struct Case {
        const char* text;
        const char* normalized;
    };
    const Case cases[] = {
        {"ＡＢＣ１", "ABC1"},    // full-width letters and digit
        {"ﬁne", "fine"},         // ligature
        {"①", "1"},              // circled digit
        {"a\u00A0b", "a b"},     // no-break space
        {"cafe\u0301", "café"},  // and composes canonically
        {"™", "TM"},
        {"plain", "plain"},
        {"", ""},
        {"x\xFF", "x\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compatibilityComposition(c.text), c.normalized) << c.text;
    }
}

TEST(NormalizationTest, CompatibilityDecompositionFoldsFormsAndSeparatesMarks) {
    struct Case {
        const char* text;
        const char* normalized;
    };
    const Case cases[] = {
        {"ＡＢＣ１", "ABC1"},
        {"ﬁne", "fine"},
        {"caf\u00E9", "cafe\u0301"},  // precomposed letters come apart
        {"\u1E69", "s\u0323\u0307"},  // s with dot below and dot above, marks in order
        {"a\u00A0b", "a b"},
        {"plain", "plain"},
        {"", ""},
        {"x\xFF", "x\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compatibilityDecomposition(c.text), c.normalized) << c.text;
    }
}

TEST(NormalizationTest, FoldingDiacriticsRemovesNonspacingMarks) {
    struct Case {
        const char* text;
        const char* folded;
    };
    const Case cases[] = {
        {"Crème brûlée", "Creme brulee"},
        {"cafe\u0301", "cafe"},  // a decomposed accent
        {"Ångström", "Angstrom"},
        {"naïve Zoë", "naive Zoe"},
        {"Øresund łódź", "Øresund łodz"},  // no decomposition: the letters stay
        {"Straße", "Straße"},
        {"東京", "東京"},
        {"it's-ok", "it's-ok"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(foldingDiacritics(c.text), c.folded) << c.text;
    }
}

TEST(NormalizationTest, CompositionBoundaryBeforeMarksScalarsThatNeverJoinWhatPrecedes) {
    struct Case {
        char32_t scalar;
        bool boundary;
    };
    const Case cases[] = {
        {U'e', true},       {U'\u00E9', true},   // precomposed é
        {U'\u2581', true},  {U'\u0301', false},  // a combining acute joins the letter before
        {U'\u1161', false},                      // a Hangul vowel joins the leading consonant
        {U'\u0344', false},                      // decomposes, so composition changes it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasCompositionBoundaryBefore(c.scalar), c.boundary)
            << std::hex << static_cast<std::uint32_t>(c.scalar);
    }
}
