// The word rules of the window seam: which pieces begin and end words, what a word's core
// is, and how many tokens on either side of a seam go.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/WindowSeamReconciliation.h"
#include "TestSupport/WordMark.h"

using namespace sonavex::WindowSeamReconciliation;
using ::testing::ElementsAre;

namespace {

using testsupport::wordMark;
const std::string curlyApostrophe = "\xE2\x80\x99";

using Pieces = std::vector<std::string>;

// A seam whose tokens are numbered by piece, so that equal pieces are equal tokens.
struct Seam {
    Pieces previous;
    std::vector<int> previousFrames;
    int trailingWordStart = 1;
    Pieces current;
    std::vector<int> currentFrames;
    Pieces suppressed{};
    std::vector<int> suppressedFrames{};
};

std::vector<int> tokenIds(const Pieces& pieces) {
    static std::vector<std::string> known;
    std::vector<int> ids;
    for (const auto& piece : pieces) {
        auto found = std::find(known.begin(), known.end(), piece);
        if (found == known.end()) {
            known.push_back(piece);
            found = known.end() - 1;
        }
        ids.push_back(static_cast<int>(found - known.begin()));
    }
    return ids;
}

SeamResult reconcile(const Seam& seam) {
    const auto previousTokens = tokenIds(seam.previous);
    const auto currentTokens = tokenIds(seam.current);
    return reconcileFinalWindowSeam({
        .previousTokens = previousTokens,
        .previousTimestamps = seam.previousFrames,
        .trailingWordStart = seam.trailingWordStart,
        .currentTokens = currentTokens,
        .currentTimestamps = seam.currentFrames,
        .currentPieces = seam.current,
        .previousPieces = seam.previous,
        .suppressedPieces = seam.suppressed,
        .suppressedTimestamps = seam.suppressedFrames,
        .jitterFrames = 5,
        .frameTolerance = 10,
    });
}

}  // namespace

TEST(WindowSeamWordsTest, FindsTheTrailingWordStart) {
    const std::vector<std::pair<Pieces, std::optional<int>>> cases = {
        {{wordMark + "the", wordMark + "cat"}, 1},
        {{wordMark + "the", wordMark + "cat", "s", "."}, 1},
        {{wordMark + "a", " b", "c"}, 1},
        // A word-start punctuation piece counts too.
        {{wordMark + "go", wordMark + "."}, 1},
        {{wordMark + "the"}, std::nullopt},
        {{"the", "cat"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [pieces, expected] : cases) {
        EXPECT_EQ(trailingWordStartIndex(pieces), expected) << ::testing::PrintToString(pieces);
    }
}

TEST(WindowSeamWordsTest, TellsPunctuationPiecesAndWordStarts) {
    const std::vector<std::pair<std::string, bool>> punctuation = {
        {wordMark + ",", true},  {",", true},        {wordMark + "'", true},
        {" ...", true},          {"\xC2\xBF", true}, {"-\t", true},
        {wordMark, false},       {"", false},        {wordMark + "a", false},
        {wordMark + "+", false}, {"a.", false},      {wordMark + wordMark + ",", false},
        {"\xE3\x80\x82", true},
    };
    for (const auto& [piece, expected] : punctuation) {
        EXPECT_EQ(isPunctuationPiece(piece), expected) << piece;
    }

    struct Start {
        Pieces pieces;
        int index;
        bool startsWord;
    };
    const Start starts[] = {
        {{wordMark + "go"}, 0, true},
        {{" go"}, 0, true},
        {{"go"}, 0, false},
        // A lone mark is a word start whose core is empty.
        {{wordMark}, 0, true},
        {{wordMark + ",", "a"}, 0, false},
        // A word-start apostrophe or hyphen opens a word only before a continuation piece.
        {{wordMark + "'", "s"}, 0, true},
        {{wordMark + curlyApostrophe, "s"}, 0, true},
        {{wordMark + "-", "ish"}, 0, true},
        {{wordMark + "'", wordMark + "s"}, 0, false},
        {{wordMark + "'", "."}, 0, false},
        {{wordMark + "'"}, 0, false},
        // A mark with a combining accent on it is another character.
        {{wordMark + "\xCC\x81" + "a"}, 0, false},
        // Outside the pieces nothing begins.
        {{wordMark + "go"}, 1, false},
        {{wordMark + "go"}, -1, false},
    };
    for (const auto& start : starts) {
        EXPECT_EQ(startsWordPiece(start.pieces, start.index), start.startsWord)
            << ::testing::PrintToString(start.pieces) << " at " << start.index;
    }
}

TEST(WindowSeamWordsTest, WordsRunOverContinuationsAndJoiners) {
    struct Extent {
        Pieces pieces;
        int start;
        int end;
    };
    const Extent extents[] = {
        {{wordMark + "don", "'", "t", wordMark + "go"}, 0, 3},
        {{wordMark + "end", ".", wordMark + "next"}, 0, 1},
        {{wordMark + "well", "-", "known"}, 0, 3},
        // A joiner at the end is not part of the word.
        {{wordMark + "rock", "'"}, 0, 1},
        {{wordMark + "rock", "'", wordMark + "n"}, 0, 1},
        {{wordMark + "a", "", "b", wordMark + "c"}, 0, 3},
        {{wordMark + "a", wordMark + "b"}, 1, 2},
        {{wordMark + "a"}, 3, 1},
    };
    for (const auto& extent : extents) {
        EXPECT_EQ(wordExtent(extent.pieces, extent.start), extent.end)
            << ::testing::PrintToString(extent.pieces);
    }

    EXPECT_THAT(firstWordPieces(Pieces{"ment", ",", wordMark + "Don", "'", "t", wordMark + "x"}),
                ElementsAre(wordMark + "Don", "'", "t"));
    EXPECT_TRUE(firstWordPieces(Pieces{"a", ",", "b"}).empty());
    EXPECT_TRUE(firstWordPieces(Pieces{}).empty());
}

TEST(WindowSeamWordsTest, TheCoreIsTheLowercasedWordWithoutSurroundingMarks) {
    const std::vector<std::pair<Pieces, std::string>> cores = {
        {{wordMark + "Don", curlyApostrophe, "t", "."}, "don't"},
        {{wordMark, "."}, ""},
        {{wordMark + "\xC3\x89t\xC3\xA9", "!"}, "\xC3\xA9t\xC3\xA9"},
        {{wordMark + "\"", "Well", "-", "known", "\"", ","}, "well-known"},
        {{" New", wordMark + "York"}, "new york"},
        {{wordMark + "4G"}, "4g"},
        {{}, ""},
    };
    for (const auto& [pieces, core] : cores) {
        EXPECT_EQ(wordCore(pieces), core) << ::testing::PrintToString(pieces);
    }
}

TEST(WindowSeamWordsTest, WordsStopAtTheShortestOfPiecesFramesAndLimit) {
    const Pieces pieces = {wordMark + "I", wordMark + "can", "'", "t", ",", wordMark + "go"};
    const std::vector<int> frames = {1, 2, 3, 4, 5, 6};

    EXPECT_THAT(words(pieces, frames, 6),
                ElementsAre(WordRecord{"i", 1}, WordRecord{"can't", 2}, WordRecord{"go", 6}));
    // A word that crosses the limit is cut at it.
    EXPECT_THAT(words(pieces, frames, 3), ElementsAre(WordRecord{"i", 1}, WordRecord{"can", 2}));
    EXPECT_THAT(words(pieces, std::vector<int>{1, 2}, 6),
                ElementsAre(WordRecord{"i", 1}, WordRecord{"can", 2}));
    EXPECT_TRUE(words(pieces, frames, 0).empty());
    EXPECT_TRUE(words(pieces, frames, -2).empty());
    // Words with an empty core are kept; pieces before the first word start are skipped.
    EXPECT_THAT(words(Pieces{"x", wordMark, wordMark + "y"}, std::vector<int>{1, 2, 3}, 3),
                ElementsAre(WordRecord{"", 2}, WordRecord{"y", 3}));
}

TEST(WindowSeamTest, InputsThatDoNotFitDropNothing) {
    const Seam fitting = {
        .previous = {wordMark + "a", wordMark + "world"},
        .previousFrames = {10, 20},
        .trailingWordStart = 1,
        .current = {wordMark + "world", wordMark + "b"},
        .currentFrames = {21, 40},
    };
    ASSERT_EQ(reconcile(fitting), (SeamResult{0, 1}));

    std::vector<Seam> broken(7, fitting);
    broken[0].trailingWordStart = 0;
    broken[1].trailingWordStart = 2;
    broken[2].trailingWordStart = -1;
    broken[3].previousFrames = {10};
    broken[4].currentFrames = {21};
    broken[5].current = {};
    broken[5].currentFrames = {};
    broken[6].current = {wordMark + "world"};
    for (std::size_t i = 0; i < broken.size(); ++i) {
        EXPECT_EQ(reconcile(broken[i]), (SeamResult{0, 0})) << "case " << i;
    }

    // Previous pieces of another count than the tokens.
    const auto previousTokens = tokenIds(fitting.previous);
    const auto currentTokens = tokenIds(fitting.current);
    const Pieces shortPieces = {wordMark + "a"};
    EXPECT_EQ(reconcileFinalWindowSeam({
                  .previousTokens = previousTokens,
                  .previousTimestamps = fitting.previousFrames,
                  .trailingWordStart = 1,
                  .currentTokens = currentTokens,
                  .currentTimestamps = fitting.currentFrames,
                  .currentPieces = fitting.current,
                  .previousPieces = shortPieces,
                  .jitterFrames = 5,
                  .frameTolerance = 10,
              }),
              (SeamResult{0, 0}));
}

TEST(WindowSeamTest, ALongerVersionOfTheTrailingWordReplacesIt) {
    const Pieces previous = {wordMark + "hello", wordMark + "trans", "cri"};
    const std::vector<int> previousFrames = {10, 20, 24};

    EXPECT_EQ(reconcile({previous,
                         previousFrames,
                         1,
                         {wordMark + "trans", "cription", wordMark + "is"},
                         {21, 25, 33}}),
              (SeamResult{2, 0}));
    // The new window's first word starts after the earlier end frame plus the jitter: the
    // leading fragment goes and the trailing word stays.
    EXPECT_EQ(reconcile({previous, previousFrames, 1, {"scription", wordMark + "is"}, {26, 33}}),
              (SeamResult{0, 1}));
    // A new output no later than the earlier end frame plus the jitter never replaces.
    EXPECT_EQ(reconcile({previous, previousFrames, 1, {wordMark + "trans", "cription"}, {21, 29}}),
              (SeamResult{0, 0}));
    EXPECT_EQ(reconcile({previous,
                         previousFrames,
                         1,
                         {wordMark + "trans", "cription", wordMark + "is"},
                         {21, 25, 30}}),
              (SeamResult{2, 0}));
}

TEST(WindowSeamTest, AnotherWordReplacesTheTrailingWordOnlyWhenItPlainlyStandsForIt) {
    const Pieces previous = {wordMark + "we", wordMark + "sea"};
    const std::vector<int> previousFrames = {10, 20};
    // No fragment before it: "see" replaces "sea".
    EXPECT_EQ(
        reconcile({previous, previousFrames, 1, {wordMark + "see", wordMark + "it"}, {21, 30}}),
        (SeamResult{1, 0}));
    // After a fragment, a different word replaces it only when the new output begins before
    // the trailing word did.
    EXPECT_EQ(
        reconcile(
            {previous, previousFrames, 1, {"a", wordMark + "see", wordMark + "it"}, {19, 21, 30}}),
        (SeamResult{1, 1}));
    EXPECT_EQ(
        reconcile(
            {previous, previousFrames, 1, {"a", wordMark + "see", wordMark + "it"}, {20, 21, 30}}),
        (SeamResult{0, 1}));
}

TEST(WindowSeamTest, ARepeatedTrailingWordGoesWithTheMarkAfterIt) {
    EXPECT_EQ(reconcile({{wordMark + "hello", wordMark + "world", "."},
                         {10, 20, 23},
                         1,
                         {wordMark + "world", ".", wordMark + "next"},
                         {21, 24, 30}}),
              (SeamResult{0, 2}));
    // Without a closing mark on the earlier side the new mark stays.
    EXPECT_EQ(reconcile({{wordMark + "hello", wordMark + "world"},
                         {10, 20},
                         1,
                         {wordMark + "world", ".", wordMark + "next"},
                         {21, 30, 40}}),
              (SeamResult{0, 1}));
    // Eleven frames away it is a new word.
    EXPECT_EQ(reconcile({{wordMark + "a", wordMark + "world"},
                         {10, 20},
                         1,
                         {wordMark + "world", wordMark + "b"},
                         {31, 40}}),
              (SeamResult{0, 0}));
}

TEST(WindowSeamTest, SuppressedTokensConfirmTheTrailingWord) {
    Seam seam = {
        .previous = {wordMark + "a", wordMark + "world"},
        .previousFrames = {10, 20},
        .trailingWordStart = 1,
        .current = {wordMark + "world", wordMark + "b"},
        .currentFrames = {27, 40},
    };
    EXPECT_EQ(reconcile(seam), (SeamResult{0, 1}));

    seam.suppressed = {wordMark + "a", wordMark + "World"};
    seam.suppressedFrames = {8, 14};
    EXPECT_EQ(reconcile(seam), (SeamResult{0, 0}));

    // Too far from the trailing word, or counts that differ, confirm nothing.
    seam.suppressedFrames = {8, 9};
    EXPECT_EQ(reconcile(seam), (SeamResult{0, 1}));
    seam.suppressedFrames = {14};
    EXPECT_EQ(reconcile(seam), (SeamResult{0, 1}));
}

TEST(WindowSeamTest, RepeatsOfEarlierWordsArePassedOver) {
    // The window decodes "the big" again at about the same frames before the trailing word.
    const Pieces previous = {wordMark + "so", wordMark + "the", wordMark + "big", wordMark + "dog"};
    const std::vector<int> previousFrames = {2, 10, 15, 20};
    EXPECT_EQ(reconcile({previous,
                         previousFrames,
                         3,
                         {wordMark + "the", wordMark + "big", wordMark + "dog", wordMark + "ran"},
                         {11, 16, 21, 40}}),
              (SeamResult{0, 3}));
    // Too far from its earlier copy, a word is new.
    EXPECT_EQ(
        reconcile({previous,
                   previousFrames,
                   3,
                   {"x", wordMark + "the", wordMark + "big", wordMark + "dog", wordMark + "ran"},
                   {21, 22, 27, 31, 40}}),
        (SeamResult{0, 1}));
    // A leading fragment and punctuation before the trailing word go as well.
    EXPECT_EQ(reconcile({previous,
                         previousFrames,
                         3,
                         {"ly", ",", wordMark + "big", wordMark + "dog", wordMark + "ran"},
                         {12, 13, 15, 21, 40}}),
              (SeamResult{0, 4}));
}

TEST(WindowSeamTest, TheFinalScanDropsTokensTheKeptOutputHoldsAtTheSameFrames) {
    // After the repeated trailing word, a mark that the earlier output holds within the
    // tolerance is passed over; the first new unit ends the scan.
    const Pieces previous = {wordMark + "we", wordMark + "go", "!", wordMark + "now"};
    const Pieces current = {wordMark + "now", "!", wordMark + "home"};
    EXPECT_EQ(reconcile({previous, {5, 10, 12, 20}, 3, current, {21, 22, 30}}), (SeamResult{0, 2}));
    EXPECT_EQ(reconcile({previous, {5, 10, 11, 20}, 3, current, {21, 22, 30}}), (SeamResult{0, 1}));
}
