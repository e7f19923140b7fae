// Removal of the tokens a continued window repeats from the output before it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/TokenDuplicateRemoval.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Frames = std::optional<std::vector<int>>;

namespace {

const std::unordered_set<int> fullStops = {7883};

struct Removal {
    std::vector<int> previous;
    std::vector<int> current;
    Frames previousFrames;
    Frames currentFrames;
    std::vector<int> deduped;
    int removedCount;
};

std::optional<std::span<const int>> spanOf(const Frames& frames) {
    if (!frames) {
        return std::nullopt;
    }
    return std::span<const int>(*frames);
}

// The search of the recognizer's default configuration.
const int defaultSearch = sonavex::ASRConfig().tdtConfig.boundarySearchFrames;

sonavex::DuplicateRemoval remove(const Removal& removal,
                                 const std::unordered_set<int>* punctuation = &fullStops,
                                 int boundarySearchFrames = defaultSearch) {
    const sonavex::AppLogger logger("ASR");
    return sonavex::removeDuplicateTokenSequence(
        removal.previous, removal.current, 12, spanOf(removal.previousFrames),
        spanOf(removal.currentFrames), 10, punctuation, boundarySearchFrames, logger);
}

}  // namespace

TEST(TokenDuplicateRemovalTest, RemovesTheRepeatedHeadOfTheNewTokens) {
    const Removal cases[] = {
        // A run at the very seam.
        {{5, 6, 7, 8}, {7, 8, 9}, std::vector{10, 11, 12, 13}, std::vector{12, 13, 14}, {9}, 2},
        // A run one token in: the token before it goes too.
        {{5, 6, 7, 8},
         {3, 7, 8, 9},
         std::vector{10, 11, 12, 13},
         std::vector{11, 12, 13, 14},
         {9},
         3},
        // A single repeated token is no repeat.
        {{5, 6, 7}, {7, 9}, std::vector{10, 11, 12}, std::vector{12, 13}, {7, 9}, 0},
        // Frames 11 apart do not match; 10 apart do.
        {{5, 6, 7, 8},
         {7, 8, 9},
         std::vector{10, 11, 12, 13},
         std::vector{23, 24, 25},
         {7, 8, 9},
         0},
        {{5, 6, 7, 8}, {7, 8, 9}, std::vector{10, 11, 12, 13}, std::vector{22, 23, 24}, {9}, 2},
        // Without frames on either side, ids alone decide.
        {{5, 6, 7, 8}, {7, 8, 9}, std::nullopt, std::vector{90, 91, 92}, {9}, 2},
        {{5, 6, 7, 8}, {7, 8, 9}, std::vector{10, 11, 12, 13}, std::nullopt, {9}, 2},
        // Frames of another count than the ids are no frames.
        {{5, 6, 7, 8}, {7, 8, 9}, std::vector{10}, std::vector{90, 91, 92}, {9}, 2},
        {{1, 2}, {3, 4}, std::nullopt, std::nullopt, {3, 4}, 0},
        {{}, {3, 4}, std::nullopt, std::nullopt, {3, 4}, 0},
        {{1, 2}, {}, std::nullopt, std::nullopt, {}, 0},
    };
    for (const auto& removal : cases) {
        SCOPED_TRACE(::testing::PrintToString(removal.previous) + " / " +
                     ::testing::PrintToString(removal.current));
        const auto result = remove(removal);
        EXPECT_THAT(result.deduped, ElementsAreArray(removal.deduped));
        EXPECT_EQ(result.removedCount, removal.removedCount);
    }
}

TEST(TokenDuplicateRemovalTest, ASentenceMarkRepeatedAcrossTheSeamIsOneMark) {
    // Removed before any other matching, even when nothing else repeats.
    auto result = remove({{5, 7883}, {7883, 9}, std::nullopt, std::nullopt, {}, 0});
    EXPECT_THAT(result.deduped, ElementsAre(9));
    EXPECT_EQ(result.removedCount, 1);

    // The rest is then matched with the mark's frame gone too: [6, 7] at frames 3 and 4.
    result = remove({{5, 7883, 6, 7, 7883},
                     {7883, 6, 7, 9},
                     std::vector{1, 2, 3, 4, 5},
                     std::vector{5, 3, 4, 6},
                     {},
                     0});
    EXPECT_THAT(result.deduped, ElementsAre(9));
    EXPECT_EQ(result.removedCount, 3);

    // Not a listed mark, or no list: an ordinary single token that stays.
    EXPECT_EQ(remove({{5, 42}, {42, 9}, std::nullopt, std::nullopt, {}, 0}).removedCount, 0);
    EXPECT_EQ(
        remove({{5, 7883}, {7883, 9}, std::nullopt, std::nullopt, {}, 0}, nullptr).removedCount, 0);
}

TEST(TokenDuplicateRemovalTest, TheBoundedSearchLooksOnlyAsFarAsConfigured) {
    const Removal fourIn = {
        {1, 2, 3, 4}, {9, 9, 9, 9, 3, 4, 5}, std::nullopt, std::nullopt, {5}, 6};
    EXPECT_EQ(remove(fourIn, &fullStops, 5).removedCount, 6);
    EXPECT_EQ(remove(fourIn, &fullStops, 4).removedCount, 0);
    EXPECT_EQ(remove(fourIn, &fullStops, 0).removedCount, 0);
    EXPECT_EQ(remove(fourIn, &fullStops, -1).removedCount, 0);

    // Only the last 15 earlier tokens are searched.
    std::vector<int> earlier = {70, 71};
    for (int id = 100; id < 115; ++id) {
        earlier.push_back(id);
    }
    EXPECT_EQ(remove({earlier, {0, 70, 71, 5}, std::nullopt, std::nullopt, {}, 0}).removedCount, 0);
    EXPECT_EQ(remove({earlier, {0, 100, 101, 5}, std::nullopt, std::nullopt, {}, 0}).removedCount,
              3);
}

TEST(TokenDuplicateRemovalTest, LogsWhatItFound) {
    const platform::log::ScopedLogCapture capture;

    remove({{5, 6, 7, 8}, {7, 8, 9}, std::nullopt, std::nullopt, {}, 0});
    remove({{5, 6, 7, 8}, {3, 7, 8, 9}, std::nullopt, std::nullopt, {}, 0});

    EXPECT_THAT(
        capture.messages("ASR"),
        ElementsAre("Found exact suffix-prefix overlap of length 2",
                    "Found duplicate sequence length=2 at currStart=1 (boundarySearch=20)"));
}
