/*
 * Feeds UTF-8 texts to trimmingWhitespaceAndNewlines and compares each result with the expected
 * text, naming the row when one fails.
 */
#include "Sonavex/Shared/TextTrimming.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextTrimmingTest, TrimsWhiteSpaceAndLineBreaksAtEitherEndOnly) {
    struct Case {
        const char* name;
        std::string text;
        std::string trimmed;
    };
    // The last two rows combine repair with trimming: \xFF becomes U+FFFD, which is no space and
    // so shields the blanks inside it, while the two bytes of a cut three-byte sequence become a
    // single U+FFFD. The \x1C literal is split because a hex escape would take the following a as
    // another digit.
    const Case cases[] = {
        {"empty", "", ""},
        {"only spaces", "  ", ""},
        {"ASCII", " a ", "a"},
        {"separators and next line", "\u00A0\u2028a b\u3000\u0085", "a b"},
        {"controls from tab to carriage return", "\t\n\ra\r\n", "a"},
        {"paragraph separators", "\u2029x\u2029", "x"},
        {"inner text kept as it is", "\u00E9 \u00E9", "\u00E9 \u00E9"},
        {"format characters stay", "a\u200B", "a\u200B"},
        {"the Mongolian vowel separator is no space", "\u180Ea\u180E", "\u180Ea\u180E"},
        {"information separators stay",
         "\x1C"
         "a\x1F",
         "\x1C"
         "a\x1F"},
        {"ill-formed bytes repaired", "\xFF a \xFF", "\uFFFD a \uFFFD"},
        {"a truncated sequence repaired", " \xE4\xB8 ", "\uFFFD"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(sonavex::trimmingWhitespaceAndNewlines(testCase.text), testCase.trimmed);
    }
}

}  // namespace
