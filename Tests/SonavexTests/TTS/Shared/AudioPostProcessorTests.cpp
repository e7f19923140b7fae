// The synthesis audio post-processing: the RC high- and low-pass and the high shelf against
// samples worked out by hand in 32-bit arithmetic, sines measured through them, and the rates
// and cutoffs no filter can be formed from.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "Sonavex/TTS/Shared/AudioPostProcessor.h"

using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::Pointwise;

namespace {

namespace post = sonavex::AudioPostProcessor;

// The amplitude is 0.5 and the length is cut to whole samples. The phase is computed in double
// from the index, so no rounding error builds up along the signal. The first sample is 0.
std::vector<float> sine(double hertz, float sampleRate, double seconds) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * sampleRate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(
            0.5 * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / sampleRate));
    }
    return samples;
}

// The root mean square of the second half, after the filter has settled.
double settledRms(const std::vector<float>& samples) {
    // Needs at least one sample, as an empty list would divide zero by zero. The sum is kept in
    // double so that adding thousands of small squares loses little.
    double sum = 0;
    const std::size_t half = samples.size() / 2;
    for (std::size_t i = half; i < samples.size(); ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return std::sqrt(sum / static_cast<double>(samples.size() - half));
}

// The gain a filter gives a sine, measured.
double measuredGain(const std::function<void(std::vector<float>&)>& filter, double hertz,
                    float sampleRate) {
    auto samples = sine(hertz, sampleRate, 1.0);
    // The level has to be taken before the filter runs, because the filter overwrites the samples.
    // Dividing by it cancels the sine's own amplitude. One second of signal leaves half a second
    // to measure, which holds whole cycles at the frequencies used below, 10 of them at 20 Hz.
    const double before = settledRms(samples);
    filter(samples);
    return settledRms(samples) / before;
}

}  // namespace

TEST(AudioPostProcessorTest, FiltersGiveTheSamplesWorkedOutByHand) {
    // At rate 10 and cutoff 1 the factor is RC / (RC + dt) = 0.15915 / 0.25915 = 0.61413. The
    // first sample passes through but the remembered output starts at 0, so the second is 0.61413
    // * (0 + 0 - 1) = -0.61413, and the last is 0.61413 * (-0.37716 + 0.5) = 0.07544.
    std::vector<float> highPass{1.0f, 0.0f, 0.0f, 0.5f};
    post::removeRumble(highPass, 10.0f, 1.0f);
    EXPECT_THAT(highPass,
                Pointwise(FloatNear(1e-6f), {1.0f, -0.61413050f, -0.37715626f, 0.07544209f}));

    // The low-pass moves toward each input by 1 - 0.61413 = 0.38587 of the distance: 0 to 0.38587,
    // then 0.38587 + 0.38587 * 0.61413 = 0.62284, then toward -1, ending at -0.00336.
    std::vector<float> lowPass{0.0f, 1.0f, 1.0f, -1.0f};
    post::smoothHighFrequencies(lowPass, 10.0f, 1.0f);
    EXPECT_THAT(lowPass,
                Pointwise(FloatNear(1e-6f), {0.0f, 0.38586953f, 0.62284380f, -0.00336215f}));

    // The shelf runs from the first sample: an impulse gives b0 first.
    std::vector<float> shelf{1.0f, 0.0f, 0.0f, 0.0f};
    post::deEss(shelf, 48.0f, 6.0f, -6.0f);
    EXPECT_THAT(shelf,
                Pointwise(FloatNear(1e-6f), {0.60184908f, 0.18461525f, 0.13613638f, 0.07629284f}));
}

TEST(AudioPostProcessorTest, ShortListsAreLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(std::vector<float>&)> filter;
        std::size_t untouchedUpTo;
    };
    // The shelf leaves up to two samples alone, the RC filters one. The chain's limit is also one,
    // because its high-pass already changes a list of two: a constant 0.75 would become 0.75, 0.
    const std::vector<Case> cases = {
        {"removeRumble", [](auto& s) { post::removeRumble(s, 24000, 80); }, 1},
        {"smoothHighFrequencies", [](auto& s) { post::smoothHighFrequencies(s, 24000, 1e4); }, 1},
        {"deEss", [](auto& s) { post::deEss(s, 24000, 6000, -6); }, 2},
        {"chain", [](auto& s) { post::applyTtsPostProcessing(s, 24000, -6, true); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t count = 0; count <= c.untouchedUpTo; ++count) {
            std::vector<float> samples(count, 0.75f);
            c.filter(samples);
            EXPECT_EQ(samples, std::vector<float>(count, 0.75f));
        }
    }
}

TEST(AudioPostProcessorTest, TheRcFiltersKeepTheFirstSampleAndTheShelfDoesNot) {
    // A constant has no change from sample to sample, and the remembered output starts at 0, so
    // everything after the kept first sample is exactly 0.
    std::vector<float> constant(100, 0.25f);
    post::removeRumble(constant, 24000, 80);
    EXPECT_EQ(constant[0], 0.25f);
    EXPECT_TRUE(std::all_of(constant.begin() + 1, constant.end(), [](float x) { return x == 0; }));

    auto smoothed = sine(3000, 24000, 0.01);
    // The sine begins at 0, which would look the same whether the filter kept the first sample or
    // scaled it. A value of 0.4 tells the two apart.
    smoothed[0] = 0.4f;
    post::smoothHighFrequencies(smoothed, 24000, 10000);
    EXPECT_EQ(smoothed[0], 0.4f);

    // Three samples are the fewest the shelf works on.
    std::vector<float> shelved{0.4f, 0.1f, -0.2f};
    post::deEss(shelved, 24000, 6000, -6);
    EXPECT_NE(shelved[0], 0.4f);
}

// The gains expected are the filters' frequency responses worked out analytically.
TEST(AudioPostProcessorTest, SinesAreShapedAsTheFiltersPromise) {
    const auto rumble = [](std::vector<float>& s) { post::removeRumble(s, 24000, 80); };
    EXPECT_THAT(measuredGain(rumble, 20, 24000), ::testing::DoubleNear(0.2424, 0.005));
    // The sampled filter stays a little under 1 even far above its cutoff. Its factor is about
    // 0.9795 at this rate, which gives 0.9866 at 1000 Hz where the analog circuit would give
    // 0.9968.
    EXPECT_THAT(measuredGain(rumble, 1000, 24000), ::testing::DoubleNear(0.9866, 0.005));

    const auto deEss = [](std::vector<float>& s) { post::deEss(s, 24000, 6000, -6); };
    // A cut of 6 dB is a factor of 10^(-6/20) = 0.5012, and at 10000 Hz the shelf has almost
    // reached it. At 200 Hz, far below the cutoff, the sine passes unchanged.
    EXPECT_THAT(measuredGain(deEss, 10000, 24000), ::testing::DoubleNear(0.5031, 0.005));
    EXPECT_THAT(measuredGain(deEss, 200, 24000), ::testing::DoubleNear(1.0, 0.005));

    // A reduction of 0 dB still runs the shelf arithmetic, so the result is compared within a
    // tolerance and not for equality.
    const auto flat = [](std::vector<float>& s) { post::deEss(s, 24000, 6000, 0); };
    auto samples = sine(10000, 24000, 0.05);
    const auto original = samples;
    flat(samples);
    EXPECT_THAT(samples, Pointwise(FloatNear(1e-5f), original));
}

TEST(AudioPostProcessorTest, TheChainRunsOnlyTheStepsItIsAskedFor) {
    // The fixed seed makes the noise the same on each run, and the unsigned product wraps by
    // definition. Shifting by 8 leaves 24 bits, which a float holds exactly, so samples lie from
    // -0.5 up to but not including 0.5. The first state is 1025555898, which gives 4006077 /
    // 16777216 - 0.5 = -0.2612.
    const auto noise = [] {
        std::vector<float> samples(2400);
        std::uint32_t state = 7;
        for (auto& sample : samples) {
            state = state * 1664525u + 1013904223u;
            sample = static_cast<float>(state >> 8) / static_cast<float>(1 << 24) - 0.5f;
        }
        return samples;
    }();
    struct Case {
        const char* name;
        float deEssAmount;
        bool smoothing;
        std::function<void(std::vector<float>&)> expected;
    };
    // The expected sides spell out the cutoffs the chain uses by itself: 80, 6000 and 10000.
    // Comparisons with NaN are false, so a skip written as `amount >= 0` would let that case
    // through to the shelf.
    const std::vector<Case> cases = {
        {"high-pass only", 0.0f, false, [](auto& s) { post::removeRumble(s, 24000, 80); }},
        {"a positive amount skips the shelf", 3.0f, false,
         [](auto& s) { post::removeRumble(s, 24000, 80); }},
        {"not a number skips the shelf", std::numeric_limits<float>::quiet_NaN(), false,
         [](auto& s) { post::removeRumble(s, 24000, 80); }},
        {"all three in order", -6.0f, true,
         [](auto& s) {
             post::removeRumble(s, 24000, 80);
             post::deEss(s, 24000, 6000, -6);
             post::smoothHighFrequencies(s, 24000, 10000);
         }},
        {"smoothing without the shelf", 0.0f, true,
         [](auto& s) {
             post::removeRumble(s, 24000, 80);
             post::smoothHighFrequencies(s, 24000, 10000);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto actual = noise;
        auto expected = noise;
        post::applyTtsPostProcessing(actual, 24000, c.deEssAmount, c.smoothing);
        c.expected(expected);
        // Exact equality holds because both sides run the same functions in the same order on
        // copies of the same noise.
        EXPECT_EQ(actual, expected);
    }
}

TEST(AudioPostProcessorTest, TheShelfAtOrAboveHalfTheRateLeavesTheSamplesUnchanged) {
    // At 8 kHz a 6 kHz shelf cannot be formed: before, it ran away to infinity within a few
    // hundred samples.
    const auto samples = sine(440, 8000, 1.0);
    // 4000 is exactly half of 8000, so the limit itself counts as too high.
    for (const float cutoff : {6000.0f, 4000.0f}) {
        auto filtered = samples;
        post::deEss(filtered, 8000, cutoff, -6);
        EXPECT_EQ(filtered, samples) << cutoff;
    }
    // The high-pass still runs at this rate and changes the samples, so the chain is checked for
    // finite values and not against its input.
    auto chained = samples;
    post::applyTtsPostProcessing(chained, 8000, -6, true);
    EXPECT_TRUE(
        std::all_of(chained.begin(), chained.end(), [](float x) { return std::isfinite(x); }));

    // One hertz under the limit the shelf is formed, so here it must stay stable rather than be
    // skipped.
    auto justBelow = samples;
    post::deEss(justBelow, 8000, 3999, -6);
    EXPECT_TRUE(
        std::all_of(justBelow.begin(), justBelow.end(), [](float x) { return std::isfinite(x); }));
}

TEST(AudioPostProcessorTest, RatesAndCutoffsThatAreNotFinitePositiveLeaveTheSamplesUnchanged) {
    const auto samples = sine(440, 24000, 0.1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> bad{0.0f, -24000.0f, nan, inf, -inf};
    using Filter = std::function<void(std::vector<float>&, float rate, float cutoff)>;
    const std::vector<std::pair<const char*, Filter>> filters = {
        {"removeRumble", [](auto& s, float r, float c) { post::removeRumble(s, r, c); }},
        {"smoothHighFrequencies",
         [](auto& s, float r, float c) { post::smoothHighFrequencies(s, r, c); }},
        {"deEss", [](auto& s, float r, float c) { post::deEss(s, r, c, -6); }},
    };
    for (const auto& [name, filter] : filters) {
        for (const float value : bad) {
            SCOPED_TRACE(std::string(name) + " with " + std::to_string(value));
            // One argument is bad at a time. The other stays usable, and 1000 is well under half
            // of 24000, so the half-rate rule can't be what leaves the samples alone. A NaN
            // written into the samples would also fail the comparison, as NaN never equals itself.
            auto badRate = samples;
            filter(badRate, value, 1000);
            EXPECT_EQ(badRate, samples);
            auto badCutoff = samples;
            filter(badCutoff, 24000, value);
            EXPECT_EQ(badCutoff, samples);
        }
    }
    auto unknownReduction = samples;
    post::deEss(unknownReduction, 24000, 6000, nan);
    EXPECT_EQ(unknownReduction, samples);
}
