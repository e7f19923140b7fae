#include "Platform/Text/Normalization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ios>
#include <string>
#include <string_view>

#include "Platform/Text/UnicodeScalars.h"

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

namespace {

// `count` combining marks after `base`, cycling through marks of three combining classes
// (acute 230, grave below 220, tilde overlay 1), so that normalising must order them.
std::string mixedMarks(std::string_view base, std::size_t count) {
    const std::string_view marks[] = {"\u0301", "\u0316", "\u0334"};
    std::string text(base);
    for (std::size_t index = 0; index < count; ++index) {
        text += marks[index % 3];
    }
    return text;
}

// The longest run of the marks mixedMarks draws in the text, and how many there are in all.
struct MarkRuns {
    std::size_t longest = 0;
    std::size_t total = 0;
};

MarkRuns markRunsOf(std::string_view text) {
    MarkRuns runs;
    std::size_t run = 0;
    for (const char32_t scalar : unicodeScalars(text)) {
        const bool mark = scalar == 0x301 || scalar == 0x316 || scalar == 0x334;
        run = mark ? run + 1 : 0;
        runs.total += mark ? 1 : 0;
        runs.longest = std::max(runs.longest, run);
    }
    return runs;
}

}  // namespace

// Thirty marks in a row are normalised as they stand; a longer run is broken after each thirty
// by a combining grapheme joiner, counting the marks a precomposed letter decomposes to, so
// that the marks are ordered thirty at a time: a long run costs each of its marks at most
// thirty moves, in every form, and keeps every mark.
TEST(NormalizationTest, BreaksEachRunOfMoreThanThirtyMarksAsTheStreamSafeFormatDoes) {
    std::string thirty = "a";
    for (int index = 0; index < 30; ++index) {
        thirty += "\u0301";
    }
    EXPECT_EQ(canonicalDecomposition(thirty), thirty);
    EXPECT_EQ(canonicalDecomposition(thirty + "\u0301"), thirty + "\u034F\u0301");
    // "é" decomposes to "e" and an acute: its acute is the first of the run.
    std::string afterLetter = "\u00E9";
    std::string decomposed = "e\u0301";
    for (int index = 0; index < 29; ++index) {
        afterLetter += "\u0301";
        decomposed += "\u0301";
    }
    EXPECT_EQ(canonicalDecomposition(afterLetter), decomposed);
    EXPECT_EQ(canonicalDecomposition(afterLetter + "\u0301"), decomposed + "\u034F\u0301");
    // Kana voicing marks are non-starters, written as combining marks or, half-width, as
    // characters that decompose to them.
    std::string voiced = "\u304B";
    std::string halfWidthVoiced = "\uFF76";
    std::string brokenVoiced = "\u304B";
    std::string brokenHalfWidthVoiced = "\u30AB";
    for (int index = 0; index < 31; ++index) {
        voiced += "\u3099";
        halfWidthVoiced += "\uFF9E";
        brokenVoiced += index == 30 ? "\u034F\u3099" : "\u3099";
        brokenHalfWidthVoiced += index == 30 ? "\u034F\u3099" : "\u3099";
    }
    EXPECT_EQ(canonicalDecomposition(voiced), brokenVoiced);
    EXPECT_EQ(compatibilityDecomposition(halfWidthVoiced), brokenHalfWidthVoiced);
    // A short mixed run is ordered as ever: the grave below (220) before the acute (230).
    EXPECT_EQ(canonicalDecomposition(mixedMarks("a", 3)), "a\u0334\u0316\u0301");

    constexpr std::size_t manyMarks = 3 * 20'000;
    const std::string amount = mixedMarks("$", manyMarks) + "5";
    for (const std::string& normalized :
         {canonicalComposition(amount), canonicalDecomposition(amount),
          compatibilityComposition(amount), compatibilityDecomposition(amount)}) {
        const MarkRuns runs = markRunsOf(normalized);
        EXPECT_LE(runs.longest, 30U);
        EXPECT_EQ(runs.total, manyMarks);
        EXPECT_TRUE(normalized.starts_with("$") && normalized.ends_with("5"));
    }
}
