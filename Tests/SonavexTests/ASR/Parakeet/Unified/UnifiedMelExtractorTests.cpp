// The unified features of one window: the shared log-mel front end, exactly totalFrames frames,
// each band normalised over the frames of real audio and zero after them.

#include "Sonavex/ASR/Parakeet/Unified/UnifiedMelExtractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using sonavex::AudioMelSpectrogram;
using sonavex::UnifiedMelExtractor;

std::vector<float> toneWindow(std::size_t samples, std::size_t audible) {
    std::vector<float> window(samples, 0.0f);
    for (std::size_t i = 0; i < audible; ++i) {
        const double t = static_cast<double>(i) / 16000.0;
        window[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t) +
                                       0.05 * std::sin(2 * std::numbers::pi * 3100 * t * t));
    }
    return window;
}

// The features as the model expects them, computed here in double precision.
std::vector<double> reference(const std::vector<float>& window, std::int64_t validFrames,
                              std::int64_t totalFrames) {
    AudioMelSpectrogram front(AudioMelSpectrogram::Configuration{});
    const auto flat = front.computeFlatTransposed(
        window, 0.0f, AudioMelSpectrogram::PaddingMode::center, totalFrames);
    std::vector<double> expected(static_cast<std::size_t>(128 * totalFrames), 0.0);
    for (std::int64_t m = 0; m < 128; ++m) {
        double sum = 0;
        for (std::int64_t t = 0; t < validFrames; ++t) {
            sum += flat.mel[static_cast<std::size_t>(t * 128 + m)];
        }
        const double mean = sum / static_cast<double>(validFrames);
        double squares = 0;
        for (std::int64_t t = 0; t < validFrames; ++t) {
            const double deviation = flat.mel[static_cast<std::size_t>(t * 128 + m)] - mean;
            squares += deviation * deviation;
        }
        const double deviation =
            std::sqrt(squares / static_cast<double>(std::max<std::int64_t>(validFrames - 1, 1))) +
            0.00001;
        for (std::int64_t t = 0; t < validFrames; ++t) {
            expected[static_cast<std::size_t>(m * totalFrames + t)] =
                (flat.mel[static_cast<std::size_t>(t * 128 + m)] - mean) / deviation;
        }
    }
    return expected;
}

TEST(UnifiedMelExtractorTest, BandsAreNormalisedOverTheFramesOfRealAudio) {
    UnifiedMelExtractor extractor(128, 122880);
    EXPECT_EQ(extractor.totalFrames(), 769);
    EXPECT_EQ(UnifiedMelExtractor(128, 240000).totalFrames(), 1501);

    const auto window = toneWindow(122880, 40000);
    const auto features = extractor.features(window, 40000);
    EXPECT_EQ(features.mel->shape(), (platform::ml::MLShape{1, 128, 769}));
    EXPECT_EQ(features.length->dataType(), platform::ml::MLMultiArrayDataType::int32);
    EXPECT_EQ(features.length->value(0), 250);
    const auto expected = reference(window, 250, 769);
    const float* values = features.mel->data<float>();
    double largest = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_NEAR(values[i], expected[i], 2e-3 * (1 + std::fabs(expected[i]))) << i;
        largest = std::max(largest, std::fabs(expected[i]));
    }
    EXPECT_GT(largest, 1.0);
    // Past the real audio every frame is zero, though the front end saw the zero padding.
    for (std::int64_t m = 0; m < 128; ++m) {
        for (std::int64_t t = 250; t < 769; ++t) {
            ASSERT_EQ(values[m * 769 + t], 0.0f);
        }
    }
}

TEST(UnifiedMelExtractorTest, WithoutAWholeHopOfAudioEverythingIsZero) {
    UnifiedMelExtractor extractor(128, 122880);
    const auto window = toneWindow(122880, 400);
    for (const std::int64_t validCount : {0, 1, 159, 160, 319}) {
        SCOPED_TRACE(validCount);
        const auto features = extractor.features(window, validCount);
        EXPECT_EQ(features.length->value(0), validCount / 160);
        const float* values = features.mel->data<float>();
        // One frame has no deviation: it normalises to 0 with the divisor 1.
        for (std::int64_t i = 0; i < features.mel->count(); ++i) {
            ASSERT_EQ(values[i], 0.0f) << i;
        }
    }
    // More real samples than the window holds frames for: all of them count.
    EXPECT_EQ(extractor.features(toneWindow(122880, 122880), 1'000'000).length->value(0), 769);
}

}  // namespace
