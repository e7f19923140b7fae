/*
 * Checks how parallel lists of token ids, frames, confidences and durations become timed, named
 * tokens, and how one confidence is drawn from the whole. Most timing tests go through the timings
 * helper, which supplies the shared vocabulary, and compare the outcome in seconds with
 * expectSpans. The emission delay is read from an environment variable, which is state of the
 * whole process, so tests that count on the default of one frame unset it first.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrTokenProcessing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using sonavex::AsrTokenProcessing;
using sonavex::TokenTiming;

namespace {

const sonavex::TokenVocabulary vocabulary = {{1,
                                              "\xE2\x96\x81"
                                              "a"},
                                             {2, "b"},
                                             {3, "\xE2\x96\x81x\xE2\x96\x81y"}};

struct Span {
    double start;
    double end;
};

std::vector<Span> spans(const std::vector<TokenTiming>& timings) {
    std::vector<Span> result;
    for (const auto& timing : timings) {
        result.push_back({timing.startTime, timing.endTime});
    }
    return result;
}

// The size assertion leaves only this helper, before the loop could index past the shorter list.
// The tolerance absorbs the rounding of multiples of 0.08.
void expectSpans(const std::vector<TokenTiming>& timings, const std::vector<Span>& expected) {
    const auto actual = spans(timings);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].start, expected[i].start, 1e-9) << i;
        EXPECT_NEAR(actual[i].end, expected[i].end, 1e-9) << i;
    }
}

// Confidences always match the ids in number, so a mismatch seen through this helper comes from
// the frames or durations.
std::vector<TokenTiming> timings(std::vector<int> ids, std::vector<int> frames,
                                 std::vector<int> durations = {}) {
    const std::vector<float> confidences(ids.size(), 0.5f);
    return AsrTokenProcessing::createTokenTimings(vocabulary, ids, frames, confidences, durations);
}

}  // namespace

TEST(AsrTokenProcessingTest, StartsAreOneFrameEarlierAndEndsReachTheNextStart) {
    unsetenv("TDT_EMISSION_DELAY_FRAMES");
    // Frame 10 less the delay is 9 × 0.08 = 0.72. The second token starts at 11 × 0.08 = 0.88,
    // which ends the first; the last has no successor and lasts one frame.
    expectSpans(timings({1, 2}, {10, 12}), {{0.72, 0.88}, {0.88, 0.96}});
    expectSpans(timings({1, 2}, {10, 12}, {2, 0}), {{0.72, 0.88}, {0.88, 0.96}});
    // Given durations decide the ends, even past the next start: 0.72 + 5 × 0.08 = 1.12. The zero
    // duration above still lasts one frame.
    expectSpans(timings({1, 2}, {10, 12}, {5, 3}), {{0.72, 1.12}, {0.88, 1.12}});
    expectSpans(timings({1}, {0}), {{0.0, 0.08}});
    // Two tokens on one frame: the next start is not later, so the first lasts one frame.
    expectSpans(timings({1, 2}, {4, 4}), {{0.24, 0.32}, {0.24, 0.32}});
}

TEST(AsrTokenProcessingTest, TokensComeBackSortedByFrameAndNamedByTheirPieces) {
    unsetenv("TDT_EMISSION_DELAY_FRAMES");
    // Ids 1 and 3 share frame 10 and keep their input order. Id 9 is not in the vocabulary, so its
    // name is made from the number.
    const auto result = timings({2, 1, 3, 9}, {30, 10, 10, 20});
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[0].token, " a");
    EXPECT_EQ(result[1].token, " x y");  // every mark becomes a space; nothing is trimmed
    EXPECT_EQ(result[2].token, "token_9");
    EXPECT_EQ(result[3].token, "b");
    EXPECT_EQ(result[0].tokenId, 1);
    EXPECT_EQ(result[3].tokenId, 2);
    EXPECT_EQ(result[0].confidence, 0.5f);
}

TEST(AsrTokenProcessingTest, MismatchedListsGiveNoTimingsAndShortDurationsShortenThem) {
    const std::vector<float> one = {1};
    EXPECT_TRUE(AsrTokenProcessing::createTokenTimings(vocabulary, {}, {}, {}, {}).empty());
    EXPECT_TRUE(timings({1, 2}, {1}).empty());
    const std::vector<int> ids = {1, 2};
    const std::vector<int> frames = {1, 2};
    EXPECT_TRUE(AsrTokenProcessing::createTokenTimings(vocabulary, ids, frames, one, {}).empty());
    // Unlike the other lists, a short duration list is no refusal: one duration for three tokens
    // leaves one timing.
    EXPECT_EQ(timings({1, 2, 3}, {1, 2, 3}, {1}).size(), 1u);
}

TEST(AsrTokenProcessingTest, TheEmissionDelayComesFromTheEnvironmentAtEveryCall) {
    struct Case {
        const char* value;
        int delay;
    };
    // Values that fit 64 bits are accepted and clamped to the range of int; text that is not
    // wholly such an integer gives the default of 1.
    const Case cases[] = {
        {"3", 3},
        {"+3", 3},
        {"0", 0},
        {"-2", -2},
        {"x", 1},
        {"", 1},
        {" 3", 1},
        {"3 ", 1},
        {"3.0", 1},
        {"+-3", 1},
        {"-", 1},
        {"99999999999999999999", 1},  // not an integer at all
        {"9223372036854775807", std::numeric_limits<int>::max()},
        {"-9223372036854775808", std::numeric_limits<int>::min()},
    };
    for (const Case& c : cases) {
        setenv("TDT_EMISSION_DELAY_FRAMES", c.value, 1);
        EXPECT_EQ(AsrTokenProcessing::emissionDelayFrames(), c.delay) << c.value;
    }
    unsetenv("TDT_EMISSION_DELAY_FRAMES");
    EXPECT_EQ(AsrTokenProcessing::emissionDelayFrames(), 1);
}

TEST(AsrTokenProcessingTest, DelaysMoveStartsWithoutGoingBelowZeroOrOverflowing) {
    setenv("TDT_EMISSION_DELAY_FRAMES", "3", 1);
    // Frame 2 less 3 would be -1 and is held at 0; frame 10 less 3 is 7, so 0.56.
    expectSpans(timings({1, 2}, {2, 10}), {{0.0, 0.56}, {0.56, 0.64}});
    setenv("TDT_EMISSION_DELAY_FRAMES", "-2", 1);
    expectSpans(timings({1}, {10}), {{0.96, 1.04}});
    setenv("TDT_EMISSION_DELAY_FRAMES", "9223372036854775807", 1);
    expectSpans(timings({1}, {std::numeric_limits<int>::max()}), {{0.0, 0.08}});
    setenv("TDT_EMISSION_DELAY_FRAMES", "-9223372036854775808", 1);
    // The difference, about 2^32 frames, does not fit an int, so only its sign and the order of
    // start and end are checked.
    const auto late = timings({1}, {std::numeric_limits<int>::max()});
    ASSERT_EQ(late.size(), 1u);
    EXPECT_GT(late[0].startTime, 0.0);
    EXPECT_GE(late[0].endTime, late[0].startTime + 0.001);
}

TEST(AsrTokenProcessingTest, ConfidenceIsTheCappedMeanWithFallbacks) {
    const sonavex::AppLogger logger("ASR");
    const std::vector<float> present = {0.9f, 0.7f};
    // The flag outranks the values: it gives the floor of 0.1 although two good confidences are
    // present.
    EXPECT_EQ(AsrTokenProcessing::calculateConfidence(logger, 2, true, present), 0.1f);
    // Three tokens against two confidences cannot be averaged, so the neutral 0.5 is returned, as
    // for no tokens at all.
    EXPECT_EQ(AsrTokenProcessing::calculateConfidence(logger, 3, false, present), 0.5f);
    EXPECT_EQ(AsrTokenProcessing::calculateConfidence(logger, 0, false, {}), 0.5f);
    EXPECT_FLOAT_EQ(AsrTokenProcessing::calculateConfidence(logger, 2, false, present), 0.8f);
    const std::vector<float> low = {0.02f, 0.04f};
    // The mean of 0.03 is raised to 0.1, and the mean of 1.3 below is lowered to 1.0. A NaN mean
    // also ends at 1.0.
    EXPECT_EQ(AsrTokenProcessing::calculateConfidence(logger, 2, false, low), 0.1f);
    const std::vector<float> high = {1.5f, 1.1f};
    EXPECT_EQ(AsrTokenProcessing::calculateConfidence(logger, 2, false, high), 1.0f);
    const std::vector<float> undefined = {std::numeric_limits<float>::quiet_NaN(), 0.5f};
    EXPECT_EQ(AsrTokenProcessing::calculateConfidence(logger, 2, false, undefined), 1.0f);
}

TEST(AsrTokenProcessingTest, MissingConfidencesAreReportedAsAWarning) {
    const sonavex::AppLogger logger("ASR");
    // Capturing has to start before the call, or the warning would already have gone to the real
    // standard error.
    testing::internal::CaptureStderr();
    AsrTokenProcessing::calculateConfidence(logger, 3, false, std::vector<float>{0.5f});
    const auto written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("Expected token confidences but got none - this should not happen"),
              std::string::npos)
        << written;
}
