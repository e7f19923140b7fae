#include "Platform/Text/NormalizationLook.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Text/UnicodeScalars.h"
#include "TestSupport/ExactSizeText.h"
#include "TestSupport/RepeatedText.h"

using namespace platform::text;
using testsupport::ExactSizeText;
using testsupport::repeated;

namespace normalization_look_tests {
namespace {

constexpr NormalizationForm forms[] = {
    NormalizationForm::canonicalComposition,
    NormalizationForm::canonicalDecomposition,
    NormalizationForm::compatibilityComposition,
    NormalizationForm::compatibilityDecomposition,
};

// Sequences no well-formed text holds: a lead byte of two, three and four bytes alone or cut
// short, a lone continuation byte, an overlong form, a surrogate and bytes that lead nothing.
const std::vector<std::string> illFormed = {
    "\xCC", "\xE3",     "\xE3\x81",     "\xF0",         "\xF0\x9F",         "\xF0\x9F\x98", "\x80",
    "\xBF", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF5\x80\x80\x80", "\xFF"};

// Marks of one, two and three bytes' worth of text: a combining low line and an acute of two
// bytes, an ideographic tone mark and a kana voicing mark of three, a musical stem of four.
const std::vector<std::string> marks = {"\u0332", "\u0301", "\u302A", "\u3099", "\U0001D165"};

void expectLookAgrees(std::string_view text, std::string_view what) {
    const ExactSizeText exact(text);
    const bool wellFormed = isWellFormedUTF8(exact.view());
    for (const NormalizationForm form : forms) {
        EXPECT_EQ(lookBeforeNormalizing(exact.view(), form).wellFormed, wellFormed)
            << what << " in form " << static_cast<int>(form);
    }
}

}  // namespace

// A run of marks of any length, with an ill-formed sequence before it, inside it, right after it
// or after more text, is told ill-formed in every form: a run long enough to be bounded must not
// end the look before the rest of the text is checked.
TEST(NormalizationLookTest, TellsIllFormedTextAroundARunOfMarksOfAnyLength) {
    for (const std::size_t count : {0, 1, 15, 16, 29, 30, 31, 32, 33, 40, 64, 900}) {
        for (const std::string& mark : marks) {
            const std::string run = repeated(mark, count);
            for (const std::string& bad : illFormed) {
                const std::string label = std::to_string(count) + " marks " + mark;
                expectLookAgrees("a" + run + bad, label + " then the bad bytes");
                expectLookAgrees("a" + run + bad + " and more text", label + " then bad bytes");
                expectLookAgrees("a" + run + " and " + bad + " later", label + " then later");
                expectLookAgrees(bad + "a" + run, "bad bytes then " + label);
                expectLookAgrees(
                    "a" + run.substr(0, run.size() / 2) + bad + run.substr(run.size() / 2),
                    label + " broken in the middle");
                expectLookAgrees("\u65E5" + run + repeated("x", 50) + bad,
                                 label + " after an ideograph, ASCII and the bad bytes");
            }
            expectLookAgrees("a" + run, std::to_string(count) + " marks alone");
        }
    }
}

// Random text of letters, kana, ideographs, Hangul, runs of marks short and long, and ill-formed
// bytes anywhere, or cut short at any byte, is told well-formed in every form exactly where the
// full check tells it so.
TEST(NormalizationLookTest, TellsGeneratedTextWellFormedAsTheFullCheckDoes) {
    const std::vector<std::string> pieces = {"a",  " ",  "\u00E9", "\u0301", "\u0316",
                                             "日", "か", "\uFF76", "\uFF9E", "가",
                                             "Ω",  "𝄞",  "\u1100", "\u1161", "\u00A0"};
    std::mt19937 random(118);
    const auto below = [&random](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    int illFormedTexts = 0;
    for (int round = 0; round < 6000; ++round) {
        std::string text;
        const std::size_t count = below(40);
        for (std::size_t index = 0; index < count; ++index) {
            // One piece in eight a run of marks, which may pass the bound of thirty.
            text += below(8) == 0 ? repeated(marks[below(marks.size())], below(70))
                                  : pieces[below(pieces.size())];
        }
        switch (below(4)) {
            case 0:
                break;
            case 1:
                text.insert(below(text.size() + 1), illFormed[below(illFormed.size())]);
                break;
            case 2:
                text.resize(below(text.size() + 1));
                break;
            default:
                text += illFormed[below(illFormed.size())];
        }
        illFormedTexts += isWellFormedUTF8(text) ? 0 : 1;
        expectLookAgrees(text, "round " + std::to_string(round));
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_GT(illFormedTexts, 2000);
}

}  // namespace normalization_look_tests
