// The Cohere mel front end: frame counts, window, filter bank, and the features against a
// direct DFT in double precision.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Sonavex/ASR/Cohere/CohereLogMel.h"
#include "Sonavex/Shared/LogMelFeatures.h"

using sonavex::AudioMelSpectrogram;
using sonavex::CohereMelSpectrogram;

namespace {

// Builds the settings by position, so a field inserted into Config or moved within it shifts the
// values after it. The tests vary the four parameters; the hop of 160 samples is fixed, and the
// frame counts expected below rest on it.
CohereMelSpectrogram::Config config(int winLength = 400, float preemph = 0.97f,
                                    float magPower = 2.0f, int nMels = 128) {
    return {16000, winLength, 160, nMels, 0.0f, 8000.0f, preemph, magPower, 5.9604645e-8f, 1e-5f};
}

// The features as the algorithm defines them, in double precision with a direct DFT, over the
// front end's own window and filter bank.
std::vector<std::vector<double>> reference(const CohereMelSpectrogram& mel,
                                           const std::vector<float>& audio) {
    const auto& c = mel.config();
    const auto n = static_cast<std::int64_t>(audio.size());
    const auto fft = static_cast<std::int64_t>(mel.nFFT());
    const std::int64_t half = fft / 2;
    // Half a transform of zeros goes on either side, which centres frame t on sample t × hop and
    // lets the first frame start before the audio does.
    std::vector<double> padded(static_cast<std::size_t>(n + 2 * half), 0.0);
    for (std::int64_t i = 0; i < n; ++i) {
        // Pre-emphasis subtracts a share of the sample before. The first sample has none before it
        // and passes unchanged.
        const double previous = i > 0 && c.preemph != 0 && n >= 2 ? audio[i - 1] : 0.0;
        padded[static_cast<std::size_t>(half + i)] = audio[i] - c.preemph * previous;
    }
    // For 2000 samples and a transform of 512, the padded 2512 samples give (2512 - 512) / 160 + 1
    // = 13 frames, while valid is 2000 / 160 = 12. The thirteenth frame keeps the zeros it is
    // created with.
    const std::int64_t frames = (static_cast<std::int64_t>(padded.size()) - fft) / c.hopLength + 1;
    const std::int64_t valid = n / c.hopLength;
    std::vector<std::vector<double>> features(mel.melFilter().size(),
                                              std::vector<double>(frames, 0.0));
    for (std::int64_t t = 0; t < valid; ++t) {
        std::vector<double> spectrum(static_cast<std::size_t>(half + 1));
        // A real signal has a mirrored spectrum, so bins 0 to half, 257 of them for a transform of
        // 512, hold everything the filters need.
        for (std::int64_t k = 0; k <= half; ++k) {
            double re = 0;
            double im = 0;
            for (std::int64_t j = 0; j < fft; ++j) {
                const double sample = padded[static_cast<std::size_t>(t * c.hopLength + j)] *
                                      mel.paddedWindow()[static_cast<std::size_t>(j)];
                const double angle = -2 * std::numbers::pi * k * j / fft;
                re += sample * std::cos(angle);
                im += sample * std::sin(angle);
            }
            // The magnitude is raised to magPower: 2 gives the power spectrum, 1 leaves the
            // magnitude as it is.
            spectrum[static_cast<std::size_t>(k)] = std::pow(std::hypot(re, im), c.magPower);
        }
        for (std::size_t b = 0; b < features.size(); ++b) {
            double energy = 0;
            for (std::int64_t k = 0; k <= half; ++k) {
                energy += mel.melFilter()[b][static_cast<std::size_t>(k)] * spectrum[k];
            }
            // The guard inside the logarithm keeps a band without energy finite.
            features[b][t] = std::log(energy + c.logZeroGuard);
        }
    }
    // With a single valid frame the deviation would divide by valid - 1 = 0, and with none the
    // mean would divide by zero, so normalisation starts at two frames.
    if (valid > 1) {
        for (auto& row : features) {
            double mean = 0;
            for (std::int64_t t = 0; t < valid; ++t) {
                mean += row[t];
            }
            mean /= valid;
            double squares = 0;
            for (std::int64_t t = 0; t < valid; ++t) {
                squares += (row[t] - mean) * (row[t] - mean);
            }
            const double deviation = std::sqrt(squares / (valid - 1));
            for (std::int64_t t = 0; t < valid; ++t) {
                // Epsilon keeps a constant band, whose deviation is zero, from becoming 0 / 0. The
                // frames past valid are left out of the statistics and stay zero.
                row[t] = (row[t] - mean) / (deviation + c.cmvnEpsilon);
            }
        }
    }
    return features;
}

// The generator is seeded anew on each call, so equal counts give equal samples and a shorter
// request is the start of a longer one.
std::vector<float> noise(std::size_t count) {
    std::mt19937 random(7);
    std::normal_distribution<float> normal(0.0f, 0.1f);
    std::vector<float> samples(count);
    for (auto& sample : samples) {
        sample = normal(random);
    }
    return samples;
}

}  // namespace

TEST(CohereMelSpectrogramTest, FeaturesMatchADirectTransformInDoublePrecision) {
    struct Case {
        const char* name;
        CohereMelSpectrogram::Config config;
        std::size_t samples;
    };
    // The direct transform evaluates 512 × 257 sine and cosine pairs for each frame, so the audio
    // stays short. The last case has a window of 256 in a transform of 256, which leaves no zeros
    // around the window.
    for (const auto& c :
         std::vector<Case>{{"power spectrum", config(400, 0.97f, 2.0f, 16), 2000},
                           {"magnitudes, no pre-emphasis", config(400, 0.0f, 1.0f, 16), 1700},
                           {"a window filling the transform", config(256, 0.97f, 2.0f, 8), 1000}}) {
        SCOPED_TRACE(c.name);
        const CohereMelSpectrogram mel(c.config);
        const auto audio = noise(c.samples);
        const auto output = mel.compute(audio);
        const auto expected = reference(mel, audio);
        // The sizes are asserted, not just expected, because the loops below index both results by
        // the reference's dimensions.
        ASSERT_EQ(output.mel.size(), expected.size());
        EXPECT_EQ(output.validFrames, static_cast<std::int64_t>(c.samples / 160));
        for (std::size_t b = 0; b < expected.size(); ++b) {
            ASSERT_EQ(output.mel[b].size(), expected[b].size());
            for (std::size_t t = 0; t < expected[b].size(); ++t) {
                EXPECT_NEAR(output.mel[b][t], expected[b][t], 2e-3)
                    << "band " << b << " frame " << t;
            }
        }
    }
}

TEST(CohereMelSpectrogramTest, FrameCountsAndPadding) {
    const CohereMelSpectrogram mel(config());
    EXPECT_EQ(mel.nFFT(), 512u);
    struct Case {
        std::size_t samples;
        std::size_t frames;
        std::int64_t valid;
    };
    // A frame is valid for each whole hop of audio, and one more follows from the centring: 560000
    // / 160 = 3500 valid of 3501. Empty audio still yields one frame, which is not valid.
    for (const auto& c :
         std::vector<Case>{{560000, 3501, 3500}, {80000, 501, 500}, {160, 2, 1}, {0, 1, 0}}) {
        const auto output = mel.compute(std::vector<float>(c.samples, 0.25f));
        EXPECT_EQ(output.mel.front().size(), c.frames) << c.samples;
        EXPECT_EQ(output.validFrames, c.valid);
        // The frames past the valid ones are zero.
        for (std::size_t t = static_cast<std::size_t>(c.valid); t < c.frames; ++t) {
            EXPECT_EQ(output.mel[5][t], 0.0f);
        }
    }
    // One valid frame keeps its plain log-mel values.
    const auto single = mel.compute(std::vector<float>(160, 0.25f));
    // Normalising a lone frame would subtract it from itself and give zero, so a nonzero value
    // shows that the step was skipped.
    EXPECT_NE(single.mel[40][0], 0.0f);
    // A band that never changes normalises to zero.
    const auto constant = mel.compute(std::vector<float>(1600, 0.0f));
    // Silence of 1600 samples has ten valid frames, so frame 4 is zero through normalisation and
    // not because it is padding.
    EXPECT_EQ(constant.mel[3][4], 0.0f);
    EXPECT_EQ(mel.validFrameCount(-5), 0);

    // Of 501 frames the 500 valid ones are declared as the feature length. Padding to 3500 widens
    // the rows but leaves that length alone.
    auto padded =
        CohereMelSpectrogram::padOrTruncate(mel.compute(std::vector<float>(80000)).mel, 500, 3500);
    EXPECT_EQ(padded.mel.front().size(), 3500u);
    EXPECT_EQ(padded.featureLength, 500);
    EXPECT_EQ(padded.mel.front()[3499], 0.0f);
    // Three frames are cut to two, and the claimed length of 9 is capped to the two that remain.
    EXPECT_EQ(CohereMelSpectrogram::padOrTruncate({{1, 2, 3}}, 9, 2).featureLength, 2);
    EXPECT_EQ(CohereMelSpectrogram::padOrTruncate({{1, 2, 3}}, 9, 2).mel.front(),
              (std::vector<float>{1, 2}));
    EXPECT_EQ(CohereMelSpectrogram::padOrTruncate({}, 9, 2).featureLength, 0);
}

TEST(CohereMelSpectrogramTest, WindowsFiltersAndTinySettings) {
    // The front end's window and filters are the engine analysis's.
    EXPECT_EQ(AudioMelSpectrogram::createHannWindow(1, false), std::vector<float>{0.0f});
    EXPECT_TRUE(AudioMelSpectrogram::createHannWindow(0, false).empty());
    // The symmetric window of five is 0, 0.5, 1, 0.5, 0. A periodic one would have about 0.35 at
    // index 1.
    const auto five = AudioMelSpectrogram::createHannWindow(5, false);
    EXPECT_NEAR(five[1], 0.5f, 1e-6);
    EXPECT_NEAR(five[2], 1.0f, 1e-6);
    const CohereMelSpectrogram mel(config());
    // A window of 400 is centred in 512 with (512 - 400) / 2 = 56 zeros on either side. Index 55
    // is padding, 56 is the window's own zero end, 57 its first positive value, and 456 is padding
    // again.
    EXPECT_EQ(mel.paddedWindow()[55], 0.0f);
    EXPECT_EQ(mel.paddedWindow()[56], 0.0f);
    EXPECT_GT(mel.paddedWindow()[57], 0.0f);
    EXPECT_EQ(mel.paddedWindow()[456], 0.0f);

    struct Case {
        int winLength;
        std::size_t nFFT;
    };
    // The transform is the smallest power of two that holds the window, and at least 1: a window
    // of 3 gives 4, and 257 gives 512.
    for (const auto& c :
         std::vector<Case>{{0, 1}, {1, 1}, {2, 2}, {3, 4}, {257, 512}, {512, 512}}) {
        const CohereMelSpectrogram tiny(config(c.winLength, 0.97f, 2.0f, 4));
        EXPECT_EQ(tiny.nFFT(), c.nFFT) << c.winLength;
        // Tiny windows and empty audio read nothing outside the padded samples.
        for (const std::size_t samples : {0u, 1u, 3u, 200u}) {
            const auto output = tiny.compute(std::vector<float>(samples, 0.5f));
            for (const auto& row : output.mel) {
                for (const float value : row) {
                    EXPECT_TRUE(std::isfinite(value));
                }
            }
        }
    }

    // Filters stay finite and non-negative, also with an empty band of frequencies.
    for (const auto& row : AudioMelSpectrogram::createMelFilterbank(512, 8, 16000, 4000, 4000)) {
        // Both frequency limits are 4000, so the bands have no width, and a slope divided by that
        // width would be infinite or not a number.
        for (const float weight : row) {
            EXPECT_TRUE(std::isfinite(weight));
            EXPECT_GE(weight, 0.0f);
        }
    }
    auto badHop = config();
    badHop.hopLength = 0;
    // The hop divides the sample count, so zero has to be refused at construction.
    EXPECT_THROW(CohereMelSpectrogram{badHop}, std::invalid_argument);
}

TEST(CohereMelSpectrogramTest, CallsFromSeveralThreadsAtOnceEachGetTheirOwnFeatures) {
    const CohereMelSpectrogram mel(config());
    // The lengths give 300, 200, 50 and 0 valid frames, so features mixed up between threads
    // differ in size as well as in value.
    const std::vector<std::vector<float>> audios{
        noise(48000), std::vector<float>(32000, 0.25f), noise(8000), {}};
    std::vector<std::vector<std::vector<float>>> expected;
    for (const auto& audio : audios) {
        expected.push_back(mel.compute(audio).mel);
    }
    // Every thread keeps a transform busy while the others run theirs.
    std::vector<std::vector<std::vector<std::vector<float>>>> seen(audios.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < audios.size(); ++t) {
        // The index is captured by value because the loop goes on changing it. seen has its full
        // size beforehand, so each thread appends to an element of its own and needs no lock.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                seen[t].push_back(mel.compute(audios[t]).mel);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t t = 0; t < audios.size(); ++t) {
        for (const auto& features : seen[t]) {
            // The comparison is exact: the same input through the same front end has to give
            // identical floats, whatever else is running.
            EXPECT_EQ(features, expected[t]) << t;
        }
    }
}
