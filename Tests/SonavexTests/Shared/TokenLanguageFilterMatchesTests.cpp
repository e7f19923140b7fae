/*
 * Checks two predicates on token pieces given as UTF-8 bytes. matches judges the piece as it
 * stands, and isWrittenIn judges it with the word mark U+2581 set aside. The table holds each
 * piece against three scripts, so neutral text, letters of one script and ill-formed bytes show
 * different patterns.
 */
#include <gtest/gtest.h>

#include <string>

#include "Sonavex/Shared/TokenLanguageFilter.h"

using sonavex::Script;
using sonavex::TokenLanguageFilter;

TEST(TokenLanguageFilterMatchesTest, EveryScalarMustBelongToTheScript) {
    struct Case {
        std::string piece;
        bool latin;
        bool cyrillic;
        bool greek;
    };
    // The word mark literal is split because a hex escape would swallow the letter a as a further
    // digit. The NUL row passes its length of 3, since a string built from the bare literal would
    // end at the NUL and hold just "a".
    const Case cases[] = {
        {"", true, true, true},
        {"caf\xC3\xA9", true, false, false},               // café
        {"\xD0\xBC\xD0\xB8\xD1\x80", false, true, false},  // мир
        {"\xCE\xBA\xCE\xB1", false, false, true},          // κα
        {"12, ", true, true, true},                        // shared punctuation and digits
        {"\xE2\x96\x81"
         "a",
         false, false, false},                          // the word mark is no letter
        {"a\tb", false, false, false},                  // control characters neither
        {"\xE1\xBA\xBF", true, false, false},           // U+1EBF, Latin Extended Additional
        {"a\xFF", false, false, false},                 // ill-formed
        {"\xC0\xAF", false, false, false},              // overlong "/"
        {"\xED\xA0\x80", false, false, false},          // a surrogate
        {"\xD0", false, false, false},                  // cut short
        {std::string("a\0b", 3), false, false, false},  // NUL
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TokenLanguageFilter::matches(c.piece, Script::latin), c.latin) << c.piece;
        EXPECT_EQ(TokenLanguageFilter::matches(c.piece, Script::cyrillic), c.cyrillic) << c.piece;
        EXPECT_EQ(TokenLanguageFilter::matches(c.piece, Script::greek), c.greek) << c.piece;
    }
}

TEST(TokenLanguageFilterMatchesTest, APieceIsWrittenInAScriptWithItsWordMarksLeftAside) {
    const std::string mark = "\xE2\x96\x81";
    EXPECT_TRUE(
        TokenLanguageFilter::isWrittenIn(mark + "\xD0\xBC\xD0\xB8\xD1\x80", Script::cyrillic));
    EXPECT_TRUE(TokenLanguageFilter::isWrittenIn("a" + mark + mark + "b" + mark, Script::latin));
    // With the mark set aside nothing is left, and an empty piece passes, as in the first row of
    // the table above.
    EXPECT_TRUE(TokenLanguageFilter::isWrittenIn(mark, Script::greek));
    EXPECT_FALSE(TokenLanguageFilter::isWrittenIn(mark + "caf\xC3\xA9", Script::cyrillic));
    // Setting the mark aside does not excuse the rest: \xFF still makes the piece ill-formed.
    EXPECT_FALSE(TokenLanguageFilter::isWrittenIn(mark + "a\xFF", Script::latin));
    // A mark cut short is ill-formed text, not a mark.
    EXPECT_FALSE(
        TokenLanguageFilter::isWrittenIn("\xE2\x96"
                                         "a",
                                         Script::latin));
}
