// Cutting long phoneme strings into chunks a synthesis model accepts, by scalars and by
// characters.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Sonavex/TTS/Shared/PhonemeChunker.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

namespace chunker = sonavex::PhonemeChunker;

// Cuts with the default marks, so the cases below vary only the text, the limit and the unit:
// scalars when the flag is true, characters when it is false.
std::vector<std::string> chunk(const std::string& text, std::ptrdiff_t maxLength,
                               bool countsUnicodeScalars) {
    return chunker::chunk(text, maxLength, chunker::defaultBoundaryPunctuation(),
                          countsUnicodeScalars);
}

}  // namespace

TEST(PhonemeChunkerTest, CutsAfterTheLastBoundaryInEachWindowInBothUnits) {
    struct Case {
        const char* name;
        std::string text;
        std::ptrdiff_t maxLength;
        std::vector<std::string> chunks;
    };
    // In "abc, defgh ijklmn" at 10 the first window is "abc, defgh". The space after it is not
    // looked at, so the last boundary is the one after the comma, and the first chunk is "abc,"
    // although ten characters would have fitted. The next window, "defgh ijkl", is cut at its
    // space and "ijklmn" remains.
    const std::vector<Case> cases = {
        {"short text, trimmed", "  hello  ", 10, {"hello"}},
        {"only spaces", "     ", 10, {}},
        {"empty", "", 3, {}},
        {"only spaces, longer than a chunk", std::string(20, ' '), 4, {}},
        {"a space outside the window", "abc, defgh ijklmn", 10, {"abc,", "defgh", "ijklmn"}},
        {"sentence and comma",
         "Hello world. This is a test, ok",
         12,
         {"Hello world.", "This is a", "test, ok"}},
        {"no boundary: hard cuts", "abcdefghijk", 5, {"abcde", "fghij", "k"}},
        {"a mark first in the window is not used", ",abcdef", 4, {",abc", "def"}},
        {"leading white space costs no room", "   \n abcd efgh", 4, {"abcd", "efgh"}},
        {"line breaks are white space", "abc\ndef\nghi", 4, {"abc", "def", "ghi"}},
        {"ellipsis is a mark", "ab\u2026cdefg", 4, {"ab\u2026", "cdef", "g"}},
        {"em dash is a mark", "ab\u2014cdefg", 4, {"ab\u2014", "cdef", "g"}},
        {"en dash is not", "ab\u2013cdefg", 4, {"ab\u2013c", "defg"}},
        {"hyphen is not", "ab-cdefg", 4, {"ab-c", "defg"}},
        {"every mark", "a!b?c;d:e", 2, {"a!", "b?", "c;", "d:", "e"}},
        {"maxLength 1", "a b", 1, {"a", "b"}},
        {"white space after a cut is skipped", "ab,    cd", 3, {"ab,", "cd"}},
    };
    // No text in these cases has a character of more than one scalar, so both units must give the
    // same chunks.
    for (const bool scalars : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (scalars ? " (scalars)" : " (characters)"));
            EXPECT_THAT(chunk(c.text, c.maxLength, scalars), ElementsAreArray(c.chunks));
        }
    }
}

// The text is three letters but six scalars. A limit of 3 scalars cuts between the second letter
// and its accent, so the second chunk starts with a bare combining mark; counted as characters, a
// letter and its accent stay together.
TEST(PhonemeChunkerTest, ACombiningMarkCountsTwiceAsScalarsAndOnceAsACharacter) {
    const std::string accented = "e\u0301";  // é as a letter and a combining accent

    EXPECT_THAT(chunk(accented + accented + accented, 3, true),
                ElementsAre("e\u0301e", "\u0301e\u0301"));
    EXPECT_THAT(chunk(accented + accented + accented, 3, false),
                ElementsAre(accented + accented + accented));
    EXPECT_THAT(chunk(accented + accented + accented, 2, false),
                ElementsAre(accented + accented, accented));
}

TEST(PhonemeChunkerTest, EmojiAndIllFormedTextNeverBreakIt) {
    // Three emoji held together by two joiners: five scalars, yet one character.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    EXPECT_THAT(chunk(family + " " + family, 1, false), ElementsAre(family, family));
    // Ten scalars at two a chunk make five chunks, cut inside the joined emoji.
    EXPECT_EQ(chunk(family + family, 2, true).size(), 5u);

    // The literal is split because "c" and "d" are hex digits and would otherwise be read into the
    // \xFF escape. The ill-formed byte becomes one U+FFFD, which counts as one unit in the limit
    // of 3.
    EXPECT_THAT(chunk("ab\xFF"
                      "cd",
                      3, true),
                ElementsAre("ab\uFFFD", "cd"));
    EXPECT_THAT(chunk("ab\xFF"
                      "cd",
                      3, false),
                ElementsAre("ab\uFFFD", "cd"));
}

TEST(PhonemeChunkerTest, ACallersOwnMarksReplaceTheDefaults) {
    // With only the slash as a mark, the window "ab/c" is cut after the slash, and "cd.e" is cut
    // hard because the full stop no longer counts. With no marks at all both cuts are hard.
    const chunker::BoundarySet slash{"/"};
    EXPECT_THAT(chunker::chunk("ab/cd.ef", 4, slash, true), ElementsAre("ab/", "cd.e", "f"));
    EXPECT_THAT(chunker::chunk("ab/cd.ef", 4, {}, false), ElementsAre("ab/c", "d.ef"));
}

TEST(PhonemeChunkerTest, NoChunkExceedsTheLimitOrIsEmpty) {
    // The text comes to 571 scalars, so even the limit of 510 forces a cut.
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += (i % 7 == 0) ? ", " : (i % 5 == 0 ? "  \n" : "\u0259\u02C8k");
    }
    for (const bool scalars : {true, false}) {
        for (const std::ptrdiff_t limit : {1, 2, 7, 30, 510}) {
            const auto chunks = chunk(text, limit, scalars);
            for (const auto& piece : chunks) {
                EXPECT_FALSE(piece.empty());
                EXPECT_NE(piece.front(), ' ');
                EXPECT_NE(piece.back(), ' ');
            }
            if (scalars) {
                for (const auto& piece : chunks) {
                    std::size_t count = 0;
                    for (const char byte : piece) {
                        // Counts the bytes that do not continue a UTF-8 sequence, which is one for
                        // each scalar: the two bytes of U+0259 add one.
                        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
                    }
                    EXPECT_LE(count, static_cast<std::size_t>(limit));
                }
            }
        }
    }
}

TEST(PhonemeChunkerTest, ALimitBelowOneIsRefusedWithItsValue) {
    for (const std::ptrdiff_t limit : {0, -3}) {
        try {
            chunk("abc", limit, true);
            // Reached only when the call throws nothing; without it an accepted limit would pass
            // unnoticed.
            ADD_FAILURE() << "accepted " << limit;
        } catch (const std::invalid_argument& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr(std::to_string(limit)));
        }
    }
    // One is the lowest limit accepted, and empty text under it gives no chunks.
    EXPECT_THAT(chunk("", 1, false), IsEmpty());
}
