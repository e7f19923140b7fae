/*
 * Tests the conversion of audio to log-mel features along three routes: a flat band-major layout,
 * a flat frame-major layout and a slower nested form. One group of tests compares values with a
 * double-precision reference, with known signals and between the routes. Another fixes the
 * frame-count rules, the padding and the results for audio too short to fill a frame. The rest
 * checks the window, the filterbank, the refusal of bad parameters, and that an object used for
 * several calls gives the same results as a new one.
 */
#include "Sonavex/Shared/LogMelFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "TestSupport/RandomValues.h"

using sonavex::AudioMelSpectrogram;
using sonavex::AudioMelSpectrogramError;
using PaddingMode = AudioMelSpectrogram::PaddingMode;
using testsupport::noise;

namespace {

constexpr float logOfDefaultFloor = -16.635532f;  // ln(2^-24)

// A sine of amplitude 0.5 sampled at 16000 Hz, so 1000 Hz repeats after 16 samples.
std::vector<float> tone(double hertz, std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hertz * i / 16000.0));
    }
    return samples;
}

// The Slaney scale in double precision, straight from its definition, as an independent check.
double melToHertz(double mel) {
    const double minLogMel = 15.0;
    // The scale is linear up to mel 15, where 15 * 200 / 3 = 1000 Hz, and logarithmic above it,
    // growing by a factor of 6.4 over 27 mels: mel 42 is 6400 Hz. The branches meet at 1000 Hz.
    return mel < minLogMel ? mel * 200.0 / 3.0
                           : 1000.0 * std::exp((mel - minLogMel) * std::log(6.4) / 27.0);
}

// The inverse of melToHertz, used to place the band edges: 8000 Hz gives 15 + 27 * ln 8 / ln 6.4,
// about 45.25.
double hertzToMel(double hertz) {
    return hertz < 1000.0 ? hertz * 3.0 / 200.0
                          : 15.0 + std::log(hertz / 1000.0) / (std::log(6.4) / 27.0);
}

// Frame-major log-mel values straight from the definition in double precision, with the
// object's own window and filterbank: pre-emphasis (the sample before the audio given), zero
// padding, the window centred in each transform frame, the power of a plain DFT, the
// filterbank and the floored logarithm.
std::vector<double> referenceFeatures(const AudioMelSpectrogram& spectrogram,
                                      const AudioMelSpectrogram::Configuration& configuration,
                                      const std::vector<float>& audio, float lastAudioSample,
                                      PaddingMode padding, std::size_t frames) {
    const auto n = static_cast<std::size_t>(configuration.nFFT);
    // Centred padding puts half a transform of zeros on both sides, 256 for 512, which centres
    // frame 0 on the first sample. Pre-padded audio is taken as it comes.
    const std::size_t pad = padding == PaddingMode::center ? n / 2 : 0;
    std::vector<double> signal(audio.size() + 2 * pad + n, 0.0);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        // The first sample has no predecessor in the audio, so the caller's value stands in for
        // it.
        const double previous = i == 0 ? lastAudioSample : audio[i - 1];
        signal[pad + i] = audio[i] - configuration.preemph * previous;
    }
    // Both come from the object under test, so this reference can't judge them; the window and the
    // filterbank have tests of their own below.
    const auto& window = spectrogram.getHannWindow();
    const auto& filterbank = spectrogram.getFilterbank();
    // A window shorter than the transform sits in its middle: 56 zeros come before 400 values in
    // 512, and 50 before 301 values in 401.
    const std::size_t offset = (n - window.size()) / 2;
    std::vector<double> cosines(n), sines(n);
    for (std::size_t i = 0; i < n; ++i) {
        cosines[i] = std::cos(2 * std::numbers::pi * static_cast<double>(i) / n);
        sines[i] = std::sin(2 * std::numbers::pi * static_cast<double>(i) / n);
    }
    std::vector<double> features;
    // The spectrum of a real signal is symmetric, so n / 2 + 1 bins describe it: 257 for 512 and
    // 201 for 401.
    std::vector<double> frame(n), power(n / 2 + 1);
    for (std::size_t t = 0; t < frames; ++t) {
        std::fill(frame.begin(), frame.end(), 0.0);
        for (std::size_t j = 0; j < window.size(); ++j) {
            // Positions past the end of the signal count as zero, so a frame count larger than the
            // audio needs doesn't read out of bounds.
            const std::size_t index = t * configuration.hopLength + offset + j;
            frame[offset + j] = index < signal.size() ? signal[index] * window[j] : 0.0;
        }
        for (std::size_t k = 0; k < power.size(); ++k) {
            double re = 0, im = 0;
            for (std::size_t j = 0; j < n; ++j) {
                // Cosine and sine repeat after n steps, so k * j is reduced modulo n and looked up
                // in the tables.
                re += frame[j] * cosines[(k * j) % n];
                im -= frame[j] * sines[(k * j) % n];
            }
            // Squaring drops the phase, so the sign chosen for the sine has no effect on the
            // result.
            power[k] = re * re + im * im;
        }
        for (const auto& row : filterbank) {
            double energy = 0;
            for (std::size_t k = 0; k < power.size(); ++k) {
                energy += row[k] * power[k];
            }
            // Both modes give ln(floor) at zero energy. Additive shifts the energy by the floor,
            // while clamped leaves energies above the floor untouched.
            features.push_back(configuration.logFloorMode ==
                                       AudioMelSpectrogram::LogFloorMode::additive
                                   ? std::log(energy + configuration.logFloor)
                                   : std::log(std::max<double>(energy, configuration.logFloor)));
        }
    }
    return features;
}

}  // namespace

TEST(AudioMelSpectrogramTest, FlatFrameCountsFollowThePaddingRules) {
    struct Case {
        const char* name;
        std::size_t samples;
        PaddingMode padding;
        std::int64_t melLength;
    };
    // Centred, the count is (samples + 512 - 400) / 160 + 1: 16050 gives 16162 / 160 = 101, plus 1
    // is 102, where subtracting 512 would give 101. Pre-padded, it is (samples - 512) / 160 + 1:
    // 16000 gives 96 + 1 = 97, and 400 gives -112 / 160 = 0, plus 1 is 1.
    const Case cases[] = {
        {"one second, centred", 16000, PaddingMode::center, 101},
        {"fifteen seconds, centred", 240000, PaddingMode::center, 1501},
        {"window length subtracted, not the FFT size", 16050, PaddingMode::center, 102},
        {"one sample, centred", 1, PaddingMode::center, 1},
        {"one second, pre-padded", 16000, PaddingMode::prePadded, 97},
        {"pre-padded, exactly one FFT", 512, PaddingMode::prePadded, 1},
        {"pre-padded, negative quotient truncates toward zero", 400, PaddingMode::prePadded, 1},
    };
    AudioMelSpectrogram spectrogram;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto audio = noise(testCase.samples);
        const auto transposed = spectrogram.computeFlatTransposed(audio, 0, testCase.padding);
        EXPECT_EQ(transposed.melLength, testCase.melLength);
        EXPECT_EQ(transposed.numFrames, testCase.melLength);
        EXPECT_EQ(transposed.mel.size(), static_cast<std::size_t>(128 * testCase.melLength));
        // computeFlat is called without a padding mode and follows the centred counts, so the
        // pre-padded cases leave it out.
        if (testCase.padding == PaddingMode::center) {
            const auto flat = spectrogram.computeFlat(audio);
            EXPECT_EQ(flat.melLength, testCase.melLength);
            EXPECT_EQ(flat.mel.size(), transposed.mel.size());
        }
    }
}

TEST(AudioMelSpectrogramTest, FeaturesFollowTheDefinitionInDoublePrecision) {
    using Configuration = AudioMelSpectrogram::Configuration;
    struct Case {
        const char* name;
        Configuration configuration;
        PaddingMode padding;
    };
    const Case cases[] = {
        {"the default, centred", {}, PaddingMode::center},
        {"the default, pre-padded", {}, PaddingMode::prePadded},
        {"a transform of 400 without pre-emphasis, clamped floor",
         {.nMels = 80,
          .nFFT = 400,
          .winLength = 400,
          .preemph = 0.0f,
          .logFloorMode = AudioMelSpectrogram::LogFloorMode::clamped,
          .windowPeriodic = true},
         PaddingMode::center},
        {"an odd transform length",
         {.nMels = 40, .nFFT = 401, .winLength = 301},
         PaddingMode::center},
    };
    // A tone over noise, with a quiet stretch so that some bands sit near the floor.
    auto audio = noise(4000, 11);
    const auto loud = tone(700.0, audio.size());
    for (std::size_t i = 0; i < audio.size(); ++i) {
        // Samples 1501 to 2199 get noise 200 times weaker than the rest, while the 700 Hz tone
        // runs through the whole signal.
        audio[i] = (i > 1500 && i < 2200 ? 1e-3f : 0.2f) * audio[i] + loud[i];
    }
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AudioMelSpectrogram spectrogram(testCase.configuration);
        const auto features = spectrogram.computeFlatTransposed(audio, 0.4f, testCase.padding);
        // The reference takes its frame count from the result, so this test judges values; the
        // count itself is checked in the test above.
        const auto expected =
            referenceFeatures(spectrogram, testCase.configuration, audio, 0.4f, testCase.padding,
                              static_cast<std::size_t>(features.melLength));
        ASSERT_EQ(features.mel.size(), expected.size());
        // Single-precision transforms leave a few parts in a million of the strongest bins in
        // every bin; in log terms that matters only for energies near the floor.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // The layout is frame-major, so dividing the index by nMels gives the frame and the
            // remainder gives the band. A fatal assertion stops at the first mismatch instead of
            // printing thousands.
            ASSERT_NEAR(features.mel[i], expected[i], 1e-3)
                << "frame " << i / testCase.configuration.nMels << " band "
                << i % testCase.configuration.nMels;
        }
    }
}

TEST(AudioMelSpectrogramTest, ScratchKeptAcrossCallsLeavesNoTrace) {
    // One object runs calls of different lengths, layouts and paddings in turn; each result
    // must be what a fresh object gives for that call alone.
    AudioMelSpectrogram reused({.padTo = 4});
    const auto longAudio = noise(9000, 21);
    const auto shortAudio = noise(700, 22);
    const auto prePadded = noise(3000, 23);
    // Runs the call on a new object with the same padTo, which leaves reuse as the one difference.
    const auto fresh = [](auto call) {
        AudioMelSpectrogram spectrogram({.padTo = 4});
        return call(spectrogram).mel;
    };
    const auto longCall = [&](AudioMelSpectrogram& s) {
        return s.computeFlatTransposed(longAudio, 0.5f);
    };
    const auto shortCall = [&](AudioMelSpectrogram& s) { return s.computeFlat(shortAudio, -0.2f); };
    // 3000 pre-padded samples give 16 frames, yet 40 are asked for. The frames past the audio are
    // where leftovers of the longer call would show.
    const auto prePaddedCall = [&](AudioMelSpectrogram& s) {
        return s.computeFlatTransposed(prePadded, 0.0f, PaddingMode::prePadded, 40);
    };
    // Exact equality is meant: both sides do the same arithmetic on the same input, so a
    // difference points to state kept from an earlier call.
    EXPECT_EQ(longCall(reused).mel, fresh(longCall));
    EXPECT_EQ(shortCall(reused).mel, fresh(shortCall));
    EXPECT_EQ(prePaddedCall(reused).mel, fresh(prePaddedCall));
    EXPECT_EQ(longCall(reused).mel, fresh(longCall));
}

TEST(AudioMelSpectrogramTest, NoFramesGiveOneFrameOfZerosAndLengthZero) {
    AudioMelSpectrogram spectrogram;
    // (352 - 512) / 160 is -1, plus 1 is 0 frames. This is the longest pre-padded input without a
    // frame, as 353 truncates to 0 and gives 1.
    const auto fewSamples = noise(352);
    const std::vector<float> empty;
    // Frames can be missing because the audio is too short, because 0 are asked for, or because
    // the audio is empty, where an expected count of 5 makes no difference.
    const AudioMelSpectrogram::FlatFeatures results[] = {
        spectrogram.computeFlatTransposed(fewSamples, 0, PaddingMode::prePadded),
        spectrogram.computeFlatTransposed(fewSamples, 0, PaddingMode::center, 0),
        spectrogram.computeFlat(empty),
        spectrogram.computeFlatTransposed(empty, 0, PaddingMode::center, 5),
    };
    for (const auto& result : results) {
        // A length of 0 tells the caller that no frame is valid, while numFrames and mel still
        // describe one frame of 128 values. Those are 0, not the log floor.
        EXPECT_EQ(result.melLength, 0);
        EXPECT_EQ(result.numFrames, 1);
        EXPECT_EQ(result.mel, std::vector<float>(128, 0.0f));
    }
    const auto slow = spectrogram.compute(empty);
    EXPECT_TRUE(slow.mel.empty());
    EXPECT_EQ(slow.melLength, 0);
}

TEST(AudioMelSpectrogramTest, PadToRoundsTheFrameCountUpWithZeroFrames) {
    AudioMelSpectrogram spectrogram({.padTo = 8});
    const auto audio = noise(16000);
    const auto flat = spectrogram.computeFlat(audio);
    ASSERT_EQ(flat.melLength, 101);
    ASSERT_EQ(flat.numFrames, 104);
    ASSERT_EQ(flat.mel.size(), 128u * 104u);
    for (std::size_t band = 0; band < 128; ++band) {
        for (std::size_t frame = 101; frame < 104; ++frame) {
            // Bands lie numFrames apart, not melLength: frame 101 of band 1 is at 104 + 101 = 205.
            // Added frames hold 0, unlike silent audio, which gives the log floor.
            EXPECT_EQ(flat.mel[band * 104 + frame], 0.0f);
        }
        EXPECT_NE(flat.mel[band * 104 + 100], 0.0f);
    }
    const auto transposed = spectrogram.computeFlatTransposed(audio);
    EXPECT_EQ(transposed.numFrames, 104);
    EXPECT_TRUE(std::all_of(transposed.mel.begin() + 101 * 128, transposed.mel.end(),
                            [](float value) { return value == 0.0f; }));

    // Multiples of 1 and below leave the 101 frames as they are.
    for (const std::int64_t ignored : {0, 1, -3}) {
        AudioMelSpectrogram unpadded({.padTo = ignored});
        EXPECT_EQ(unpadded.computeFlat(audio).numFrames, 101);
    }
}

TEST(AudioMelSpectrogramTest, BandMajorAndFrameMajorHoldTheSameValues) {
    AudioMelSpectrogram spectrogram;
    const auto audio = noise(8000);
    const auto flat = spectrogram.computeFlat(audio, 0.25f);
    const auto transposed = spectrogram.computeFlatTransposed(audio, 0.25f);
    ASSERT_EQ(flat.numFrames, transposed.numFrames);
    const auto frames = static_cast<std::size_t>(flat.numFrames);
    for (std::size_t band = 0; band < 128; ++band) {
        for (std::size_t frame = 0; frame < frames; ++frame) {
            // The audio gives 51 frames, so band 2 of frame 3 is at 2 * 51 + 3 = 105 in one layout
            // and at 3 * 128 + 2 = 386 in the other.
            ASSERT_EQ(flat.mel[band * frames + frame], transposed.mel[frame * 128 + band]);
        }
    }
}

TEST(AudioMelSpectrogramTest, ExpectedFrameCountOverridesAndSilentFramesHitTheLogFloor) {
    AudioMelSpectrogram spectrogram;
    const auto audio = noise(1600);  // 11 computed frames when centred
    // Asks for more frames than the audio yields. The window of frame 12 starts at 12 * 160 + 56 =
    // 1976, while the samples end at 256 + 1599 = 1855.
    const auto longer = spectrogram.computeFlatTransposed(audio, 0, PaddingMode::center, 20);
    ASSERT_EQ(longer.melLength, 20);
    ASSERT_EQ(longer.mel.size(), 20u * 128u);
    // From frame 12 on, the window covers padding or nothing: every band is ln(floor).
    for (std::size_t frame = 12; frame < 20; ++frame) {
        for (std::size_t band = 0; band < 128; ++band) {
            EXPECT_NEAR(longer.mel[frame * 128 + band], logOfDefaultFloor, 1e-5f);
        }
    }
    // Frame 5 lies wholly inside the noise, so its value shows that the floor isn't simply
    // everywhere.
    EXPECT_GT(longer.mel[5 * 128 + 10], -10.0f);

    // A smaller count cuts off the end: the four frames kept equal the first four of the longer
    // result.
    const auto shorter = spectrogram.computeFlatTransposed(audio, 0, PaddingMode::center, 4);
    EXPECT_EQ(shorter.melLength, 4);
    EXPECT_TRUE(std::equal(shorter.mel.begin(), shorter.mel.end(), longer.mel.begin()));
}

TEST(AudioMelSpectrogramTest, SilenceGivesTheLogFloorInBothFloorModes) {
    const std::vector<float> silence(4000, 0.0f);
    for (const auto mode : {AudioMelSpectrogram::LogFloorMode::additive,
                            AudioMelSpectrogram::LogFloorMode::clamped}) {
        AudioMelSpectrogram spectrogram({.logFloorMode = mode});
        // With zero energy, ln(0 + floor) and ln(max(0, floor)) are the same number.
        for (const float value : spectrogram.computeFlat(silence).mel) {
            EXPECT_NEAR(value, logOfDefaultFloor, 1e-5f);
        }
        const auto slow = spectrogram.compute(silence);
        // The nested form has an outer level with a single entry, then bands, then frames.
        for (const auto& row : slow.mel[0]) {
            for (const float value : row) {
                EXPECT_NEAR(value, logOfDefaultFloor, 1e-5f);
            }
        }
    }
    // The modes differ where the energy is comparable to the floor.
    AudioMelSpectrogram additive({.logFloor = 1.0f});
    AudioMelSpectrogram clamped(
        {.logFloor = 1.0f, .logFloorMode = AudioMelSpectrogram::LogFloorMode::clamped});
    EXPECT_NEAR(additive.computeFlat(silence).mel[0], std::log(1.0f), 1e-6f);
    const std::vector<float> quiet(4000, 1e-3f);
    // With a floor of 1, a small energy e gives ln(1 + e), which is above 0, in additive mode and
    // ln(1) = 0 in clamped mode.
    EXPECT_GT(additive.computeFlat(quiet).mel[0], clamped.computeFlat(quiet).mel[0]);
}

TEST(AudioMelSpectrogramTest, LastAudioSampleOnlyChangesFramesHoldingTheFirstSample) {
    AudioMelSpectrogram spectrogram;
    const auto audio = noise(3200);
    // The carried value enters through the pre-emphasis of the first sample alone. The window of
    // frame t covers 400 positions from t * 160 + 56: 56 to 455, 216 to 615, then 376 onwards,
    // which is past index 256.
    const auto zero = spectrogram.computeFlatTransposed(audio, 0.0f);
    const auto carried = spectrogram.computeFlatTransposed(audio, 0.9f);
    ASSERT_EQ(zero.mel.size(), carried.mel.size());
    // The first sample sits at padded index 256, inside the windows of frames 0 and 1 only.
    const auto frame = [](const auto& features, std::size_t index) {
        return std::vector<float>(features.mel.begin() + index * 128,
                                  features.mel.begin() + (index + 1) * 128);
    };
    EXPECT_NE(frame(zero, 0), frame(carried, 0));
    EXPECT_NE(frame(zero, 1), frame(carried, 1));
    for (std::size_t index = 2; index < static_cast<std::size_t>(zero.melLength); ++index) {
        EXPECT_EQ(frame(zero, index), frame(carried, index)) << "frame " << index;
    }
}

TEST(AudioMelSpectrogramTest, PureTonePeaksInTheBandAroundItsFrequency) {
    AudioMelSpectrogram spectrogram;
    const auto features = spectrogram.computeFlat(tone(1000.0, 16000));
    const auto& filterbank = spectrogram.getFilterbank();
    // 1000 Hz is bin 32 of a 512-point transform at 16 kHz.
    std::size_t expectedBand = 0;
    for (std::size_t band = 0; band < filterbank.size(); ++band) {
        // A strict comparison keeps the lowest band on a tie, here and in the search for the
        // loudest band below.
        if (filterbank[band][32] > filterbank[expectedBand][32]) {
            expectedBand = band;
        }
    }
    const auto frames = static_cast<std::size_t>(features.numFrames);
    // These frames lie away from both ends of the audio, so their windows hold nothing but the
    // tone.
    for (const std::size_t frame : {20u, 50u, 80u}) {
        std::size_t loudest = 0;
        for (std::size_t band = 0; band < 128; ++band) {
            if (features.mel[band * frames + frame] > features.mel[loudest * frames + frame]) {
                loudest = band;
            }
        }
        EXPECT_EQ(loudest, expectedBand) << "frame " << frame;
        // Band 100 is centred near 4070 Hz, far from the tone. A gap of 10 in natural logarithm is
        // an energy ratio of about 22000.
        EXPECT_GT(features.mel[loudest * frames + frame],
                  features.mel[100 * frames + frame] + 10.0f);
    }
}

TEST(AudioMelSpectrogramTest, HannWindowsArePeriodicOrSymmetric) {
    // The periodic form divides by the length: 0.5 * (1 - cos(2 * pi * i / 8)) is 0.5 at 2 and 1
    // at 4, and would return to 0 at 8, which is left out.
    const auto periodic = AudioMelSpectrogram::createHannWindow(8, true);
    ASSERT_EQ(periodic.size(), 8u);
    EXPECT_EQ(periodic[0], 0.0f);
    EXPECT_NEAR(periodic[4], 1.0f, 1e-7f);
    EXPECT_NEAR(periodic[2], 0.5f, 1e-6f);
    EXPECT_NEAR(periodic[7], periodic[1], 1e-6f);

    // Taken by value, because the object is a temporary that ends with this statement.
    const auto symmetric = AudioMelSpectrogram().getHannWindow();
    ASSERT_EQ(symmetric.size(), 400u);
    EXPECT_EQ(symmetric.front(), 0.0f);
    EXPECT_NEAR(symmetric.back(), 0.0f, 1e-6f);
    for (std::size_t i = 0; i < 400; ++i) {
        EXPECT_NEAR(symmetric[i], symmetric[399 - i], 1e-6f);
        EXPECT_NEAR(symmetric[i], 0.5 * (1 - std::cos(2 * std::numbers::pi * i / 399.0)), 1e-6);
    }
    EXPECT_TRUE(AudioMelSpectrogram::createHannWindow(0, false).empty());
    // In the periodic window of 400, index 200 is the exact peak. The symmetric one divides by 399
    // and peaks between 199 and 200.
    EXPECT_EQ(AudioMelSpectrogram({.windowPeriodic = true}).getHannWindow()[200], 1.0f);
}

TEST(AudioMelSpectrogramTest, FilterbankIsSlaneyTrianglesWithAreaNormalisation) {
    const AudioMelSpectrogram spectrogram;
    const auto& filterbank = spectrogram.getFilterbank();
    ASSERT_EQ(filterbank.size(), 128u);
    for (const auto& row : filterbank) {
        ASSERT_EQ(row.size(), 257u);
    }
    // 128 overlapping triangles need 130 edge points, hence 129 equal steps in mel, about 0.3507
    // each. A band takes three neighbouring points as its left edge, centre and right edge.
    const double melStep = hertzToMel(8000.0) / 129.0;
    for (const std::size_t band : {0u, 1u, 40u, 64u, 127u}) {
        SCOPED_TRACE(band);
        const double left = melToHertz(melStep * band);
        const double center = melToHertz(melStep * (band + 1));
        const double right = melToHertz(melStep * (band + 2));
        for (std::size_t bin = 0; bin < 257; ++bin) {
            const double hertz = bin * 31.25;
            double expected = 0;
            if (left <= hertz && hertz < center) {
                // The factor 2 / (right - left) is the peak height that gives the triangle an area
                // of 1, so wider bands are lower.
                expected = 2 / (right - left) * (hertz - left) / (center - left);
            } else if (center <= hertz && hertz <= right) {
                expected = 2 / (right - left) * (right - hertz) / (right - center);
            }
            // The tolerance grows with the value but keeps a fixed part, since bins outside the
            // triangle are expected to be 0.
            EXPECT_NEAR(filterbank[band][bin], expected, 1e-6 + 1e-4 * expected) << "bin " << bin;
        }
    }
    // The narrow lowest filter: edges 0, 23.38 and 46.77 Hz, so only bin 1 (31.25 Hz) is inside.
    EXPECT_NEAR(filterbank[0][1], 2 / 46.767 * (46.767 - 31.25) / (46.767 - 23.383), 1e-5);
    EXPECT_EQ(filterbank[0][0], 0.0f);
    EXPECT_EQ(filterbank[0][2], 0.0f);
}

TEST(AudioMelSpectrogramTest, SlowPathMatchesTheFlatPathWhenTheyFrameAlike) {
    // With the window filling the transform and no pre-emphasis, the unpadded slow path and the
    // pre-padded flat path frame and compute the same.
    AudioMelSpectrogram spectrogram({.nFFT = 512, .winLength = 512, .preemph = 0.0f});
    const auto audio = noise(5000);
    const auto slow = spectrogram.compute(audio);
    const auto flat = spectrogram.computeFlatTransposed(audio, 0, PaddingMode::prePadded);
    // 4488 / 160 is 28, plus 1 is 29 frames.
    ASSERT_EQ(slow.melLength, (5000 - 512) / 160 + 1);
    ASSERT_EQ(slow.melLength, flat.melLength);
    ASSERT_EQ(slow.mel.size(), 1u);
    ASSERT_EQ(slow.mel[0].size(), 128u);
    for (std::size_t band = 0; band < 128; ++band) {
        ASSERT_EQ(slow.mel[0][band].size(), static_cast<std::size_t>(slow.melLength));
        for (std::size_t frame = 0; frame < slow.mel[0][band].size(); ++frame) {
            ASSERT_EQ(slow.mel[0][band][frame], flat.mel[frame * 128 + band]);
        }
    }
    // A partial last window still counts when the quotient truncates toward zero.
    EXPECT_EQ(AudioMelSpectrogram().compute(noise(399)).melLength, 1);
}

TEST(AudioMelSpectrogramTest, AnyTransformLengthGivesRealFeatures) {
    // Lengths that are not powers of two must still give features, not constant floors.
    AudioMelSpectrogram spectrogram(
        {.nMels = 80, .nFFT = 400, .hopLength = 160, .winLength = 400, .windowPeriodic = true});
    const auto features = spectrogram.computeFlat(tone(440.0, 8000));
    EXPECT_EQ(features.mel.size(), 80u * static_cast<std::size_t>(features.numFrames));
    const auto [lowest, highest] = std::minmax_element(features.mel.begin(), features.mel.end());
    // Constant output would have a spread of 0.
    EXPECT_GT(*highest - *lowest, 10.0f);
}

TEST(AudioMelSpectrogramTest, RefusesParametersItCannotHonour) {
    using Case = AudioMelSpectrogramError::Case;
    struct Refusal {
        AudioMelSpectrogram::Configuration configuration;
        Case expected;
        std::int64_t value;
    };
    // Fields not given keep their defaults, so the window of 513 is measured against a transform
    // of 512. The third row sets both nFFT and winLength to 0, and the error names the FFT size,
    // so that check comes before the one for the window.
    const Refusal refusals[] = {
        {{.sampleRate = 0}, Case::invalidSampleRate, 0},
        {{.nMels = 0}, Case::invalidMelBandCount, 0},
        {{.nFFT = 0, .winLength = 0}, Case::unsupportedFFTSize, 0},
        {{.nFFT = -512}, Case::unsupportedFFTSize, -512},
        {{.hopLength = 0}, Case::invalidHopLength, 0},
        {{.hopLength = -160}, Case::invalidHopLength, -160},
        {{.winLength = 0}, Case::invalidWindowLength, 0},
        {{.winLength = 513}, Case::invalidWindowLength, 513},
    };
    for (const Refusal& refusal : refusals) {
        try {
            AudioMelSpectrogram spectrogram(refusal.configuration);
            // A non-fatal failure, so the remaining rows still run.
            ADD_FAILURE() << "accepted a value it cannot honour: " << refusal.value;
        } catch (const AudioMelSpectrogramError& error) {
            EXPECT_EQ(error.errorCase(), refusal.expected);
            EXPECT_EQ(error.value(), refusal.value);
            EXPECT_NE(std::string(error.what()).find(std::to_string(refusal.value)),
                      std::string::npos)
                << error.what();
        }
    }
    EXPECT_STREQ(AudioMelSpectrogramError::invalidWindowLength(513, 512).what(),
                 "Invalid window length 513: it must be between 1 and the FFT size 512");
}

TEST(AudioMelSpectrogramTest, GivenFilterbankWeightsReplaceTheSlaneyBands) {
    AudioMelSpectrogram::Configuration configuration{.nMels = 2, .preemph = 0.0f};
    std::vector<std::vector<float>> weights(2, std::vector<float>(257, 0.0f));
    // Both bands look at bin 10 alone and differ just in their weight.
    weights[0][10] = 1.0f;
    weights[1][10] = 2.0f;
    AudioMelSpectrogram spectrogram(configuration, weights);
    EXPECT_EQ(spectrogram.getFilterbank(), weights);
    std::vector<float> tone(1600);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        // Ten cycles in 512 samples put the tone exactly on bin 10.
        tone[i] =
            std::sin(2.0f * std::numbers::pi_v<float> * 10.0f * static_cast<float>(i) / 512.0f);
    }
    const auto features = spectrogram.computeFlatTransposed(tone);
    // Twice the weight on the one bin: ln 2 more, frame by frame.
    for (std::int64_t t = 0; t < features.melLength; ++t) {
        // ln(2e) - ln(e) = ln 2 whatever the energy e, as long as it is far above the floor. With
        // two bands per frame, they sit at t * 2 and t * 2 + 1.
        EXPECT_NEAR(features.mel[static_cast<std::size_t>(t * 2 + 1)] -
                        features.mel[static_cast<std::size_t>(t * 2)],
                    std::log(2.0f), 1e-3f)
            << t;
    }

    // One shape has 3 rows for 2 bands, the other 256 columns where 512 / 2 + 1 = 257 are needed.
    // Both are reported as a wrong band count.
    for (const auto& refused : {std::vector<std::vector<float>>(3, std::vector<float>(257)),
                                std::vector<std::vector<float>>(2, std::vector<float>(256))}) {
        try {
            AudioMelSpectrogram wrong(configuration, refused);
            ADD_FAILURE() << "accepted " << refused.size() << " rows of " << refused[0].size();
        } catch (const AudioMelSpectrogramError& error) {
            EXPECT_EQ(error.errorCase(), AudioMelSpectrogramError::Case::invalidMelBandCount);
        }
    }
}
