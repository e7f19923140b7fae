// The speaker cache's compression scores on small hand-made tables: the scores of each frame,
// low ones disabled and the best boosted, and the frames each speaker keeps. Each test reuses one
// workspace for all its calls, as a stream does, so that storage left by a call cannot leak into
// the next one's results.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "Sonavex/Diarizer/SortformerCacheScores.h"

namespace scores = sonavex::SortformerCacheScores;

namespace {

constexpr std::int64_t N = 4;
const float inf = std::numeric_limits<float>::infinity();

std::vector<float> logPredScores(std::span<const float> preds, std::int64_t frames,
                                 scores::Workspace& workspace) {
    std::vector<float> result(3, 99.0f);  // stale values the call must replace
    scores::getLogPredScores(preds, frames, N, 0.25f, result, workspace);
    return result;
}

std::vector<float> disabled(std::span<const float> preds, std::vector<float> given,
                            std::int64_t frames, std::int64_t minPos,
                            scores::Workspace& workspace) {
    scores::disableLowScores(preds, given, frames, N, minPos, workspace);
    return given;
}

scores::TopK topK(std::span<const float> table, std::int64_t k, scores::Workspace& workspace) {
    scores::TopK result{{7, 7}, {true}};  // stale values the call must replace
    scores::getTopKIndices(table, 3, N, k, 1, 99999, result, workspace);
    return result;
}

TEST(SortformerCacheScoresTest, ScoresFavourAFrameOfOneSpeakerAlone) {
    const std::vector<float> preds = {0.9f, 0.1f, 0.1f, 0.1f, 0.9f, 0.9f, std::nanf(""), 0.3f};
    scores::Workspace workspace;
    logPredScores(std::vector<float>(64, 0.7f), 16, workspace);
    const auto result = logPredScores(preds, 2, workspace);
    ASSERT_EQ(result.size(), 8u);
    const auto expected = [](const std::vector<double>& frame, std::size_t s) {
        double sum = 0;
        for (const double p : frame) {
            sum += std::log1p(-std::min(std::max(p, 0.0), 0.75));
        }
        return std::log(std::max(frame[s], 0.25)) -
               std::log1p(-std::min(std::max(frame[s], 0.0), 0.75)) + std::log(2.0) + sum;
    };
    for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_NEAR(result[s], expected({0.9, 0.1, 0.1, 0.1}, s), 1e-5) << s;
    }
    EXPECT_GT(result[0], 0);
    EXPECT_LT(result[1], result[0]);
    EXPECT_EQ(result[6], -inf);
    EXPECT_TRUE(std::isfinite(result[4]));
}

TEST(SortformerCacheScoresTest, LowScoresAreDisabledAndTheBestBoosted) {
    // Speaker 0: above 0.5 in frames 0-2, the score of frame 2 not positive; speaker 1 never.
    const std::vector<float> preds = {0.9f, 0.2f, 0, 0, 0.8f, 0.5f, 0, 0, 0.6f, 0.1f, 0, 0};
    const std::vector<float> given = {1.0f, 2.0f, 0, 0, 0.5f, 3.0f, 0, 0, -0.2f, 1.0f, 0, 0};
    scores::Workspace workspace;
    const auto kept = disabled(preds, given, 3, 3, workspace);
    EXPECT_EQ(kept[8], -0.2f);  // speaker 0 has only 2 positive frames, fewer than 3
    EXPECT_EQ(kept[1], -inf);
    EXPECT_EQ(kept[5], -inf);
    EXPECT_EQ(kept[2], -inf);
    const auto dropped = disabled(preds, given, 3, 2, workspace);
    EXPECT_EQ(dropped[8], -inf);
    EXPECT_EQ(dropped[0], 1.0f);

    // Ties go to the earlier frame; −∞ is never boosted; fewer candidates than k: all of them.
    std::vector<float> boosted = {1, -inf, 0, 0, 2, -inf, 0, 0, 1, 5, 0, 0};
    scores::boostTopKScores(boosted, 3, N, 2, 10.0f, workspace);
    EXPECT_EQ(boosted, (std::vector<float>{11, -inf, 10, 10, 12, -inf, 10, 10, 1, 15, 0, 0}));
}

TEST(SortformerCacheScoresTest, TopKReadsSpeakerMajorAndDisablesSilenceAndEmptySlots) {
    // Frames 0-1 real, frame 2 the appended silence frame of every speaker; speakers 2 and 3
    // have no real frame.
    const float nan = std::nanf("");
    const std::vector<float> table = {2, -inf, -inf, -inf, 1, 3, -inf, -inf, inf, inf, inf, inf};
    scores::Workspace workspace;
    const auto five = topK(table, 7, workspace);
    EXPECT_EQ(five.indices, (std::vector<std::int64_t>{0, 1, 0, 1, 0, 0, 0}));
    EXPECT_EQ(five.disabled, (std::vector<bool>{false, false, true, false, true, true, true}));

    auto withNaN = table;
    withNaN[4] = nan;  // frame 1 of speaker 0 ranks as −∞
    const auto chosen = topK(withNaN, 7, workspace);
    EXPECT_EQ(chosen.indices, (std::vector<std::int64_t>{0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(chosen.disabled, (std::vector<bool>{false, true, false, true, true, true, true}));
    // The silence frames outrank every real one.
    const auto four = topK(table, 4, workspace);
    EXPECT_EQ(four.disabled, (std::vector<bool>(4, true)));
    EXPECT_TRUE(topK(table, 0, workspace).indices.empty());
}

}  // namespace
