/*
 * Builds short lists of timed token pieces by hand and checks how they are grouped into words.
 * Each test passes its pieces to buildWordTimings and compares the whole result, so an extra,
 * missing or reordered word fails as surely as a wrong text, start or end.
 */
#include "Sonavex/ASR/Parakeet/WordTimings.h"

#include <gtest/gtest.h>

#include <vector>

using sonavex::buildWordTimings;
using sonavex::TokenTiming;
using sonavex::WordTiming;

namespace {

TokenTiming piece(const char* text, double start, double end) {
    return {.token = text, .tokenId = 0, .startTime = start, .endTime = end, .confidence = 1};
}

}  // namespace

TEST(WordTimingsTest, WordStartsOpenWordsAndOtherPiecesExtendThem) {
    const std::vector<TokenTiming> tokens = {piece(" the", 0.0, 0.4), piece(" cat", 0.5, 0.7),
                                             piece("s", 0.7, 0.9)};
    EXPECT_EQ(buildWordTimings(tokens),
              (std::vector<WordTiming>{{"the", 0.0, 0.4}, {"cats", 0.5, 0.9}}));
}

// The placeholder and empty pieces neither close a word nor stretch it: "hel" and "lo" still join
// across "<blank>", and "hello" ends at 0.3, the end of "lo", not at 0.5 where "<pad>" ends.
TEST(WordTimingsTest, BothWordStartMarksCountAndPlaceholdersAreIgnored) {
    const std::vector<TokenTiming> tokens = {
        piece("\xE2\x96\x81hel", 0.0, 0.1),
        piece("<blank>", 0.1, 0.2),
        piece("lo", 0.2, 0.3),
        piece("", 0.3, 0.4),
        piece("<pad>", 0.4, 0.5),
        piece(" world", 0.6, 0.8),
    };
    EXPECT_EQ(buildWordTimings(tokens),
              (std::vector<WordTiming>{{"hello", 0.0, 0.3}, {"world", 0.6, 0.8}}));
}

TEST(WordTimingsTest, ALeadingPlainPieceStartsAWordAndALoneMarkOpensAnEmptyOne) {
    const std::vector<TokenTiming> tokens = {piece("it", 0.0, 0.1), piece("\xE2\x96\x81", 0.2, 0.3),
                                             piece("s", 0.4, 0.5), piece("o", 0.5, 0.6)};
    // The lone mark's empty word is dropped; "s" then starts a word at its own start.
    EXPECT_EQ(buildWordTimings(tokens),
              (std::vector<WordTiming>{{"it", 0.0, 0.1}, {"so", 0.4, 0.6}}));
}

// The piece of two spaces opens a word that trims to nothing, so it leaves no entry. The newline
// after "b" is kept as part of the word.
TEST(WordTimingsTest, WordsAreTrimmedOfSpacesAndTabsOnly) {
    const std::vector<TokenTiming> tokens = {piece(" a\t", 0.0, 0.1), piece("  ", 0.1, 0.2),
                                             piece(" b\n", 0.2, 0.3)};
    EXPECT_EQ(buildWordTimings(tokens),
              (std::vector<WordTiming>{{"a", 0.0, 0.1}, {"b\n", 0.2, 0.3}}));
}

TEST(WordTimingsTest, NothingToGroupGivesNoWords) {
    EXPECT_TRUE(buildWordTimings({}).empty());
    const std::vector<TokenTiming> blanks = {piece("<blank>", 0, 1), piece("<blank>", 1, 2)};
    EXPECT_TRUE(buildWordTimings(blanks).empty());
}
