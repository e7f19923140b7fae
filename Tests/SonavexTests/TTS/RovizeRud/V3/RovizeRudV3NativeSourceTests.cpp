// The v3 harmonic source: its parameters file, the excitation waveform and its spectrum,
// against values worked by hand on small inputs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Errors/Error.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Error.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3NativeSource.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::RovizeRudV3Error;
using sonavex::RovizeRudV3NativeSource;

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Harmonic 1 alone at weight 1, no bias, zero bases.
RovizeRudV3NativeSource::Parameters firstHarmonic() {
    return {{1, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0F, std::vector<float>(220), std::vector<float>(220)};
}

std::optional<RovizeRudV3Error> v3FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const RovizeRudV3Error& error) {
        return error;
    }
    ADD_FAILURE() << "no RovizeRudV3Error was thrown";
    return std::nullopt;
}

// The phase of harmonic 1 at the end of the first frame of `hertz`, worked in double precision.
double firstFramePhase(double hertz) {
    return 2.0 * std::numbers::pi * hertz / 24000.0 * 300.0;
}

}  // namespace

TEST(RovizeRudV3NativeSourceTest, OneVoicedFrameHoldsItsPhaseOverAll300Samples) {
    const RovizeRudV3NativeSource source(firstHarmonic());
    const auto samples = source.waveform(std::vector<float>{100.0F});
    ASSERT_EQ(samples.size(), 300u);
    const double expected = std::tanh(0.003 * 0.01 + 0.1 * std::sin(firstFramePhase(100.0)));
    for (const float sample : samples) {
        EXPECT_NEAR(sample, expected, 1e-5);
    }
}

TEST(RovizeRudV3NativeSourceTest, SamplesBetweenFrameCentresMixTheTwoPhases) {
    const RovizeRudV3NativeSource source(firstHarmonic());
    const auto samples = source.waveform(std::vector<float>{100.0F, 300.0F});
    ASSERT_EQ(samples.size(), 600u);
    const double first = firstFramePhase(100.0);
    const double second = first + firstFramePhase(300.0);
    const auto at = [](double phase) { return std::tanh(0.003 * 0.01 + 0.1 * std::sin(phase)); };
    EXPECT_NEAR(samples[0], at(first), 1e-5);
    EXPECT_NEAR(samples[599], at(second), 1e-5);
    // Sample 300 sits 0.5 + 1/600 of the way from the first frame's centre to the second's.
    const double f = 300.5 / 300.0 - 0.5;
    EXPECT_NEAR(samples[300], at((1 - f) * first + f * second), 1e-4);
}

TEST(RovizeRudV3NativeSourceTest, AConstantPitchGivesOneSteadySineOverManyFrames) {
    const RovizeRudV3NativeSource source(firstHarmonic());
    const std::size_t frames = 40;
    const auto samples = source.waveform(std::vector<float>(frames, 100.0F));
    ASSERT_EQ(samples.size(), frames * 300);
    // Frame l ends at phase (l + 1) × p; each sample takes the phase at its centre, held flat
    // before the first frame's centre and after the last one's.
    const double p = firstFramePhase(100.0);
    for (std::size_t s = 0; s < samples.size(); ++s) {
        const double x = std::clamp((static_cast<double>(s) + 0.5) / 300.0 - 0.5, 0.0,
                                    static_cast<double>(frames - 1));
        ASSERT_NEAR(samples[s], std::tanh(0.003 * 0.01 + 0.1 * std::sin((1 + x) * p)), 1e-4)
            << "sample " << s;
    }
}

TEST(RovizeRudV3NativeSourceTest, UnvoicedFramesGiveTheWeightedFloor) {
    RovizeRudV3NativeSource::Parameters parameters{{0.5F, -1, 2, 0.25F, 1, 1, -3, 4, 1},
                                                   0.125F,
                                                   std::vector<float>(220),
                                                   std::vector<float>(220)};
    const RovizeRudV3NativeSource source(parameters);
    const auto samples = source.waveform(std::vector<float>{0.0F, 10.0F, -50.0F});
    const double expected = std::tanh(0.125 + 0.00033333335 * 5.75);
    for (const float sample : samples) {
        ASSERT_NEAR(sample, expected, 1e-6);
    }
    // Just above the threshold the sines join in.
    const auto voiced = source.waveform(std::vector<float>{10.000001F});
    EXPECT_NE(voiced[0], samples[0]);
}

TEST(RovizeRudV3NativeSourceTest, RefusesF0CountsAndValuesOutsideTheContract) {
    const RovizeRudV3NativeSource source(firstHarmonic());
    const auto refusal = RovizeRudV3Error::invalidInput("Expected 1...4000 finite F0 frames");
    EXPECT_EQ(source.waveform(std::vector<float>(4000, 120.0F)).size(), 1'200'000u);
    for (const auto& f0 : {std::vector<float>{}, std::vector<float>(4001, 120.0F),
                           std::vector<float>{100.0F, std::nanf("")},
                           std::vector<float>{std::numeric_limits<float>::infinity()}}) {
        EXPECT_EQ(v3FailureOf([&] { source.waveform(f0); }), refusal);
    }
}

TEST(RovizeRudV3NativeSourceTest, SpectrumFramesEveryFifthSampleOfTheExtendedWaveform) {
    auto parameters = firstHarmonic();
    // Bin 1: real part the frame's sample 10, imaginary part its sample 11.
    parameters.realBasis[20 + 10] = 1;
    parameters.imagBasis[20 + 11] = 1;
    // Bin 0 and bin 10: imaginary parts that must be dropped.
    std::fill_n(parameters.realBasis.begin(), 20, 1.0F);
    std::fill_n(parameters.imagBasis.begin(), 20, 1.0F);
    parameters.realBasis[200 + 10] = -1;
    std::fill_n(parameters.imagBasis.begin() + 200, 20, 5.0F);
    const RovizeRudV3NativeSource source(parameters);

    const auto values = source.spectrum(std::vector<float>{1, 2, 3, 4, 5, 6});
    ASSERT_EQ(values.size(), 22u * 2u);
    const auto magnitude = [&](int bin, int frame) { return values[bin * 2 + frame]; };
    const auto phase = [&](int bin, int frame) { return values[(11 + bin) * 2 + frame]; };
    // Frame 0 starts at the first sample's ten repeats, so its samples 10 and 11 are 1 and 2;
    // frame 1 starts five later, where the 6 and its repeats stand.
    EXPECT_FLOAT_EQ(magnitude(1, 0), std::sqrt(5.0F));
    EXPECT_FLOAT_EQ(phase(1, 0), std::atan2(2.0F, 1.0F));
    EXPECT_FLOAT_EQ(magnitude(1, 1), std::sqrt(72.0F));
    EXPECT_FLOAT_EQ(phase(1, 1), pi / 4);
    // Bin 0 sums the frame: ten repeats of 1, the six samples, four repeats of 6.
    EXPECT_FLOAT_EQ(magnitude(0, 0), 10 * 1 + (1 + 2 + 3 + 4 + 5 + 6) + 4 * 6);
    EXPECT_FLOAT_EQ(phase(0, 0), 0.0F);
    EXPECT_FLOAT_EQ(magnitude(10, 0), 1.0F);
    EXPECT_FLOAT_EQ(phase(10, 0), pi);
    // A bin whose bases are zero keeps the floor: √(1e-14) = 1e-7, phase atan2(0, 0) = 0.
    EXPECT_NEAR(magnitude(5, 1), 1e-7, 1e-12);
    EXPECT_EQ(phase(5, 1), 0.0F);
}

TEST(RovizeRudV3NativeSourceTest, SpectrumHasAFrameForEveryFiveSamplesAndOneMore) {
    const RovizeRudV3NativeSource source(firstHarmonic());
    for (const auto& [samples, frames] : std::vector<std::pair<std::size_t, std::size_t>>{
             {1, 1}, {4, 1}, {5, 2}, {600, 121}, {1200, 241}}) {
        EXPECT_EQ(source.spectrum(std::vector<float>(samples, 0.5F)).size(), 22 * frames);
    }
    const auto refusal = RovizeRudV3Error::invalidInput("Expected finite nonempty waveform");
    EXPECT_EQ(v3FailureOf([&] { source.spectrum({}); }), refusal);
    EXPECT_EQ(v3FailureOf([&] { source.spectrum(std::vector<float>{0, std::nanf("")}); }), refusal);
}

TEST(RovizeRudV3NativeSourceTest, AWorkspaceReusedAcrossLengthsGivesWhatFreshBuffersGive) {
    std::vector<float> basis(220);
    for (std::size_t i = 0; i < basis.size(); ++i) {
        basis[i] = std::sin(static_cast<float>(i));
    }
    const RovizeRudV3NativeSource source({{0.5F, -1, 2, 0.25F, 1, 1, -3, 4, 1},
                                          0.125F,
                                          basis,
                                          std::vector<float>(basis.rbegin(), basis.rend())});
    RovizeRudV3NativeSource::Workspace workspace;
    // Longest first, so that later calls find longer buffers holding older values; the block
    // edges at every sixteenth frame fall inside the longer runs.
    for (const std::size_t frames : {4000, 7, 2500, 1, 33, 16, 4000}) {
        SCOPED_TRACE(frames);
        std::vector<float> f0(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            f0[i] = i % 5 == 0 ? 0.0F : 90.0F + static_cast<float>((i * 37) % 200);
        }
        const std::vector<float> freshWaveform = source.waveform(f0);
        const auto waveform = source.waveform(f0, workspace);
        ASSERT_EQ(std::vector<float>(waveform.begin(), waveform.end()), freshWaveform);
        const auto spectrum = source.spectrum(waveform, workspace);
        ASSERT_EQ(std::vector<float>(spectrum.begin(), spectrum.end()),
                  source.spectrum(freshWaveform));
    }
}

TEST(RovizeRudV3NativeSourceTest, ParametersFileIsCheckedForCountsAndFiniteNumbers) {
    testsupport::TemporaryDirectory folder;
    const auto write = [&](const auto& edit) {
        platform::json::Value root{{"linear_weights", std::vector<float>(9, 0.5F)},
                                   {"linear_bias", 0.25},
                                   {"real_basis", std::vector<float>(220, 1.0F)},
                                   {"imag_basis", std::vector<float>(220, -1.0F)},
                                   {"comment", "ignored"}};
        edit(root);
        return folder.write("native-source.json", root.dump());
    };
    const auto source = RovizeRudV3NativeSource::load(write([](auto&) {}));
    EXPECT_EQ(source.parameters().linearBias, 0.25F);
    EXPECT_EQ(source.parameters().imagBasis.back(), -1.0F);

    const auto refusal = RovizeRudV3Error::invalidInput("Invalid native source parameters");
    for (const auto& edit : std::vector<std::function<void(platform::json::Value&)>>{
             [](auto& root) { root["linear_weights"] = std::vector<float>(8, 0.5F); },
             [](auto& root) { root["real_basis"] = std::vector<float>(221, 0.5F); },
             [](auto& root) { root["linear_bias"] = 1e39; },
             [](auto& root) { root["imag_basis"][7] = -1e300; },
         }) {
        const auto file = write(edit);
        EXPECT_EQ(v3FailureOf([&] { RovizeRudV3NativeSource::load(file); }), refusal);
    }
    const auto stringBias = write([](auto& root) { root["linear_bias"] = "0.25"; });
    EXPECT_THROW(RovizeRudV3NativeSource::load(stringBias), platform::json::Error);
    const auto noBasis = write([](auto& root) { root.erase("imag_basis"); });
    EXPECT_THROW(RovizeRudV3NativeSource::load(noBasis), platform::json::Error);
    EXPECT_THROW(RovizeRudV3NativeSource::load(folder / "none.json"), platform::Error);
}
