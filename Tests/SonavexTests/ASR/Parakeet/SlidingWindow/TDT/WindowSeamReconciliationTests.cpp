// The word rules of the window seam: which pieces begin and end words, what a word's core
// is, and how many tokens on either side of a seam go.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/WindowSeamReconciliation.h"

using namespace sonavex::WindowSeamReconciliation;
using ::testing::ElementsAre;

namespace {

const std::string mark = "\xE2\x96\x81";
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
        {{mark + "the", mark + "cat"}, 1},
        {{mark + "the", mark + "cat", "s", "."}, 1},
        {{mark + "a", " b", "c"}, 1},
        // A word-start punctuation piece counts too.
        {{mark + "go", mark + "."}, 1},
        {{mark + "the"}, std::nullopt},
        {{"the", "cat"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [pieces, expected] : cases) {
        EXPECT_EQ(trailingWordStartIndex(pieces), expected) << ::testing::PrintToString(pieces);
    }
}

TEST(WindowSeamWordsTest, TellsPunctuationPiecesAndWordStarts) {
    const std::vector<std::pair<std::string, bool>> punctuation = {
        {mark + ",", true},     {",", true},         {mark + "'", true}, {" ...", true},
        {"\xC2\xBF", true},     {"-\t", true},       {mark, false},      {"", false},
        {mark + "a", false},    {mark + "+", false}, {"a.", false},      {mark + mark + ",", false},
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
        {{mark + "go"}, 0, true},
        {{" go"}, 0, true},
        {{"go"}, 0, false},
        // A lone mark is a word start whose core is empty.
        {{mark}, 0, true},
        {{mark + ",", "a"}, 0, false},
        // A word-start apostrophe or hyphen opens a word only before a continuation piece.
        {{mark + "'", "s"}, 0, true},
        {{mark + curlyApostrophe, "s"}, 0, true},
        {{mark + "-", "ish"}, 0, true},
        {{mark + "'", mark + "s"}, 0, false},
        {{mark + "'", "."}, 0, false},
        {{mark + "'"}, 0, false},
        // A mark with a combining accent on it is another character.
        {{mark + "\xCC\x81" + "a"}, 0, false},
        // Outside the pieces nothing begins.
        {{mark + "go"}, 1, false},
        {{mark + "go"}, -1, false},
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
        {{mark + "don", "'", "t", mark + "go"}, 0, 3},
        {{mark + "end", ".", mark + "next"}, 0, 1},
        {{mark + "well", "-", "known"}, 0, 3},
        // A joiner at the end is not part of the word.
        {{mark + "rock", "'"}, 0, 1},
        {{mark + "rock", "'", mark + "n"}, 0, 1},
        {{mark + "a", "", "b", mark + "c"}, 0, 3},
        {{mark + "a", mark + "b"}, 1, 2},
        {{mark + "a"}, 3, 1},
    };
    for (const auto& extent : extents) {
        EXPECT_EQ(wordExtent(extent.pieces, extent.start), extent.end)
            << ::testing::PrintToString(extent.pieces);
    }

    EXPECT_THAT(firstWordPieces(Pieces{"ment", ",", mark + "Don", "'", "t", mark + "x"}),
                ElementsAre(mark + "Don", "'", "t"));
    EXPECT_TRUE(firstWordPieces(Pieces{"a", ",", "b"}).empty());
    EXPECT_TRUE(firstWordPieces(Pieces{}).empty());
}

TEST(WindowSeamWordsTest, TheCoreIsTheLowercasedWordWithoutSurroundingMarks) {
    const std::vector<std::pair<Pieces, std::string>> cores = {
        {{mark + "Don", curlyApostrophe, "t", "."}, "don't"},
        {{mark, "."}, ""},
        {{mark + "\xC3\x89t\xC3\xA9", "!"}, "\xC3\xA9t\xC3\xA9"},
        {{mark + "\"", "Well", "-", "known", "\"", ","}, "well-known"},
        {{" New", mark + "York"}, "new york"},
        {{mark + "4G"}, "4g"},
        {{}, ""},
    };
    for (const auto& [pieces, core] : cores) {
        EXPECT_EQ(wordCore(pieces), core) << ::testing::PrintToString(pieces);
    }
}

TEST(WindowSeamWordsTest, WordsStopAtTheShortestOfPiecesFramesAndLimit) {
    const Pieces pieces = {mark + "I", mark + "can", "'", "t", ",", mark + "go"};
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
    EXPECT_THAT(words(Pieces{"x", mark, mark + "y"}, std::vector<int>{1, 2, 3}, 3),
                ElementsAre(WordRecord{"", 2}, WordRecord{"y", 3}));
}

TEST(WindowSeamTest, InputsThatDoNotFitDropNothing) {
    const Seam fitting = {
        .previous = {mark + "a", mark + "world"},
        .previousFrames = {10, 20},
        .trailingWordStart = 1,
        .current = {mark + "world", mark + "b"},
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
    broken[6].current = {mark + "world"};
    for (std::size_t i = 0; i < broken.size(); ++i) {
        EXPECT_EQ(reconcile(broken[i]), (SeamResult{0, 0})) << "case " << i;
    }

    // Previous pieces of another count than the tokens.
    const auto previousTokens = tokenIds(fitting.previous);
    const auto currentTokens = tokenIds(fitting.current);
    const Pieces shortPieces = {mark + "a"};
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
    const Pieces previous = {mark + "hello", mark + "trans", "cri"};
    const std::vector<int> previousFrames = {10, 20, 24};

    EXPECT_EQ(
        reconcile(
            {previous, previousFrames, 1, {mark + "trans", "cription", mark + "is"}, {21, 25, 33}}),
        (SeamResult{2, 0}));
    // The new window's first word starts after the earlier end frame plus the jitter: the
    // leading fragment goes and the trailing word stays.
    EXPECT_EQ(reconcile({previous, previousFrames, 1, {"scription", mark + "is"}, {26, 33}}),
              (SeamResult{0, 1}));
    // A new output no later than the earlier end frame plus the jitter never replaces.
    EXPECT_EQ(reconcile({previous, previousFrames, 1, {mark + "trans", "cription"}, {21, 29}}),
              (SeamResult{0, 0}));
    EXPECT_EQ(
        reconcile(
            {previous, previousFrames, 1, {mark + "trans", "cription", mark + "is"}, {21, 25, 30}}),
        (SeamResult{2, 0}));
}

TEST(WindowSeamTest, AnotherWordReplacesTheTrailingWordOnlyWhenItPlainlyStandsForIt) {
    const Pieces previous = {mark + "we", mark + "sea"};
    const std::vector<int> previousFrames = {10, 20};
    // No fragment before it: "see" replaces "sea".
    EXPECT_EQ(reconcile({previous, previousFrames, 1, {mark + "see", mark + "it"}, {21, 30}}),
              (SeamResult{1, 0}));
    // After a fragment, a different word replaces it only when the new output begins before
    // the trailing word did.
    EXPECT_EQ(
        reconcile({previous, previousFrames, 1, {"a", mark + "see", mark + "it"}, {19, 21, 30}}),
        (SeamResult{1, 1}));
    EXPECT_EQ(
        reconcile({previous, previousFrames, 1, {"a", mark + "see", mark + "it"}, {20, 21, 30}}),
        (SeamResult{0, 1}));
}

TEST(WindowSeamTest, ARepeatedTrailingWordGoesWithTheMarkAfterIt) {
    EXPECT_EQ(reconcile({{mark + "hello", mark + "world", "."},
                         {10, 20, 23},
                         1,
                         {mark + "world", ".", mark + "next"},
                         {21, 24, 30}}),
              (SeamResult{0, 2}));
    // Without a closing mark on the earlier side the new mark stays.
    EXPECT_EQ(reconcile({{mark + "hello", mark + "world"},
                         {10, 20},
                         1,
                         {mark + "world", ".", mark + "next"},
                         {21, 30, 40}}),
              (SeamResult{0, 1}));
    // Eleven frames away it is a new word.
    EXPECT_EQ(
        reconcile(
            {{mark + "a", mark + "world"}, {10, 20}, 1, {mark + "world", mark + "b"}, {31, 40}}),
        (SeamResult{0, 0}));
}

TEST(WindowSeamTest, SuppressedTokensConfirmTheTrailingWord) {
    Seam seam = {
        .previous = {mark + "a", mark + "world"},
        .previousFrames = {10, 20},
        .trailingWordStart = 1,
        .current = {mark + "world", mark + "b"},
        .currentFrames = {27, 40},
    };
    EXPECT_EQ(reconcile(seam), (SeamResult{0, 1}));

    seam.suppressed = {mark + "a", mark + "World"};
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
    const Pieces previous = {mark + "so", mark + "the", mark + "big", mark + "dog"};
    const std::vector<int> previousFrames = {2, 10, 15, 20};
    EXPECT_EQ(reconcile({previous,
                         previousFrames,
                         3,
                         {mark + "the", mark + "big", mark + "dog", mark + "ran"},
                         {11, 16, 21, 40}}),
              (SeamResult{0, 3}));
    // Too far from its earlier copy, a word is new.
    EXPECT_EQ(reconcile({previous,
                         previousFrames,
                         3,
                         {"x", mark + "the", mark + "big", mark + "dog", mark + "ran"},
                         {21, 22, 27, 31, 40}}),
              (SeamResult{0, 1}));
    // A leading fragment and punctuation before the trailing word go as well.
    EXPECT_EQ(reconcile({previous,
                         previousFrames,
                         3,
                         {"ly", ",", mark + "big", mark + "dog", mark + "ran"},
                         {12, 13, 15, 21, 40}}),
              (SeamResult{0, 4}));
}

TEST(WindowSeamTest, TheFinalScanDropsTokensTheKeptOutputHoldsAtTheSameFrames) {
    // After the repeated trailing word, a mark that the earlier output holds within the
    // tolerance is passed over; the first new unit ends the scan.
    const Pieces previous = {mark + "we", mark + "go", "!", mark + "now"};
    const Pieces current = {mark + "now", "!", mark + "home"};
    EXPECT_EQ(reconcile({previous, {5, 10, 12, 20}, 3, current, {21, 22, 30}}), (SeamResult{0, 2}));
    EXPECT_EQ(reconcile({previous, {5, 10, 11, 20}, 3, current, {21, 22, 30}}), (SeamResult{0, 1}));
}
