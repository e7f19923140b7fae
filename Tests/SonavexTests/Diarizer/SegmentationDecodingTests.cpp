// The pure steps of one window's segmentation: powerset decoding, the audio and embedding
// checks, and how a clip and its masks fill the embedding model's inputs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "Sonavex/Diarizer/Extraction/WaveformLooping.h"
#include "Sonavex/Diarizer/PowersetDecoding.h"
#include "Sonavex/Diarizer/Segmentation/AudioValidation.h"
#include "TestSupport/NonFiniteValues.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

const float notANumber = std::nanf("");
using testsupport::floatInfinity;

}  // namespace

TEST(PowersetDecodingTest, TheLargestScoreWinsWithTheLowestClassOnTies) {
    struct Case {
        std::vector<float> scores;
        std::int64_t winner;
    };
    // Ties go to the lowest index. NaN never wins, wherever it stands: in front it does not block
    // the 0.1 behind it, and in the middle it does not hide the 5 at index 6. When nothing is
    // comparable or there are no scores, the answer is class 0. The all-negative row rules out a
    // running maximum that starts at zero.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 1, 0}, 5},
        {{0.7f, 0.1f, 0, 0, 0.7f, 0, 0}, 0},
        {{0, 0.2f, 0.9f, 0.9f, 0, 0, 0.9f}, 2},
        {{notANumber, 0.1f, notANumber, 0, 0, 0, 0}, 1},
        {{0.1f, notANumber, 0, 0, 0, 0, 5}, 6},
        {{notANumber, notANumber, notANumber}, 0},
        {{}, 0},
        {{-3, -1, -2}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sonavex::winningPowersetClass(c.scores), c.winner)
            << ::testing::PrintToString(c.scores);
    }
    // Class 0 is silence, 1 to 3 are single speakers and 4 to 6 are pairs. Three speakers at once
    // have no class, and silence as class 0 is what makes the fallback for unusable scores
    // harmless.
    const std::vector<std::vector<float>> table = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                                   {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    for (std::int64_t powersetClass = 0; powersetClass < 7; ++powersetClass) {
        EXPECT_THAT(sonavex::powersetSpeakers(powersetClass),
                    ElementsAreArray(table[static_cast<std::size_t>(powersetClass)]));
    }
}

TEST(AudioValidationTest, IssuesComeInTheirOrder) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        float duration;
        std::vector<std::string> issues;
    };
    // The clip is one sample short of a second at 16 kHz. Its alternating signs almost cancel in a
    // plain average, so the level has to come from magnitudes or squares for the clip to pass as
    // loud.
    std::vector<float> loudShort(15999);
    for (std::size_t i = 0; i < loudShort.size(); ++i) {
        loudShort[i] = i % 2 == 0 ? 0.5f : -0.5f;
    }
    // Issues add up instead of stopping at the first: an empty clip reports all three, in this
    // order. The quiet limit itself passes, so 0.01 is accepted and 0.0099 is not.
    const Case cases[] = {
        {"empty",
         {},
         0,
         {"Audio too short (minimum 1 second)", "No audio data", "Audio too quiet or silent"}},
        {"a second of zeros", std::vector<float>(16000, 0.0f), 1, {"Audio too quiet or silent"}},
        {"a loud tone just short of a second",
         loudShort,
         15999.0f / 16000,
         {"Audio too short (minimum 1 second)"}},
        {"a second at the quiet limit", std::vector<float>(16000, 0.01f), 1, {}},
        {"two seconds below it",
         std::vector<float>(32000, 0.0099f),
         2,
         {"Audio too quiet or silent"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = sonavex::AudioValidation::validateAudio(c.samples);
        EXPECT_EQ(result.durationSeconds, c.duration);
        EXPECT_EQ(result.issues, c.issues);
        EXPECT_EQ(result.isValid, c.issues.empty());
    }
}

TEST(AudioValidationTest, EmbeddingsNeedFiniteValuesAndANormAboveATenth) {
    struct Case {
        std::vector<float> embedding;
        bool valid;
    };
    // For 256 equal values the norm is 16 times the value, so 0.5 gives 8. Only the single NaN or
    // infinity can then be the reason for a refusal.
    std::vector<float> withNaN(256, 0.5f);
    withNaN[100] = notANumber;
    std::vector<float> withInfinity(256, 0.5f);
    withInfinity[0] = floatInfinity;
    // The limit is exclusive: a norm of 0.1 is refused and 0.1001 passes.
    const Case cases[] = {
        {{}, false},
        {std::vector<float>(256, 0.006f), false},  // norm 0.096
        {std::vector<float>(256, 0.007f), true},   // norm 0.112
        {{0.1f}, false},
        {{0.1001f}, true},
        {withNaN, false},
        {withInfinity, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sonavex::AudioValidation::validateEmbedding(c.embedding), c.valid)
            << c.embedding.size() << " values from " << c.embedding.front();
    }
}

TEST(WaveformLoopingTest, ClipsRunOnThroughTheRowsAndShortOnesRepeatOverTheFirst) {
    const std::int64_t row = 160000;
    // Values count up from 1, so each sample names its own position and can be confused with
    // neither padding nor the -1 background. Floats hold integers of this size exactly.
    const auto counting = [](std::size_t n) {
        std::vector<float> clip(n);
        std::iota(clip.begin(), clip.end(), 1.0f);
        return clip;
    };
    // 48,000 samples restart at 48,000, 96,000 and 144,000, the last time cut after 16,000.
    for (const std::size_t samples : {1, 48000, 160000, 200000}) {
        SCOPED_TRACE(samples);
        const auto clip = counting(samples);
        // Room for three rows of 160000. The -1 marks samples that were never written.
        std::vector<float> waveform(480000, -1.0f);
        sonavex::fillLoopedWaveform(clip, waveform, row);
        for (std::size_t i = 0; i < static_cast<std::size_t>(row); ++i) {
            // For 48000 samples, index 48000 holds 1 again and the last index, 159999, holds
            // 159999 % 48000 + 1 = 16000.
            const float expected = samples < static_cast<std::size_t>(row)
                                       ? static_cast<float>(i % samples + 1)
                                       : static_cast<float>(i + 1);
            ASSERT_EQ(waveform[i], expected) << i;
        }
        // Past row 0 only what the clip itself holds, unpadded.
        for (std::size_t i = static_cast<std::size_t>(row); i < waveform.size(); ++i) {
            // A clip of 200000 samples runs 40000 into the second row and leaves the rest at -1;
            // looping is confined to the first row.
            ASSERT_EQ(waveform[i], i < samples ? static_cast<float>(i + 1) : -1.0f) << i;
        }
    }
    // No samples: nothing is written.
    std::vector<float> untouched(480000, -1.0f);
    sonavex::fillLoopedWaveform({}, untouched, row);
    EXPECT_EQ(untouched, std::vector<float>(480000, -1.0f));
}

TEST(WaveformLoopingTest, MasksKeepTheFramesTheAudioCoversAndRepeatInStep) {
    struct Case {
        std::int64_t samples;
        std::int64_t valid;
    };
    // The count is 589 * samples / 160000, rounded to the nearest and capped at 589. 48000 samples
    // give 176.7, so 177; 135 give 0.497, so 0; 136 give 0.501, so 1; 200000 would give 736 and is
    // capped.
    const Case cases[] = {{1, 0},        {135, 0},      {136, 1}, {48000, 177},
                          {160000, 589}, {200000, 589}, {0, 0},   {159999, 589}};
    for (const auto& c : cases) {
        EXPECT_EQ(sonavex::validMaskFrames(589, c.samples, 160000), c.valid) << c.samples;
    }
    EXPECT_EQ(sonavex::validMaskFrames(0, 48000, 160000), 0);

    std::vector<float> mask(589);
    std::iota(mask.begin(), mask.end(), 1.0f);
    std::vector<float> row(592, 0.0f);
    // The mask repeats with the period of its valid frames, matching the audio loop: frame 177
    // gets value 1 again and frame 588 gets 588 % 177 + 1 = 58. The row is three entries longer
    // than the mask, and those must keep their zeros.
    sonavex::fillLoopedMask(mask, 177, row);
    for (std::size_t f = 0; f < 589; ++f) {
        ASSERT_EQ(row[f], static_cast<float>(f % 177 + 1)) << f;
    }
    EXPECT_THAT(std::vector<float>(row.begin() + 589, row.end()), ElementsAre(0, 0, 0));

    std::vector<float> single(592, 0.0f);
    // One valid frame is the shortest period there is, and its value fills all 589 frames.
    sonavex::fillLoopedMask(mask, 1, single);
    EXPECT_EQ(std::count(single.begin(), single.begin() + 589, 1.0f), 589);

    std::vector<float> none(592, 0.0f);
    // Zero valid frames leave nothing to repeat, so the row stays as it was and no remainder by
    // zero is ever taken.
    sonavex::fillLoopedMask(mask, 0, none);
    EXPECT_EQ(none, std::vector<float>(592, 0.0f));
}
