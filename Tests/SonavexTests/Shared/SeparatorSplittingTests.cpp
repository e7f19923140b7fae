/*
 * Runs a table of texts through the splitter and checks that the non-empty pieces come back in
 * order, cut only at the given separator.
 */
#include "Sonavex/Shared/SeparatorSplitting.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

TEST(SeparatorSplittingTest, DropsEmptyPiecesAndKeepsTheRestInOrder) {
    struct Case {
        const char* name;
        std::string_view text;
        char separator;
        std::vector<std::string_view> pieces;
    };
    // The multi-byte row holds because every byte of a multi-byte UTF-8 letter is 0x80 or above,
    // so an ASCII separator cannot match inside one.
    const Case cases[] = {
        {"empty text", "", ' ', {}},
        {"separators only", "   ", ' ', {}},
        {"one piece", "word", ' ', {"word"}},
        {"runs and ends", "  a  b c ", ' ', {"a", "b", "c"}},
        {"another separator", "-well--known-", '-', {"well", "known"}},
        {"other separators stay in pieces", "a-b c", ' ', {"a-b", "c"}},
        {"multi-byte pieces", "caf\xC3\xA9 \xE2\x96\x81x", ' ', {"caf\xC3\xA9", "\xE2\x96\x81x"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(sonavex::separatedPieces(testCase.text, testCase.separator), testCase.pieces);
    }
}

}  // namespace
