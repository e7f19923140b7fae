#include "Platform/Text/StarterGapScan.h"

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <ios>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Text/NormalizationLook.h"
#include "Platform/Text/UnicodeScalars.h"
#include "TestSupport/RepeatedText.h"

using namespace platform::text;
using testsupport::repeated;

namespace {

using Scan = StarterGapScan (*)(std::string_view, std::size_t, std::size_t);

struct Width {
    const char* name;
    bool available;
    Scan scan;
};

// Each width of vectors this processor can run; a test over none of them says so.
std::vector<Width> availableWidths() {
    std::vector<Width> widths;
    for (const Width& width :
         {Width{"256-bit", processorHas256BitVectors(), &scanForStarterGapsWith256BitVectors},
          Width{"512-bit", processorHas512BitVectors(), &scanForStarterGapsWith512BitVectors}}) {
        if (width.available) {
            widths.push_back(width);
        }
    }
    return widths;
}

std::string utf8Of(UChar32 scalar) {
    std::string character;
    icu::UnicodeString(scalar).toUTF8String(character);
    return character;
}

// Whether the scalar's compatibility decomposition begins with a starter, which ends a run of
// non-starters.
bool startsWithStarter(const icu::Normalizer2& decomposition, UChar32 scalar) {
    icu::UnicodeString decomposed;
    const UChar32 first =
        decomposition.getDecomposition(scalar, decomposed) && !decomposed.isEmpty()
            ? decomposed.char32At(0)
            : scalar;
    return u_getCombiningClass(first) == 0;
}

// ASCII to put before a text, so that each part of it falls at another place in its block.
const std::size_t shifts[] = {0, 1, 2, 3, 7, 29, 31, 33, 61, 63};

// Every lead byte with two or three bytes after it, among them each edge of the ranges
// well-formed UTF-8 allows.
std::vector<std::string> leadSequences() {
    constexpr unsigned char after[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                       0xA0, 0xBF, 0xC0, 0xC2, 0xE3, 0xF0, 0xFF};
    std::vector<std::string> sequences;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (const unsigned char second : after) {
            for (const unsigned char third : after) {
                sequences.push_back(
                    {static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third)});
                if (lead >= 0xF0 && lead <= 0xF4) {
                    for (const unsigned char fourth : after) {
                        sequences.push_back({static_cast<char>(lead), static_cast<char>(second),
                                             static_cast<char>(third), static_cast<char>(fourth)});
                    }
                }
            }
        }
    }
    return sequences;
}

// Whether ICU, decoding the bytes scalar by scalar, finds every one of them well-formed.
bool decodesWhole(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, at, length, scalar);
        if (scalar < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Every sequence of a lead byte and two or three bytes after it, among them each edge of the
// ranges well-formed UTF-8 allows, at each place in a vector and across two, is told
// well-formed exactly where decoding it scalar by scalar finds it so.
TEST(StarterGapScanTest, TellsWellFormedUTF8AsDecodingDoes) {
    const std::vector<Width> widths = availableWidths();
    if (widths.empty()) {
        GTEST_SKIP() << "the processor has no vectors the pass uses";
    }
    const std::vector<std::string> sequences = leadSequences();
    for (const Width& width : widths) {
        for (const std::string& sequence : sequences) {
            for (const std::size_t shift : shifts) {
                for (const std::string& text :
                     {repeated("a", shift) + sequence, repeated("a", shift) + sequence + "bc"}) {
                    const StarterGapScan scan = width.scan(text, 0, 0);
                    ASSERT_FALSE(scan.foundStretch);
                    ASSERT_EQ(scan.wellFormed, isWellFormedUTF8(text))
                        << width.name << " " << std::hex << int{sequence[0] & 0xFF} << " "
                        << int{sequence[1] & 0xFF} << " " << int{sequence[2] & 0xFF} << " after "
                        << std::dec << shift;
                }
            }
        }
    }
}

// The check by vectors alone tells a text well-formed exactly where ICU's decoding does: every
// sequence of a lead byte and the bytes after it, at each place in a vector, across two and at
// the text's end, where it may be cut short; and Chinese, Japanese and Latin text broken at a
// random byte.
TEST(StarterGapScanTest, TellsWellFormedUTF8ByVectorsAsICUDecodingDoes) {
    if (!processorHas256BitVectors()) {
        GTEST_SKIP() << "the processor has no vectors the check uses";
    }
    for (const std::string& sequence : leadSequences()) {
        for (const std::size_t shift : shifts) {
            for (const std::string& text :
                 {repeated("a", shift) + sequence + repeated("b", 70),
                  repeated("\u3042", 22) + repeated("a", shift) + sequence}) {
                ASSERT_EQ(isWellFormedUTF8With256BitVectors(text), decodesWhole(text))
                    << std::hex << int{sequence[0] & 0xFF} << " " << int{sequence[1] & 0xFF} << " "
                    << int{sequence[2] & 0xFF} << " after " << std::dec << shift;
            }
        }
    }
    const std::vector<std::string> pieces = {"a", " ", "ñ", "é", "日", "か", "。", "𝄞", "\u0301"};
    std::mt19937 random(11);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const auto pieceCount = std::uniform_int_distribution<int>(0, 200)(random);
        for (int index = 0; index < pieceCount; ++index) {
            text +=
                pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        }
        if (!text.empty() && round % 2 == 1) {
            const auto at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
            text[at] = static_cast<char>(std::uniform_int_distribution<int>(0x80, 0xFF)(random));
        }
        ASSERT_EQ(isWellFormedUTF8With256BitVectors(text), decodesWhole(text)) << "round " << round;
        ASSERT_EQ(isWellFormedUTF8(text), decodesWhole(text)) << "round " << round;
    }
}

// Text of mixed scripts and lengths, cut short or broken at a random byte, is told well-formed
// as decoding tells it, from wherever the pass begins.
TEST(StarterGapScanTest, TellsMixedTextWellFormedAsDecodingDoesFromAnyScalar) {
    const std::vector<Width> widths = availableWidths();
    if (widths.empty()) {
        GTEST_SKIP() << "the processor has no vectors the pass uses";
    }
    const std::vector<std::string> pieces = {"a",  " ", "ñ",      "é",  "\u0301", "日",
                                             "か", "ﾊ", "ﾟ",      "가", "—",      "𝄞",
                                             "Ω",  "ж", "\u3099", "ｱ",  ".",      "\U00020000"};
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        std::vector<std::size_t> boundaries = {0};
        const auto pieceCount = std::uniform_int_distribution<int>(0, 60)(random);
        for (int index = 0; index < pieceCount; ++index) {
            // A blank at least every eight pieces: no stretch stops the pass before its end.
            text += index % 8 == 7 ? std::string(" ")
                                   : pieces[std::uniform_int_distribution<std::size_t>(
                                         0, pieces.size() - 1)(random)];
            boundaries.push_back(text.size());
        }
        const auto damage = std::uniform_int_distribution<int>(0, 3)(random);
        if (damage > 0 && !text.empty()) {
            const auto at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
            if (damage == 1) {
                text[at] =
                    static_cast<char>(std::uniform_int_distribution<int>(0x80, 0xFF)(random));
            } else if (damage == 2) {
                text.resize(at);
            }
        }
        const std::size_t from = boundaries[std::uniform_int_distribution<std::size_t>(
            0, boundaries.size() - 1)(random)];
        if (from > text.size() || !isWellFormedUTF8(std::string_view(text).substr(0, from))) {
            continue;
        }
        for (const Width& width : widths) {
            const StarterGapScan scan = width.scan(text, from, 0);
            ASSERT_FALSE(scan.foundStretch) << text;
            ASSERT_EQ(scan.wellFormed, isWellFormedUTF8(std::string_view(text).substr(from)))
                << width.name << " round " << round;
        }
    }
}

// No byte of a scalar whose compatibility decomposition begins with a non-starter is taken for a
// starter: after every such scalar, with a run of marks before and after it that would stay
// within the bound only if it were a starter, the pass finds a stretch, at every place in a
// vector.
TEST(StarterGapScanTest, TakesNoScalarThatBeginsWithANonStarterForAStarter) {
    const std::vector<Width> widths = availableWidths();
    if (widths.empty()) {
        GTEST_SKIP() << "the processor has no vectors the pass uses";
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2& decomposition = *icu::Normalizer2::getNFKDInstance(status);
    ASSERT_TRUE(U_SUCCESS(status));
    const std::string marksBefore = repeated("\u0316", 13);
    const std::string marksAfter = repeated("\u0316", 13);
    for (UChar32 scalar = 0x80; scalar <= 0x10FFFF; ++scalar) {
        if (U_IS_SURROGATE(scalar) || startsWithStarter(decomposition, scalar)) {
            continue;
        }
        for (const std::size_t shift : {std::size_t{0}, std::size_t{5}, std::size_t{40}}) {
            const std::string text =
                repeated("a", shift) + marksBefore + utf8Of(scalar) + marksAfter;
            for (const Width& width : widths) {
                const StarterGapScan scan = width.scan(text, shift, 0);
                ASSERT_TRUE(scan.wellFormed);
                ASSERT_TRUE(scan.foundStretch)
                    << width.name << " U+" << std::hex << scalar << " after " << std::dec << shift;
            }
        }
    }
}

// Where the pass finds a stretch, it says where to look from: the first byte of the last scalar
// it knew for a starter, or where it began, and a stretch that runs on from before where the
// pass began counts the bytes before it.
TEST(StarterGapScanTest, SaysWhereToLookFromForAStretch) {
    const std::vector<Width> widths = availableWidths();
    if (widths.empty()) {
        GTEST_SKIP() << "the processor has no vectors the pass uses";
    }
    struct Case {
        std::string text;
        std::size_t from;
        std::size_t bytesBefore;
        bool foundStretch;
        std::size_t lookFrom;
    };
    const std::string fourteenMarks = repeated("\u0316", 14);
    const std::string fifteenMarks = repeated("\u0316", 15);
    const std::vector<Case> cases = {
        // 28 bytes of marks between two starters are within the bound; 30 are not.
        {"ab" + fourteenMarks + "c", 0, 0, false, 0},
        {"ab" + fifteenMarks + "c", 0, 0, true, 0},
        // The last starter known before the block of the stretch is a kana's second byte, whose
        // scalar starts a byte before, or an ideograph's lead byte.
        {repeated("x", 60) + "\u304B" + fifteenMarks + "y", 0, 0, true, 60},
        {repeated("x", 60) + "\u65E5" + fifteenMarks + "y", 0, 0, true, 60},
        // Begun after the starter, the pass counts the bytes before it.
        {"ab" + fourteenMarks, 2, 0, false, 0},
        {"ab" + fourteenMarks, 2, 1, true, 2},
        {repeated("x", 100) + fifteenMarks + "y", 0, 0, true, 99},
    };
    for (const Width& width : widths) {
        for (const Case& c : cases) {
            const StarterGapScan scan = width.scan(c.text, c.from, c.bytesBefore);
            EXPECT_TRUE(scan.wellFormed);
            EXPECT_EQ(scan.foundStretch, c.foundStretch) << width.name << " " << c.text;
            if (c.foundStretch) {
                EXPECT_EQ(scan.lookFrom, c.lookFrom) << width.name << " " << c.text;
                EXPECT_GT(scan.scannedTo, c.lookFrom);
            }
        }
    }
}

// The look tells a run of non-starters that may pass the bound after the first scalar not in the
// form as it does before it: after every scalar, with marks around it, a long run is told where
// the scalar's decomposition begins with a non-starter, and only there.
TEST(StarterGapScanTest, TheLookBoundsRunsAfterTheFirstChangeScalarByScalar) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2& decomposition = *icu::Normalizer2::getNFKDInstance(status);
    ASSERT_TRUE(U_SUCCESS(status));
    // "a" and an acute, which no form keeps as it stands, then 12 marks: 26 bytes of a run.
    const std::string before = "a\u0301" + repeated("\u0316", 12);
    const std::string after = repeated("\u0316", 13);
    for (UChar32 scalar = 0x80; scalar <= 0x10FFFF; ++scalar) {
        if (U_IS_SURROGATE(scalar)) {
            continue;
        }
        const std::string text = before + utf8Of(scalar) + after;
        const NormalizationLook look =
            lookBeforeNormalizing(text, NormalizationForm::compatibilityComposition);
        ASSERT_TRUE(look.wellFormed);
        ASSERT_FALSE(look.inForm);
        ASSERT_EQ(look.inFormUpTo, 1U);
        ASSERT_EQ(look.mayHoldLongRun, !startsWithStarter(decomposition, scalar))
            << "U+" << std::hex << scalar;
    }
}
