// Speech segments from chunk probabilities: hysteresis between the speech and silence
// thresholds, minimum lengths, splitting over-long speech at a pause, and padding.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/VAD/VadSpeechRanges.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/NonFiniteValues.h"
#include "VadHarness.h"

using namespace vadtest;
using sonavex::VadSegment;
using sonavex::VadSegmentationConfig;

namespace {

using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;

using testsupport::floatNotANumber;

// Writes probabilities as runs, one value for each chunk of 4096 samples: {{1, 0.9}, {4, 0.7}} is
// five chunks, or 20480 samples.
std::vector<float> chunks(std::initializer_list<std::pair<int, float>> runs) {
    std::vector<float> probabilities;
    for (const auto& [count, probability] : runs) {
        repeat(probabilities, count, probability);
    }
    return probabilities;
}

// Segments are compared for exact equality, so the expected times are made as whole samples
// divided by the rate: 2496 becomes 0.156 s.
VadSegment segment(std::int64_t start, std::int64_t end) {
    return {static_cast<double>(start) / 16000.0, static_cast<double>(end) / 16000.0};
}

std::vector<VadSegment> segments(const Ranges& ranges) {
    std::vector<VadSegment> made;
    for (const auto& [start, end] : ranges) {
        made.push_back(segment(start, end));
    }
    return made;
}

// Only the padding differs from the defaults. It applies to each side of a segment, so 0.3 s adds
// up to 4800 samples at either end.
VadSegmentationConfig withPadding(double seconds) {
    VadSegmentationConfig config;
    config.speechPadding = seconds;
    return config;
}

}  // namespace

// Speech starts at a chunk that reaches the speech threshold and ends where a silence began, once
// that silence is long enough. In the first case speech starts at 4096 and silence at 8192. The
// chunk at 20480 lies 12288 samples further on, the first to pass the minimum of 12000, so the
// speech ends at 8192. Padding of 1600 on each side gives 2496 to 9792.
TEST(VadSegmentationTest, ProbabilitiesBecomeSegmentsOfTheirSamples) {
    struct Case {
        const char* name;
        // A value that is not a number leaves the current state alone. In the case with 0.1 on
        // both sides of two such values, the silence begun at 4096 is still running at 16384,
        // 12288 samples later, and ends the speech.
        std::vector<float> probabilities;
        // The audio's length need not match the number of results. Segments are clipped to it, so
        // four loud chunks over 5000 samples give 0 to 5000. Speech from 4096 to 5000 has 904
        // samples, fewer than the minimum of 2400, and is dropped.
        std::int64_t totalSamples;
        Ranges expected;
        // The case with 0.3 s of padding would add 4800 samples to both sides of a gap of only
        // 4096. Each side takes half instead, so 81920 + 2048 and 86016 - 2048 meet at 83968 and
        // the parts do not overlap.
        VadSegmentationConfig config = {};
        float managerThreshold = 0.85f;
    };
    VadSegmentationConfig lastPause;
    // Matters when no pause is quiet enough to be eligible. The split then moves from the longest
    // pause, two chunks from 40960, to the last one, a single chunk at 69632.
    lastPause.useMaxPossibleSilenceAtMaxSpeech = false;
    VadSegmentationConfig strictPause;
    // A pause must be longer than the minimum, not equal to it. The one-chunk pause has exactly
    // 4096 samples, so it is passed over and the speech runs on to the cut at 217088.
    strictPause.minSilenceAtMaxSpeech = 0.256;  // exactly one chunk
    VadSegmentationConfig shorterPause;
    // This is 4080 samples, so the same pause of 4096 now counts.
    shorterPause.minSilenceAtMaxSpeech = 0.255;
    VadSegmentationConfig explicitHalf;
    // The speech threshold becomes 0.5 + 0.15 = 0.65 in place of the manager's 0.85, so 0.64 does
    // not start speech and 0.66 does.
    explicitHalf.negativeThreshold = 0.5f;
    VadSegmentationConfig explicitHigh;
    // The sum 0.9 + 0.15 would be 1.05, which no probability reaches. With the cap at 1, a chunk
    // of 1.0 still starts speech and one of 0.99 does not.
    explicitHigh.negativeThreshold = 0.9f;
    VadSegmentationConfig unlimited;
    unlimited.maxSpeechDuration = std::numeric_limits<double>::infinity();
    // This is 1.6 samples, truncated to 1, so the segment runs from 4096 - 1 to 8192 + 1.
    const auto oneSamplePadding = withPadding(0.0001);
    // Worked out in floats like the configuration's own value, so that the case lands exactly on
    // the threshold.
    const float defaultSilence = 0.85f - 0.15f;

    // Speech is split once a chunk starts more than 216704 samples after it. From 0 that is chunk
    // 53, at 217088. Without a pause the first part ends there and the second starts with chunk
    // 54, at 221184; padding makes these 218688 and 219584. With a usable pause the first part
    // ends where the pause began and the second starts where speech resumed: 81920 and 86016 for a
    // pause in chunk 20.
    const std::vector<Case> cases = {
        {"speech ends after the minimum silence", {0, 0.9f, 0, 0, 0, 0}, 24576, {{2496, 9792}}},
        {"speech to the end stays within the audio", {0.9f, 0.9f}, 8192, {{0, 8192}}},
        {"speech shorter than the minimum is dropped", {0, 0.9f}, 5000, {}},
        {"exactly the threshold starts speech", {0.85f, 0.85f}, 8192, {{0, 8192}}},
        {"just under the threshold does not",
         {std::nextafter(0.85f, 0.0f), std::nextafter(0.85f, 0.0f)},
         8192,
         {}},
        {"0.7 lies under the 32-bit silence threshold",
         chunks({{1, 0.9f}, {4, 0.7f}}),
         20480,
         {{0, 5696}}},
        {"the silence threshold itself is no silence",
         chunks({{1, 0.9f}, {4, defaultSilence}}),
         20480,
         {{0, 20480}}},
        {"between the thresholds speech goes on",
         chunks({{1, 0.9f}, {4, 0.8f}}),
         20480,
         {{0, 20480}}},
        {"not a number neither starts speech nor is silence",
         {floatNotANumber, 0.9f, floatNotANumber, floatNotANumber, floatNotANumber,
          floatNotANumber},
         24576,
         {{2496, 24576}}},
        {"not a number keeps a silence running",
         {0.9f, 0.1f, floatNotANumber, floatNotANumber, 0.1f},
         20480,
         {{0, 5696}}},
        {"over-long speech without a pause is cut, the cut chunk in neither part",
         chunks({{60, 0.9f}}),
         245760,
         {{0, 218688}, {219584, 245760}}},
        {"the split comes at an eligible pause",
         chunks({{20, 0.9f}, {1, 0.2f}, {40, 0.9f}}),
         249856,
         {{0, 83520}, {84416, 249856}}},
        {"a gap under twice the padding is shared",
         chunks({{20, 0.9f}, {1, 0.2f}, {40, 0.9f}}),
         249856,
         {{0, 83968}, {83968, 249856}},
         withPadding(0.3)},
        {"no eligible pause: the longest",
         chunks({{10, 0.9f}, {2, 0.5f}, {5, 0.9f}, {1, 0.5f}, {42, 0.9f}}),
         245760,
         {{0, 42560}, {47552, 245760}}},
        {"no eligible pause: the last",
         chunks({{10, 0.9f}, {2, 0.5f}, {5, 0.9f}, {1, 0.5f}, {42, 0.9f}}),
         245760,
         {{0, 71232}, {72128, 245760}},
         lastPause},
        {"an eligible pause wins over a longer one",
         chunks({{10, 0.9f}, {3, 0.5f}, {5, 0.9f}, {1, 0.2f}, {42, 0.9f}}),
         249856,
         {{0, 75328}, {76224, 249856}}},
        {"the earliest of equally long eligible pauses",
         chunks({{10, 0.9f}, {1, 0.2f}, {10, 0.9f}, {1, 0.2f}, {40, 0.9f}}),
         253952,
         {{0, 42560}, {43456, 253952}}},
        {"a pause exactly as long as the minimum is not remembered",
         chunks({{20, 0.9f}, {1, 0.2f}, {40, 0.9f}}),
         249856,
         {{0, 218688}, {219584, 249856}},
         strictPause},
        {"a pause longer than the minimum is",
         chunks({{20, 0.9f}, {1, 0.2f}, {40, 0.9f}}),
         249856,
         {{0, 83520}, {84416, 249856}},
         shorterPause},
        {"a pause ending at the cut chunk stops the speech there",
         chunks({{52, 0.9f}, {1, 0.2f}, {10, 0.9f}}),
         258048,
         {{0, 214592}, {219584, 258048}}},
        {"a silent cut chunk starts the silence of the resumed speech",
         chunks({{20, 0.9f}, {1, 0.2f}, {32, 0.9f}, {4, 0.1f}}),
         233472,
         {{0, 83520}, {84416, 218688}}},
        {"an infinite maximum never splits",
         chunks({{60, 0.9f}}),
         245760,
         {{0, 245760}},
         unlimited},
        {"an explicit silence threshold sets the speech threshold above it",
         {0.64f, 0.66f, 0.49f, 0.49f, 0.49f, 0.49f},
         24576,
         {{2496, 9792}},
         explicitHalf},
        {"the speech threshold is capped at 1",
         {0.99f, 1.0f, 1.0f},
         12288,
         {{2496, 12288}},
         explicitHigh},
        {"a low manager threshold keeps the silence threshold at 0.01",
         chunks({{1, 0.2f}, {4, 0.005f}}),
         20480,
         {{0, 5696}},
         {},
         0.1f},
        {"segments may start and end at odd samples",
         {0, 0.9f, 0, 0, 0, 0},
         24577,
         {{4095, 8193}},
         oneSamplePadding},
        {"results past the audio give nothing past it", chunks({{4, 0.9f}}), 5000, {{0, 5000}}},
        {"no results", {}, 24576, {}},
        {"no samples", {0.9f, 0.9f}, 0, {}},
        {"a negative sample count", {0.9f, 0.9f}, -5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No model is needed, because the segments are worked out from finished results; the
        // manager only supplies its default threshold.
        VadManager manager({.defaultThreshold = c.managerThreshold}, noModel);
        EXPECT_EQ(manager.segmentSpeech(resultsOf(c.probabilities), c.totalSamples, c.config),
                  segments(c.expected));
    }
}

TEST(VadSegmentationTest, TheSilenceThresholdIsWorkedOutIn32BitArithmetic) {
    VadSegmentationConfig config;
    EXPECT_EQ(config.effectiveNegativeThreshold(0.85f), 0.85f - 0.15f);
    // In floats the difference lies just above 0.7f, so a probability of 0.7f counts as silence. A
    // literal 0.7f in place of the subtraction would turn that case around.
    EXPECT_GT(config.effectiveNegativeThreshold(0.85f), 0.7f);
    // The difference 0.1 - 0.15 is negative, and a derived threshold is raised to at least 0.01.
    EXPECT_EQ(config.effectiveNegativeThreshold(0.1f), 0.01f);
    // In floats 0.16 - 0.15 falls slightly short of 0.01, so the lower limit applies here too.
    EXPECT_EQ(config.effectiveNegativeThreshold(0.16f), 0.01f);
    EXPECT_EQ(config.speechThreshold(0.85f), 0.85f);
    config.negativeThreshold = 0.5f;
    EXPECT_EQ(config.effectiveNegativeThreshold(0.85f), 0.5f);
    EXPECT_EQ(config.speechThreshold(0.85f), 0.5f + 0.15f);
    config.negativeThreshold = 0.0f;
    // The lower limit is for derived thresholds only; an explicit 0 stays 0.
    EXPECT_EQ(config.effectiveNegativeThreshold(0.85f), 0.0f);
}

TEST(VadSegmentationTest, TheDerivedSampleCounts) {
    const VadSegmentationConfig defaults;
    EXPECT_EQ(defaults.minSpeechSamples(), 2400);
    EXPECT_EQ(defaults.minSilenceSamples(), 12000);
    EXPECT_EQ(defaults.paddingSamples(), 1600);
    EXPECT_EQ(defaults.minSilenceAtMaxSpeechSamples(), 1568);
    // The limit leaves room for one chunk and the padding on both sides: 216704 + 4096 + 2 * 1600
    // = 224000 samples, which is 14 s.
    EXPECT_EQ(defaults.maxSpeechSamples(), 216704);
    // Padding is 3200 samples larger on each side, so the limit falls by 6400.
    EXPECT_EQ(withPadding(0.3).maxSpeechSamples(), 210304);

    VadSegmentationConfig tiny;
    tiny.maxSpeechDuration = 0.3;  // 4800 samples, less than a chunk and twice the padding
    // The subtraction 4800 - 4096 - 3200 would give -2496; the limit stops at 0.
    EXPECT_EQ(tiny.maxSpeechSamples(), 0);
    tiny.maxSpeechDuration = std::numeric_limits<double>::infinity();
    // An absent value means no limit, which has to stay distinct from a limit of 0.
    EXPECT_EQ(tiny.maxSpeechSamples(), std::nullopt);

    // A padding near the 64-bit limit subtracts without overflowing.
    VadSegmentationConfig huge;
    // At 16 kHz this is 8e18 samples, which fits under the 64-bit maximum of about 9.22e18, but
    // twice as much does not. The maximum speech below, 9.12e18 samples, fits as well.
    huge.speechPadding = 5e14;
    huge.maxSpeechDuration = 5.7e14;
    EXPECT_EQ(huge.maxSpeechSamples(), 0);
    VadManager manager(VadConfig{}, noModel);
    // Applying the padding must not overflow either. It is clipped to the audio, so speech in the
    // middle chunk widens to all 12288 samples.
    EXPECT_EQ(manager.segmentSpeech(resultsOf({0, 0.9f, 0}), 12288, huge), segments({{0, 12288}}));
}

TEST(VadSegmentationTest, ConfigurationsOutOfTheirRangesAreRefused) {
    const double nanSeconds = std::numeric_limits<double>::quiet_NaN();
    const float nanThreshold = std::numeric_limits<float>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    using Config = VadSegmentationConfig;
    struct Case {
        const char* field;
        // Changes one field of a default configuration, so the error has to name that field.
        std::function<void(Config&)> spoil;
    };
    // Infinity is refused for the minimum silence but accepted for the maximum speech, where it
    // means no limit; minus infinity is not. Finite values can be too large as well: 6e14 s would
    // be 9.6e18 samples, more than 64 bits hold.
    const std::vector<Case> cases = {
        {"minSpeechDuration", [](Config& c) { c.minSpeechDuration = -0.1; }},
        {"minSpeechDuration", [&](Config& c) { c.minSpeechDuration = nanSeconds; }},
        {"minSpeechDuration", [](Config& c) { c.minSpeechDuration = 6e14; }},
        {"minSilenceDuration", [&](Config& c) { c.minSilenceDuration = infinity; }},
        {"maxSpeechDuration", [](Config& c) { c.maxSpeechDuration = 0; }},
        {"maxSpeechDuration", [&](Config& c) { c.maxSpeechDuration = nanSeconds; }},
        {"maxSpeechDuration", [](Config& c) { c.maxSpeechDuration = 1e300; }},
        {"maxSpeechDuration", [&](Config& c) { c.maxSpeechDuration = -infinity; }},
        {"speechPadding", [](Config& c) { c.speechPadding = -1; }},
        {"silenceThresholdForSplit", [](Config& c) { c.silenceThresholdForSplit = 1.5f; }},
        {"silenceThresholdForSplit", [&](Config& c) { c.silenceThresholdForSplit = nanThreshold; }},
        {"negativeThreshold", [](Config& c) { c.negativeThreshold = -0.1f; }},
        {"negativeThreshold", [&](Config& c) { c.negativeThreshold = nanThreshold; }},
        {"negativeThresholdOffset", [](Config& c) { c.negativeThresholdOffset = -0.01f; }},
        {"minSilenceAtMaxSpeech", [](Config& c) { c.minSilenceAtMaxSpeech = -1; }},
    };
    VadManager manager(VadConfig{}, noModel);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        VadSegmentationConfig config;
        c.spoil(config);
        try {
            manager.segmentSpeech(resultsOf({0.9f}), 4096, config);
            // Unlike FAIL, ADD_FAILURE does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_THAT(error.what(),
                        ::testing::StartsWith(std::string("VadSegmentationConfig.") + c.field));
        }
        // The streaming call validates the configuration too, even with an empty chunk and a
        // manager that has no model.
        EXPECT_THROW(manager.processStreamingChunk({}, {}, config, false, 0),
                     std::invalid_argument);
    }
    // The edges of the ranges are accepted.
    VadSegmentationConfig edges;
    edges.minSpeechDuration = 0;
    edges.minSilenceDuration = 0;
    edges.speechPadding = 0;
    edges.silenceThresholdForSplit = 1;
    edges.negativeThreshold = 0;
    edges.negativeThresholdOffset = 0;
    edges.minSilenceAtMaxSpeech = 0;
    edges.maxSpeechDuration = infinity;
    EXPECT_NO_THROW(edges.validate());
}

TEST(VadSegmentationTest, SegmentTimesTurnBackIntoTheirSamples) {
    // The times are whole samples divided by the rate; truncating their product with the
    // rate would lose a sample at some positions.
    for (std::int64_t sample = 0; sample < 200000; ++sample) {
        // The length of 4095 puts the end on a different position from the start, so each pass
        // tries the rounding at two places.
        const VadSegment made = segment(sample, sample + 4095);
        ASSERT_EQ(made.startSample(16000), sample);
        ASSERT_EQ(made.endSample(16000), sample + 4095);
        ASSERT_EQ(made.sampleCount(16000), 4095);
    }
    const VadSegment seconds{1.5, 2.25};
    EXPECT_DOUBLE_EQ(seconds.duration(), 0.75);
    EXPECT_EQ(seconds.startSample(44100), 66150);
    EXPECT_EQ(seconds.sampleCount(8000), 6000);
    const VadSegment absurd{std::numeric_limits<double>::quiet_NaN(), 1e300};
    // Times without a usable sample position still convert to defined values: not a number becomes
    // 0, and a time far too large becomes the greatest 64-bit integer.
    EXPECT_EQ(absurd.startSample(16000), 0);
    EXPECT_EQ(absurd.endSample(16000), std::numeric_limits<std::int64_t>::max());
}

TEST(VadSegmentationTest, SamplesAreSegmentedThroughTheModel) {
    VadHarness harness;
    // These are the probabilities of the first case in the table above, now coming from the model,
    // so the same segment is expected.
    auto manager = harness.manager({.script = probabilitiesByChunk({0, 0.9f, 0, 0, 0, 0})});
    const auto samples = ramp(24576);

    EXPECT_EQ(manager->segmentSpeech(samples), segments({{2496, 9792}}));

    const auto pieces = manager->segmentSpeechAudio(samples);
    ASSERT_EQ(pieces.size(), 1u);
    // Each sample of the ramp holds its own index, so equality also shows that the piece was taken
    // from the right place.
    EXPECT_EQ(pieces[0], std::vector<float>(samples.begin() + 2496, samples.begin() + 9792));

    // Odd boundaries come back whole.
    const auto odd = manager->segmentSpeechAudio(ramp(24577), withPadding(0.0001));
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].front(), 4095.0f);
    // The end is exclusive: the segment from 4095 to 8193 has 8192 as its last sample.
    EXPECT_EQ(odd[0].back(), 8192.0f);

    EXPECT_TRUE(manager->segmentSpeech(std::vector<float>{}).empty());
}

// Both calls need the model's results first, so the missing model surfaces as an error and not as
// an empty list.
TEST(VadSegmentationTest, ModelErrorsReachTheCaller) {
    VadManager manager(VadConfig{}, noModel);
    EXPECT_THROW(manager.segmentSpeech(ramp(100)), sonavex::VadError);
    EXPECT_THROW(manager.segmentSpeechAudio(ramp(100)), sonavex::VadError);
}

TEST(VadSegmentationTest, AFileIsCutIntoTheSpeechItHolds) {
    // 44.1 kHz stereo: tone bursts from 1 s to 2.5 s and from 4 s to 5 s in six seconds.
    const double rate = 44100;
    std::vector<float> audio(static_cast<std::size_t>(6 * rate), 0.0f);
    // The 1.5 s between the bursts are longer than the default minimum silence of 12000 samples,
    // or 0.75 s, so two segments are expected and not one.
    for (const auto& [from, to] : {std::pair{1.0, 2.5}, std::pair{4.0, 5.0}}) {
        const auto burst = audiotest::sine(440, rate, static_cast<std::size_t>((to - from) * rate));
        std::copy(burst.begin(), burst.end(), audio.begin() + static_cast<long>(from * rate));
    }
    testsupport::TemporaryDirectory folder;
    const auto file = folder / "bursts.wav";
    audiotest::writeWAV(file, rate, {audio, audio});
    VadHarness harness;
    auto manager = harness.manager({.script = loudnessAbove(0.05f)});

    const auto results = manager->process(file);
    const auto samples = sonavex::AudioConverter().resampleAudioFile(file);
    const auto segments =
        manager->segmentSpeech(results, static_cast<std::int64_t>(samples.size()));
    const auto pieces = manager->segmentSpeechAudio(samples);

    ASSERT_EQ(segments.size(), 2u);
    // Segmenting the converted samples directly must agree with segmenting the results obtained
    // from the file.
    EXPECT_EQ(manager->segmentSpeech(samples), segments);
    ASSERT_EQ(pieces.size(), segments.size());
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const auto start = segments[k].startSample(16000);
        const auto end = segments[k].endSample(16000);
        EXPECT_EQ(pieces[k], std::vector<float>(samples.begin() + start, samples.begin() + end));
    }
    // Each burst lies inside its segment, which reaches at most a chunk and the padding
    // beyond it.
    EXPECT_LE(segments[0].startTime, 1.0);
    // One second falls in the chunk that starts at 3 * 0.256 = 0.768 s; less 0.1 s of padding that
    // is 0.668 s, above the bound of 0.644 s.
    EXPECT_GE(segments[0].startTime, 1.0 - 0.256 - 0.1);
    EXPECT_GE(segments[0].endTime, 2.5);
    // The burst's end falls in the chunk that ends at 2.56 s, or 2.66 s with padding, below the
    // bound of 2.856 s.
    EXPECT_LE(segments[0].endTime, 2.5 + 0.256 + 0.1);
    EXPECT_LE(segments[1].startTime, 4.0);
    EXPECT_GE(segments[1].endTime, 5.0);
}
