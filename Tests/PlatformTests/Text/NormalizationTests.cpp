#include "Platform/Text/Normalization.h"

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <ios>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Text/UnicodeScalars.h"
#include "TestSupport/ExactSizeText.h"
#include "TestSupport/RepeatedText.h"

using namespace platform::text;
using testsupport::repeated;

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

// Normalising looks for long runs of marks scalar by scalar only where a pass over the bytes
// cannot rule them out; the runs that begin inside a starter's decomposition, or after a
// starter common in prose, are broken as ever: after a letter below U+0300 that decomposes to
// two marks, of ideographic tone marks after an ideograph, and of voicing marks after a voiced
// kana.
TEST(NormalizationTest, BreaksLongRunsAfterCharactersCommonInProse) {
    // "Ǖ" decomposes to "U", a diaeresis and a macron: two marks of the run.
    EXPECT_EQ(canonicalDecomposition("\u01D5" + repeated("\u0301", 28)),
              "U\u0308\u0304" + repeated("\u0301", 28));
    EXPECT_EQ(canonicalDecomposition("\u01D5" + repeated("\u0301", 29)),
              "U\u0308\u0304" + repeated("\u0301", 28) + "\u034F\u0301");
    EXPECT_EQ(canonicalComposition("\u65E5" + repeated("\u302A", 31)),
              "\u65E5" + repeated("\u302A", 30) + "\u034F\u302A");
    // "が" decomposes to "か" and a voicing mark.
    EXPECT_EQ(compatibilityDecomposition("\u304C" + repeated("\u3099", 30)),
              "\u304B" + repeated("\u3099", 30) + "\u034F\u3099");
    // Ill-formed bytes are repaired before the runs are looked for.
    EXPECT_EQ(canonicalComposition("\xFF" + repeated("\u0301", 31)),
              "\uFFFD" + repeated("\u0301", 30) + "\u034F\u0301");
}

// What the bound the pass over the bytes keeps on a run of marks relies on, held to the Unicode
// data in use: no character's compatibility decomposition holds more non-starters than the
// character has bytes in UTF-8.
TEST(NormalizationTest, NoDecompositionHoldsMoreNonStartersThanItsCharacterHasBytes) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2& decomposition = *icu::Normalizer2::getNFKDInstance(status);
    ASSERT_TRUE(U_SUCCESS(status));
    for (UChar32 scalar = 0; scalar <= 0x10FFFF; ++scalar) {
        if (U_IS_SURROGATE(scalar)) {
            continue;
        }
        const icu::UnicodeString decomposed =
            decomposition.normalize(icu::UnicodeString(scalar), status);
        ASSERT_TRUE(U_SUCCESS(status));
        int nonStarters = 0;
        for (int32_t index = 0; index < decomposed.length();) {
            const UChar32 part = decomposed.char32At(index);
            index += U16_LENGTH(part);
            nonStarters += decomposition.getCombiningClass(part) != 0 ? 1 : 0;
        }
        EXPECT_LE(nonStarters, U8_LENGTH(scalar)) << std::hex << scalar;
    }
}

// Text already in a form is given back as it stands, and text that one form keeps is still
// changed by another; a character that is a starter in every form but decomposes to a mark
// still counts in a run, which is broken even where the form itself keeps the character.
TEST(NormalizationTest, TextInOneFormIsKeptAndTheRunsOfEveryFormAreBounded) {
    const std::string noBreakSpace = "a\u00A0b";
    EXPECT_EQ(canonicalComposition(noBreakSpace), noBreakSpace);
    EXPECT_EQ(canonicalDecomposition(noBreakSpace), noBreakSpace);
    EXPECT_EQ(compatibilityComposition(noBreakSpace), "a b");
    EXPECT_EQ(compatibilityDecomposition(noBreakSpace), "a b");
    const std::string emoji = "\U0001F600 \u65E5\u672C \U00020000";
    EXPECT_EQ(canonicalComposition(emoji), emoji);
    EXPECT_EQ(compatibilityDecomposition(emoji), emoji);
    // The half-width voicing mark decomposes, in compatibility, to the combining one.
    const std::string halfWidthMarks = "\uFF76" + repeated("\uFF9E", 31);
    EXPECT_EQ(canonicalComposition(halfWidthMarks),
              "\uFF76" + repeated("\uFF9E", 30) + "\u034F\uFF9E");
    EXPECT_EQ(canonicalComposition("\uFF76" + repeated("\uFF9E", 30)),
              "\uFF76" + repeated("\uFF9E", 30));
}

// Every sequence of one lead byte beyond ASCII and two bytes after it, among them each edge of
// the ranges well-formed UTF-8 allows, normalises as its repaired form does: each ill-formed
// sequence becomes U+FFFD before ICU sees it, wherever it stands among ASCII.
TEST(NormalizationTest, EveryIllFormedSequenceIsRepairedFirst) {
    constexpr unsigned char after[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                       0xA0, 0xBF, 0xC0, 0xC2, 0xE3, 0xF0, 0xFF};
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (const unsigned char second : after) {
            for (const unsigned char third : after) {
                const std::string sequence = {static_cast<char>(lead), static_cast<char>(second),
                                              static_cast<char>(third)};
                for (const std::string& text :
                     {"abcdefgh" + sequence + "ijklmnop", sequence, "x" + sequence}) {
                    const std::string composed = canonicalComposition(text);
                    EXPECT_TRUE(isWellFormedUTF8(composed)) << std::hex << lead;
                    EXPECT_EQ(composed, canonicalComposition(repairedUTF8(text)))
                        << std::hex << lead << " " << int{second} << " " << int{third};
                }
            }
        }
    }
}

// A run of more than thirty marks before ill-formed bytes: "a", 32 combining low lines and a lone
// lead byte was read one byte past its end as a run to bound. With 30 to 33 marks, before a lead
// byte of two, three or four bytes alone or a lone continuation byte, each form gives what it
// gives of the repaired text, from a buffer that ends where the text ends.
TEST(NormalizationTest, IllFormedBytesAfterALongRunOfMarksAreRepairedFirst) {
    using Normalize = std::string (*)(std::string_view);
    const Normalize forms[] = {&canonicalComposition, &canonicalDecomposition,
                               &compatibilityComposition, &compatibilityDecomposition};
    for (const int count : {30, 31, 32, 33}) {
        for (const std::string_view bad :
             {"\xCC", "\xE3", "\xE3\x81", "\xF0", "\xF0\x9F\x98", "\x80"}) {
            const std::string text =
                "a" + repeated("\u0332", static_cast<std::size_t>(count)) + std::string(bad);
            const testsupport::ExactSizeText exact(text);
            for (const Normalize form : forms) {
                const std::string normalized = form(exact.view());
                EXPECT_TRUE(isWellFormedUTF8(normalized)) << count << " marks";
                EXPECT_EQ(normalized, form(repairedUTF8(text))) << count << " marks";
            }
            EXPECT_FALSE(isCanonicallyComposed(exact.view())) << count << " marks";
        }
    }
}

// Text is told composed only where composing gives it back as it stands; a run of marks that
// may pass the stream-safe bound is told not composed whatever it holds, and left to composing.
TEST(NormalizationTest, TellsTextThatComposingLeavesAsItStands) {
    struct Case {
        std::string text;
        bool composed;
    };
    const std::vector<Case> cases = {
        {"", true},
        {"plain", true},
        {precomposed, true},
        {"ma\u00F1ana \u65E5\u672C\u8A9E", true},
        {"\uAC00\u304C\u3099", true},
        {"a" + repeated("\u0316", 10), true},
        {decomposed, false},
        // The Ångström sign composes to the letter Å; two Hangul jamo to one syllable.
        {"\u212B", false},
        {"\u1100\u1161", false},
        {"x\xFF", false},
        {"a" + repeated("\u0301", 30), false},
        {"\u00E9" + repeated("\u0301", 30), false},
        {"a" + repeated("\u0316", 31), false},
        // Sixteen marks of two bytes each may be a run of 32 as far as the bytes tell.
        {"a" + repeated("\u0316", 16), false},
    };
    for (const auto& [text, composed] : cases) {
        EXPECT_EQ(isCanonicallyComposed(text), composed) << text;
        if (composed) {
            EXPECT_EQ(canonicalComposition(text), text) << text;
        }
    }
}

// Every scalar, alone and after a letter it may join (a Latin letter, a Hangul leading consonant
// and a syllable without a final one), normalises in each form as ICU alone normalises it: the
// look over the bytes that gives text in its form back without ICU must never take a scalar that
// a form changes, or that changes what stands before it, for one it keeps. Beyond the Basic
// Multilingual Plane, where the look asks Unicode's data scalar by scalar, the assigned ones.
TEST(NormalizationTest, EveryScalarNormalisesAsIcuAloneDoes) {
    using Normalize = std::string (*)(std::string_view);
    using Instance = const icu::Normalizer2* (*)(UErrorCode&);
    struct Form {
        const char* name;
        Normalize ours;
        Instance icu;
    };
    const Form forms[] = {
        {"NFC", &canonicalComposition, &icu::Normalizer2::getNFCInstance},
        {"NFD", &canonicalDecomposition, &icu::Normalizer2::getNFDInstance},
        {"NFKC", &compatibilityComposition, &icu::Normalizer2::getNFKCInstance},
        {"NFKD", &compatibilityDecomposition, &icu::Normalizer2::getNFKDInstance},
    };
    for (const Form& form : forms) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2& icuForm = *form.icu(status);
        ASSERT_TRUE(U_SUCCESS(status));
        int differences = 0;
        for (UChar32 scalar = 0x80; scalar <= 0x10FFFF && differences < 5; ++scalar) {
            if (U_IS_SURROGATE(scalar) || (scalar > 0xFFFF && !u_isdefined(scalar))) {
                continue;
            }
            std::string character;
            icu::UnicodeString(scalar).toUTF8String(character);
            for (const std::string& text :
                 {character, "e" + character, "\u1100" + character, "\uAC00" + character}) {
                std::string expected;
                icuForm.normalize(icu::UnicodeString::fromUTF8(text), status)
                    .toUTF8String(expected);
                ASSERT_TRUE(U_SUCCESS(status));
                if (form.ours(text) != expected) {
                    ++differences;
                    ADD_FAILURE() << form.name << " of U+" << std::hex << scalar;
                }
            }
        }
    }
}

namespace {

std::string icuNormalized(const icu::Normalizer2& normalizer, const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::string normalized;
    normalizer.normalize(icu::UnicodeString::fromUTF8(text), status).toUTF8String(normalized);
    EXPECT_TRUE(U_SUCCESS(status));
    return normalized;
}

// The most non-starters in a row in the compatibility decomposition ICU alone makes of the
// text.
std::size_t longestRunOfNonStarters(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string decomposed = icuNormalized(*icu::Normalizer2::getNFKDInstance(status), text);
    std::size_t longest = 0;
    std::size_t run = 0;
    for (const char32_t scalar : unicodeScalars(decomposed)) {
        run = u_getCombiningClass(static_cast<UChar32>(scalar)) != 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace

// Text in the form up to a change is copied as it stands and ICU normalises only the rest, from
// the scalar before the change, which the change may join: every form gives what ICU alone gives
// of the whole text, whatever stands before the change and wherever it falls in a vector.
TEST(NormalizationTest, TextBeforeTheFirstChangeIsKeptAndTheRestNormalised) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* forms[] = {
        icu::Normalizer2::getNFCInstance(status), icu::Normalizer2::getNFDInstance(status),
        icu::Normalizer2::getNFKCInstance(status), icu::Normalizer2::getNFKDInstance(status)};
    ASSERT_TRUE(U_SUCCESS(status));
    const std::string changes[] = {
        "e\u0301", "\u1100\u1161", "\uAC00\u11A8", "\uFF76\uFF9E", "\u304B\u3099",  "\u212B",
        "\u0344",  "\u0F73",       "\uFF21",       "\u00E9\u0316", "a\u0316\u0301", "\U0001D15E",
        "\u00A0",  "\uFB01",       "\u3300",       "\uFF9E\uFF9E", "\u0301\u0301"};
    const std::string before[] = {"",      "plain ", "Grüße, ", "日本語の",
                                  "한국 ", "\u00E9", "\u304C",  "\U0001F600"};
    using Normalize = std::string (*)(std::string_view);
    const Normalize ours[] = {&canonicalComposition, &canonicalDecomposition,
                              &compatibilityComposition, &compatibilityDecomposition};
    for (std::size_t form = 0; form < 4; ++form) {
        for (const std::string& prefix : before) {
            for (const std::string& change : changes) {
                for (const std::size_t shift : {std::size_t{0}, std::size_t{13}, std::size_t{62}}) {
                    const std::string text =
                        repeated("x", shift) + prefix + change + " and after, 日本" + change;
                    EXPECT_EQ(ours[form](text), icuNormalized(*forms[form], text))
                        << form << " " << text;
                }
            }
        }
    }
}

// Random text of letters, marks, kana, Hangul and ill-formed bytes normalises in every form as
// ICU normalises its repaired form, wherever its runs of marks stay within the bound.
TEST(NormalizationTest, MixedTextNormalisesAsIcuAloneDoesItsRepairedForm) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* forms[] = {
        icu::Normalizer2::getNFCInstance(status), icu::Normalizer2::getNFDInstance(status),
        icu::Normalizer2::getNFKCInstance(status), icu::Normalizer2::getNFKDInstance(status)};
    ASSERT_TRUE(U_SUCCESS(status));
    using Normalize = std::string (*)(std::string_view);
    const Normalize ours[] = {&canonicalComposition, &canonicalDecomposition,
                              &compatibilityComposition, &compatibilityDecomposition};
    const std::vector<std::string> pieces = {
        "a",    " ",        "e",      "\u00E9", "\u0301", "\u0316", "\u0303", "ﾊ",      "ﾟ",  "ｶ",
        "ﾞ",    "か",       "\u3099", "日",     "\u1100", "\u1161", "\u11A8", "가",     "Ａ", "ﬁ",
        "\xFF", "\xE3\x81", "\xCC",   "𝄞",      "\u0F73", "\u0344", "\u212B", "\u00A0", "。"};
    std::mt19937 random(11);
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const auto count = std::uniform_int_distribution<int>(0, 90)(random);
        for (int index = 0; index < count; ++index) {
            text +=
                pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        }
        const std::string repaired = repairedUTF8(text);
        if (longestRunOfNonStarters(repaired) > 30) {
            continue;
        }
        ++compared;
        for (std::size_t form = 0; form < 4; ++form) {
            ASSERT_EQ(ours[form](text), icuNormalized(*forms[form], repaired))
                << form << " round " << round;
        }
    }
    EXPECT_GT(compared, 2000);
}
