// How the LuxTTS manager lays ids out over passes: one pass while the fixed shapes hold the text
// at the prompt's pace, balanced spans otherwise, and the prompts whose pace leaves spans too
// short refused with the numbers that explain it.

#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSpanPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Sonavex/TTS/LuxTts/LuxTtsError.h"

namespace sonavex::tests {
namespace {

// Letters (ids 2 … 13) only: with no boundary among them, spans are cut at even shares.
std::vector<std::int64_t> luxPlanIds(std::size_t count) {
    std::vector<std::int64_t> ids(count);
    for (std::size_t i = 0; i < count; ++i) {
        ids[i] = 2 + static_cast<std::int64_t>(i % 12);
    }
    return ids;
}

const LuxTtsContinuation::TokenIdSet luxPlanBoundaries{1, 28, 29};

// A 3 s prompt at 24 kHz: 281 mel frames.
constexpr std::int64_t threeSeconds = 72'000;

TEST(LuxTtsSpanPlanTest, OnePassWhileTheShapesHoldTheTextElseBalancedSpans) {
    struct Case {
        std::string name;
        std::size_t textTokens;
        std::int64_t promptTokens;
        std::int64_t promptSamples;
        float speed;
        std::vector<std::size_t> spanLengths;
        std::int64_t maxSpanTokens;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        // G = ⌈281 ÷ 20 × 30⌉ = 422 and S + G = 703.
        {"30 tokens after a 20-token prompt", 30, 20, threeSeconds, 1.0f, {30}, 0},
        // 281 ÷ 24 = 11.7 frames per token: spans of ⌊468 ÷ 11.7⌋ = 39.
        {"102 tokens after a 24-token prompt", 102, 24, threeSeconds, 1.0f, {34, 34, 34}, 39},
        {"50 tokens, G = 586 beyond the largest bucket", 50, 24, threeSeconds, 1.0f, {25, 25}, 39},
        {"faster speech fits one pass", 50, 24, threeSeconds, 2.0f, {50}, 0},
        // The pass itself reports these prompts and speeds.
        {"no prompt ids", 60, 0, threeSeconds, 1.0f, {60}, 0},
        {"a prompt too short for a frame", 60, 20, 127, 1.0f, {60}, 0},
        {"speed 0", 60, 20, threeSeconds, 0.0f, {60}, 0},
        {"speed not a number", 60, 20, threeSeconds, nan, {60}, 0},
        {"no text", 0, 20, threeSeconds, 1.0f, {0}, 0},
        // Only the first 5 s count: 469 frames whatever the length.
        {"a 10 s prompt is read as 5 s", 60, 40, 240'000, 1.0f, {30, 30}, 39},
        // 103 ids never fit one pass, whatever the prompt; without prompt frames only the slots
        // bound the spans.
        {"103 tokens", 103, 20, 127, 1.0f, {52, 51}, 102},
        // Ids and prompt ids must leave the pad slot free: 100 + 156 + 1 > 256.
        {"the pad slot", 100, 156, threeSeconds, 9.0f, {50, 50}, 99},
    };
    for (const auto& test : cases) {
        const auto ids = luxPlanIds(test.textTokens);
        const auto plan = LuxTtsSpanPlan::plan(ids, test.promptTokens, test.promptSamples,
                                               test.speed, luxPlanBoundaries);
        std::vector<std::size_t> lengths;
        std::vector<std::int64_t> joined;
        for (const auto& span : plan.spans) {
            lengths.push_back(span.size());
            joined.insert(joined.end(), span.begin(), span.end());
        }
        EXPECT_EQ(lengths, test.spanLengths) << test.name;
        EXPECT_EQ(joined, ids) << test.name;
        EXPECT_EQ(plan.maxSpanTokens, test.maxSpanTokens) << test.name;
    }
}

TEST(LuxTtsSpanPlanTest, APromptWhosePaceLeavesShortSpansIsRefusedWithItsNumbers) {
    struct Case {
        std::string name;
        std::size_t textTokens;
        std::int64_t promptTokens;
        std::int64_t promptSamples;
        float speed;
        std::string detail;
    };
    const std::string advice =
        "; trim prompt silence or check that the transcript matches the clip";
    const std::vector<Case> cases = {
        // 4 s, 375 frames, over 5 tokens: 75 frames per token leave spans of 6.
        {"75 frames per token", 103, 5, 96'000, 1.0f,
         "prompt yields 75.0 mel frames per token (plausible \u2264 12) at speed 1.0, leaving "
         "spans of 6 tokens (minimum 8)" +
             advice},
        // 281 ÷ 20 = 14.05 frames per token, although spans of 33 would do.
        {"14.05 frames per token", 102, 20, threeSeconds, 1.0f,
         "prompt yields 14.1 mel frames per token (plausible \u2264 12) at speed 1.0, leaving "
         "spans of 33 tokens (minimum 8)" +
             advice},
        // A speed near 0 plans beyond any pass and leaves spans of one token.
        {"speed 1e-30", 10, 24, threeSeconds, 1e-30f,
         "prompt yields 11.7 mel frames per token (plausible \u2264 12) at speed 1e-30, leaving "
         "spans of 1 tokens (minimum 8)" +
             advice},
    };
    for (const auto& test : cases) {
        try {
            LuxTtsSpanPlan::plan(luxPlanIds(test.textTokens), test.promptTokens, test.promptSamples,
                                 test.speed, luxPlanBoundaries);
            ADD_FAILURE() << test.name << ": no error";
        } catch (const LuxTtsError& error) {
            EXPECT_EQ(error, LuxTtsError::inputTooLong(test.detail)) << test.name;
        }
    }
    // With the same prompt, text short enough for one pass is still spoken: G = 75 × 7 = 525.
    EXPECT_EQ(LuxTtsSpanPlan::plan(luxPlanIds(7), 5, 96'000, 1.0f, luxPlanBoundaries).spans.size(),
              1u);
}

TEST(LuxTtsSpanPlanTest, PunctuationIdsAreThoseTheVocabularyHolds) {
    const auto tokenizer = LuxTtsTokenizer::parse("_\t0\n \t7\n,\t3\n.\t4\n?\t9\n-\t11\nk\t5\n");
    const auto ids = LuxTtsSpanPlan::punctuationIds(tokenizer);
    EXPECT_EQ(ids.pause, (LuxTtsContinuation::TokenIdSet{3, 4, 9, 11}));
    EXPECT_EQ(ids.boundary, (LuxTtsContinuation::TokenIdSet{3, 4, 9, 11, 7}));

    const auto bare = LuxTtsSpanPlan::punctuationIds(LuxTtsTokenizer::parse("_\t0\na\t1\n"));
    EXPECT_TRUE(bare.pause.empty());
    EXPECT_TRUE(bare.boundary.empty());
}

TEST(LuxTtsSpanPlanTest, AllowedPausesAreSpreadEvenly) {
    EXPECT_EQ(LuxTtsSpanPlan::evenPausePositions(2), (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(LuxTtsSpanPlan::evenPausePositions(1), (std::vector<double>{0.5}));
    EXPECT_TRUE(LuxTtsSpanPlan::evenPausePositions(0).empty());
    EXPECT_TRUE(LuxTtsSpanPlan::evenPausePositions(-3).empty());
}

}  // namespace
}  // namespace sonavex::tests
