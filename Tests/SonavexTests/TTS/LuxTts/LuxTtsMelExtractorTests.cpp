// The LuxTTS prompt mel: frame counts, the clamped mirror padding, the HTK filterbank, silence
// at the floor, and every value against a plain double-precision reading of the same rule.

#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsMelExtractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "TestSupport/Ramps.h"

namespace sonavex::tests {
namespace {

// Frame t of the padded signal through a periodic Hann window, a direct DFT, magnitudes, the
// filterbank and ln with the floor: every step in double.
std::vector<double> referenceLuxFrame(const std::vector<float>& padded, std::int64_t t,
                                      const std::vector<std::vector<float>>& filterbank) {
    constexpr int n = 1024;
    std::vector<double> windowed(n);
    for (int i = 0; i < n; ++i) {
        const double window = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * i / n));
        windowed[static_cast<std::size_t>(i)] =
            window * padded[static_cast<std::size_t>(t * 256 + i)];
    }
    std::vector<double> magnitude(513);
    for (int k = 0; k < 513; ++k) {
        double re = 0.0;
        double im = 0.0;
        for (int i = 0; i < n; ++i) {
            const double angle = -2.0 * std::numbers::pi * k * i / n;
            re += windowed[static_cast<std::size_t>(i)] * std::cos(angle);
            im += windowed[static_cast<std::size_t>(i)] * std::sin(angle);
        }
        magnitude[static_cast<std::size_t>(k)] = std::hypot(re, im);
    }
    std::vector<double> frame(100);
    for (std::size_t m = 0; m < 100; ++m) {
        double energy = 0.0;
        for (std::size_t k = 0; k < 513; ++k) {
            energy += filterbank[m][k] * magnitude[k];
        }
        frame[m] = std::log(std::max(energy, 1e-7));
    }
    return frame;
}

TEST(LuxTtsMelExtractorTest, FrameCountsRoundToTheNearestHop) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 0}, {127, 0}, {128, 1}, {256, 1}, {383, 1}, {384, 2}, {120000, 469},
    };
    LuxTtsMelExtractor extractor;
    for (const auto& [samples, frames] : cases) {
        EXPECT_EQ(LuxTtsMelExtractor::frameCount(samples), frames) << samples;
        const std::vector<float> audio(static_cast<std::size_t>(samples), 0.25f);
        EXPECT_EQ(extractor.extract(audio).size(), static_cast<std::size_t>(frames * 100))
            << samples;
    }
}

TEST(LuxTtsMelExtractorTest, EdgesMirrorWithoutTheEdgeSampleAndClampShortAudio) {
    const auto audio = testsupport::ramp(300);
    std::vector<float> padded;
    LuxTtsMelExtractor::mirrorPad(audio, padded);
    ASSERT_EQ(padded.size(), 1324u);
    for (std::size_t k = 0; k < 512; ++k) {
        // Left: positions 0 … 213 hold the last sample, then 298 down to 1.
        EXPECT_EQ(padded[k], k <= 213 ? 299.0f : static_cast<float>(512 - k)) << k;
        // Right: 298 down to 0, then sample 0 repeated.
        EXPECT_EQ(padded[300 + 512 + k], k <= 298 ? static_cast<float>(298 - k) : 0.0f) << k;
    }
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), padded.begin() + 512));
}

TEST(LuxTtsMelExtractorTest, TheFilterbankIsHtkTrianglesPeakingAtOneFromZeroToNyquist) {
    const auto filterbank = LuxTtsMelExtractor::htkMelFilterbank(1024, 100, 24000);
    ASSERT_EQ(filterbank.size(), 100u);
    // The first band starts at 0 Hz: bin 0 has no weight, bin 1 some.
    EXPECT_EQ(filterbank.front()[0], 0.0f);
    EXPECT_GT(filterbank.front()[1], 0.0f);
    // The last ends at 12 kHz (its edge through the mel scale and back): the top bin carries
    // next to no weight, the one below it some.
    EXPECT_NEAR(filterbank.back()[512], 0.0f, 1e-9f);
    EXPECT_GT(filterbank.back()[511], 0.0f);
    for (std::size_t m = 0; m < filterbank.size(); ++m) {
        ASSERT_EQ(filterbank[m].size(), 513u);
        const float peak = *std::max_element(filterbank[m].begin(), filterbank[m].end());
        EXPECT_GT(peak, 0.0f) << m;
        EXPECT_LE(peak, 1.0f) << m;
    }
    // No area normalisation: a wide band high up peaks near 1.
    EXPECT_GT(*std::max_element(filterbank[90].begin(), filterbank[90].end()), 0.9f);
}

TEST(LuxTtsMelExtractorTest, SilenceSitsAtTheLogFloor) {
    LuxTtsMelExtractor extractor;
    const auto frames = extractor.extract(std::vector<float>(2000, 0.0f));
    ASSERT_EQ(frames.size(), 800u);
    for (const float value : frames) {
        EXPECT_FLOAT_EQ(value, -16.118095f);
    }
}

TEST(LuxTtsMelExtractorTest, FramesFollowTheMagnitudeRuleInDouble) {
    std::vector<float> audio(1500);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        audio[i] = 0.3f * std::sin(0.07f * static_cast<float>(i)) +
                   0.1f * std::sin(0.9f * static_cast<float>(i));
    }
    LuxTtsMelExtractor extractor;
    const auto frames = extractor.extract(audio);
    const auto frameCount = LuxTtsMelExtractor::frameCount(1500);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(frameCount * 100));
    std::vector<float> padded;
    LuxTtsMelExtractor::mirrorPad(audio, padded);
    const auto filterbank = LuxTtsMelExtractor::htkMelFilterbank(1024, 100, 24000);
    for (std::int64_t t = 0; t < frameCount; ++t) {
        const auto expected = referenceLuxFrame(padded, t, filterbank);
        for (std::size_t m = 0; m < 100; ++m) {
            // Compared as energies: single-precision transforms are good to a few 1e-5 of
            // the signal's level, which bands near the floor magnify in the logarithm.
            const double energy = std::exp(expected[m]);
            EXPECT_NEAR(std::exp(frames[static_cast<std::size_t>(t) * 100 + m]), energy,
                        1e-3 * energy + 1e-3)
                << "frame " << t << " band " << m;
        }
    }
}

}  // namespace
}  // namespace sonavex::tests
