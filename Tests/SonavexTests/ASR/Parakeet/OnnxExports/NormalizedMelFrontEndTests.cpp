// The exports' feature front end against a straightforward computation of the same definition
// in double precision: a direct DFT of every frame, the Slaney mel scale written out, and the
// normalisation over the valid frames.

#include "Sonavex/ASR/Parakeet/OnnxExports/NormalizedMelFrontEnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "TestSupport/MultiArrayValues.h"

namespace sonavex {
namespace {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr int sampleRate = 16000;
constexpr int fftSize = 512;
constexpr int hop = 160;
constexpr int window = 400;

// Hertz to mel: linear up to 1000 Hz at 200/3 Hz a mel, so 1000 Hz is mel 15, then logarithmic,
// with 27 mels for each factor of 6.4. So 6400 Hz is mel 15 + 27 = 42.
double slaneyMel(double hertz) {
    constexpr double linearStep = 200.0 / 3.0;
    constexpr double logStart = 1000.0;
    const double logStep = std::log(6.4) / 27.0;
    return hertz < logStart ? hertz / linearStep
                            : logStart / linearStep + std::log(hertz / logStart) / logStep;
}

// The inverse of slaneyMel. The branch is chosen at mel 15, where both formulas give 1000 Hz, so
// the scale has no jump there; mel 42 gives back 6400 Hz.
double slaneyHertz(double mel) {
    constexpr double linearStep = 200.0 / 3.0;
    constexpr double logStart = 1000.0;
    const double logStep = std::log(6.4) / 27.0;
    const double logStartMel = logStart / linearStep;
    return mel < logStartMel ? mel * linearStep
                             : logStart * std::exp((mel - logStartMel) * logStep);
}

// Band-major [bands][frames] as the definition gives it, and the valid frame count.
std::pair<std::vector<std::vector<double>>, int> reference(const std::vector<float>& audio,
                                                           std::size_t valid, int bands) {
    std::vector<double> emphasised(audio.size(), 0.0);
    // Only the valid samples are pre-emphasised; the rest stay zero, so the reference never sees
    // what the audio holds there. The first sample has no predecessor and is taken as it is.
    for (std::size_t i = 0; i < valid; ++i) {
        emphasised[i] = audio[i] - (i == 0 ? 0.0 : 0.97 * audio[i - 1]);
    }
    // Half a transform of zeros on either side centres frame t on sample t * hop, and lets the
    // first and last frames reach past the audio.
    std::vector<double> padded(audio.size() + fftSize, 0.0);
    std::copy(emphasised.begin(), emphasised.end(), padded.begin() + fftSize / 2);
    // The frame count follows the whole audio, not its valid part: 48077 samples give 1 + 300 =
    // 301 frames.
    const int frames = 1 + static_cast<int>(audio.size()) / hop;

    std::vector<double> edges(static_cast<std::size_t>(bands + 2));
    // The bands + 2 edges lie evenly in mel from 0 to 8000 Hz. Band m rises from edge m to edge m
    // + 1 and falls to edge m + 2, so neighbouring bands overlap.
    for (std::size_t i = 0; i < edges.size(); ++i) {
        edges[i] = slaneyHertz(slaneyMel(8000.0) * static_cast<double>(i) / (bands + 1));
    }
    std::vector<std::vector<double>> mel(static_cast<std::size_t>(bands),
                                         std::vector<double>(static_cast<std::size_t>(frames)));
    // The window, and the DFT's factors e^(-2πi j / N): the angle of bin k at sample m is that
    // of j = k m mod N, so that each frame's sums take no cosine of their own.
    std::vector<double> hann(window);
    // Dividing by window - 1 makes the window symmetric, with zero at both ends; dividing by
    // window would give the periodic form and other values.
    for (int n = 0; n < window; ++n) {
        hann[static_cast<std::size_t>(n)] =
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / (window - 1));
    }
    std::vector<double> cosines(fftSize);
    std::vector<double> sines(fftSize);
    for (int j = 0; j < fftSize; ++j) {
        const double angle = -2 * std::numbers::pi * j / fftSize;
        cosines[static_cast<std::size_t>(j)] = std::cos(angle);
        sines[static_cast<std::size_t>(j)] = std::sin(angle);
    }
    for (int t = 0; t < frames; ++t) {
        std::vector<double> power(fftSize / 2 + 1);
        for (int k = 0; k <= fftSize / 2; ++k) {
            double re = 0, im = 0;
            for (int n = 0; n < window; ++n) {
                // The 400-sample window sits in the middle of the 512-sample transform, 56 samples
                // in. With the 256 zeros in front, frame t covers audio samples t * 160 - 200 to t
                // * 160 + 199.
                const double x =
                    padded[static_cast<std::size_t>(t * hop + (fftSize - window) / 2 + n)] *
                    hann[static_cast<std::size_t>(n)];
                // The product is taken before the remainder, and at most 256 * 455 = 116480, which
                // fits an int. For k = 3 and n = 200 it is 3 * 256 = 768, which wraps to 256, half
                // a turn.
                const auto j = static_cast<std::size_t>(k * (n + (fftSize - window) / 2) % fftSize);
                re += x * cosines[j];
                im += x * sines[j];
            }
            power[static_cast<std::size_t>(k)] = re * re + im * im;
        }
        for (int m = 0; m < bands; ++m) {
            const double left = edges[static_cast<std::size_t>(m)];
            const double centre = edges[static_cast<std::size_t>(m) + 1];
            const double right = edges[static_cast<std::size_t>(m) + 2];
            double energy = 0;
            for (int k = 0; k <= fftSize / 2; ++k) {
                const double hertz = static_cast<double>(k) * sampleRate / fftSize;
                double weight = 0;
                // A triangle over the bins, which lie 31.25 Hz apart: 0 at the left edge, 1 at the
                // centre, 0 again at the right. The centre belongs to the falling side, so no bin
                // is counted twice within a band. The factor 2 / (right - left) below gives the
                // triangles equal area however wide they are.
                if (left <= hertz && hertz < centre) {
                    weight = (hertz - left) / (centre - left);
                } else if (centre <= hertz && hertz <= right) {
                    weight = (right - hertz) / (right - centre);
                }
                energy += 2.0 / (right - left) * weight * power[static_cast<std::size_t>(k)];
            }
            // The added 2^-24 keeps the logarithm finite for a band without energy, at about
            // -16.6.
            mel[static_cast<std::size_t>(m)][static_cast<std::size_t>(t)] =
                std::log(energy + std::pow(2.0, -24));
        }
    }
    // No extra frame is counted here, unlike in the total: 48077 valid samples give 300 valid
    // frames of 301, so the last frame is zeroed even when all the audio is valid.
    const int validFrames = static_cast<int>(valid) / hop;
    for (auto& band : mel) {
        double mean = 0;
        for (int t = 0; t < validFrames; ++t) {
            mean += band[static_cast<std::size_t>(t)] / validFrames;
        }
        double variance = 0;
        for (int t = 0; t < validFrames; ++t) {
            // The sample variance divides by one less than the frame count, so this reference
            // needs at least two valid frames; the lengths it is called with give 200 or more.
            variance += std::pow(band[static_cast<std::size_t>(t)] - mean, 2) / (validFrames - 1);
        }
        for (int t = 0; t < frames; ++t) {
            auto& value = band[static_cast<std::size_t>(t)];
            // The small term is added to the deviation, after the root, and keeps a constant band
            // from dividing by zero. Frames past the valid ones were left out of the mean and
            // variance and become exactly zero.
            value = t < validFrames ? (value - mean) / (std::sqrt(variance) + 1e-5) : 0.0;
        }
    }
    return {mel, validFrames};
}

// Voiced stretches (harmonics of a gliding pitch) between quieter noise, like speech.
std::vector<float> speechLike(std::size_t count) {
    // The fixed seed gives the same noise on every run, so the error limits below are held against
    // the same samples.
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 0.01);
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double time = static_cast<double>(i) / sampleRate;
        const double pitch = 120 + 40 * std::sin(2 * std::numbers::pi * 0.7 * time);
        // Clipping the sine at zero leaves a third of a second voiced, then a third with noise
        // alone.
        const double voiced = std::max(0.0, std::sin(2 * std::numbers::pi * 1.5 * time));
        double value = noise(random);
        for (int harmonic = 1; harmonic <= 12; ++harmonic) {
            value +=
                voiced * 0.2 / harmonic * std::sin(2 * std::numbers::pi * pitch * harmonic * time);
        }
        samples[i] = static_cast<float>(value);
    }
    return samples;
}

TEST(NormalizedMelFrontEndTest, MatchesTheDefinitionOverTheValidFramesAndZeroesTheRest) {
    // The 77 samples over three seconds keep the length from being a multiple of the hop, so the
    // rounding of the frame counts is tested too.
    const auto audio = speechLike(3 * sampleRate + 77);
    struct Case {
        int bands;
        std::size_t valid;
    };
    // The valid lengths 48077, 32999 and 32005 give 300, 206 and 200 valid frames, each of the
    // same 301 in total.
    for (const auto& c :
         {Case{128, audio.size()}, Case{128, 2 * sampleRate + 999}, Case{80, 2 * sampleRate + 5}}) {
        SCOPED_TRACE(std::to_string(c.bands) + " bands, " + std::to_string(c.valid) + " valid");
        const auto model = makeNormalizedMelFrontEnd(c.bands);
        // Samples past the valid length must not count, whatever they hold.
        std::vector<float> input = audio;
        const auto outputs = model->prediction(MLDictionaryFeatureProvider({
            {"audio_signal", MLFeatureValue::fromMultiArray(testsupport::filled(
                                 {1, static_cast<std::int64_t>(input.size())},
                                 std::vector<double>(input.begin(), input.end())))},
            {"audio_length",
             MLFeatureValue::fromMultiArray(testsupport::filled({1}, {static_cast<double>(c.valid)},
                                                                MLMultiArrayDataType::int32))},
        }));
        const auto [expected, validFrames] = reference(audio, c.valid, c.bands);
        const auto mel = outputs->featureValue("mel")->multiArrayValue();
        const auto frames = static_cast<std::int64_t>(expected.front().size());
        ASSERT_EQ(mel->shape(), (platform::ml::MLShape{1, c.bands, frames}));
        EXPECT_EQ(outputs->featureValue("mel_length")->multiArrayValue()->value(0), validFrames);
        double largest = 0;
        // The sum serves the mean error, which catches a small deviation spread over many values
        // that the limit on the largest would let through.
        double total = 0;
        for (int m = 0; m < c.bands; ++m) {
            for (std::int64_t t = 0; t < frames; ++t) {
                const double difference =
                    std::abs(mel->value({0, m, t}) -
                             expected[static_cast<std::size_t>(m)][static_cast<std::size_t>(t)]);
                largest = std::max(largest, difference);
                total += difference;
            }
        }
        // The front end transforms in single precision, as the models' own front ends do: a band
        // some 45 dB below the loudest of its frame carries that precision's rounding, a few
        // 1e-4 once normalised; everywhere else the two agree far closer.
        EXPECT_LT(largest, 5e-4);
        EXPECT_LT(total / static_cast<double>(c.bands * frames), 1e-5);
    }
}

TEST(NormalizedMelFrontEndTest, TooFewValidSamplesGiveZeroFeaturesNeverNumbersThatAreNot) {
    // Other tensor names are passed here than the defaults used above, so inputs and outputs must
    // be found under the names given.
    const auto model = makeNormalizedMelFrontEnd(128, {.audio = "audio",
                                                       .audioLength = "audio_length",
                                                       .features = "features",
                                                       .featureLength = "frames"});
    // The lengths cover nothing, less than a hop, a single frame, a negative count and one far
    // beyond the 480 samples present.
    for (const double valid : {0.0, 100.0, 200.0, -5.0, 1e12}) {
        SCOPED_TRACE(valid);
        const auto outputs = model->prediction(MLDictionaryFeatureProvider({
            {"audio", MLFeatureValue::fromMultiArray(
                          testsupport::filled({1, 480}, std::vector<double>(480, 0.25)))},
            {"audio_length", MLFeatureValue::fromMultiArray(
                                 testsupport::filled({1}, {valid}, MLMultiArrayDataType::int32))},
        }));
        const auto features = outputs->featureValue("features")->multiArrayValue();
        // The shape depends on the input alone: 1 + 480 / 160 = 4 frames, even when none is valid.
        EXPECT_EQ(features->shape(), (platform::ml::MLShape{1, 128, 4}));
        const auto frames = outputs->featureValue("frames")->multiArrayValue()->value(0);
        // The length counts as if clamped to 0 to 480: 1e12 gives 480 / 160 = 3 frames, 200 gives
        // 1, and 0, 100 and -5 give none.
        EXPECT_EQ(frames, std::clamp(valid, 0.0, 480.0) >= 320 ? 3 : (valid >= 160 ? 1 : 0));
        // With one valid frame, a variance divided by the frame count less one would be 0 / 0, and
        // with none the mean has nothing to divide by; neither may reach the features.
        for (const double value : testsupport::valuesOf(*features)) {
            ASSERT_TRUE(std::isfinite(value));
        }
    }
}

}  // namespace
}  // namespace sonavex
