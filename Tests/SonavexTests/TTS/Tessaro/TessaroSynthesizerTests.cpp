// The Tessaro synthesizer over its stand-ins, and its pieces: frame counts from log durations
// (speed, underflow, refusals of what no integer holds), the seeded noise, the latent drawn
// token by frame by channel, buckets and masks, the cut to 256 samples a frame, the edge fade,
// the clamp, outputs of every float width and layout, and every refusal in its order.

#include "Sonavex/TTS/Tessaro/Pipeline/TessaroSynthesizer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArrayDataType.h"
#include "Sonavex/TTS/Tessaro/Pipeline/TessaroDurations.h"
#include "Sonavex/TTS/Tessaro/Pipeline/TessaroEdgeFade.h"
#include "Sonavex/TTS/Tessaro/TessaroError.h"
#include "SonavexTestSupport/ScriptedTessaroModels.h"
#include "TestSupport/Failures.h"
#include "TestSupport/ModelLoadRecorder.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

namespace tessaro = testsupport::tessaro;
using platform::ml::MLComputeUnits;
using platform::ml::MLMultiArrayDataType;
using Ids = std::vector<std::int32_t>;
using Counts = std::vector<std::int64_t>;

// Checks the synthesis steps singly and then together over scripted models, against values worked
// out separately here. Ids go to the encoder, its log durations become frame counts, means and
// scaled noise are spread over those frames into a latent of bucket size, and the audio that comes
// back is cut, faded and clamped. The fixture's log, store and synthesizer are replaced by each
// synthesizerWith call, so that call comes first, and results needed later are copied before the
// next one. Float comparisons are exact, so the reference helpers depend on their single precision
// and order of operations.
TessaroError tessaroFailure(auto&& call) {
    return testsupport::failureOf<TessaroError>(std::forward<decltype(call)>(call));
}

// The noise as its closed form states it: output k of the stream is the SplitMix64 mix of
// seed + k·γ, pairs of outputs give r·cos θ and r·sin θ.
std::vector<float> referenceNormals(std::uint64_t seed, std::size_t count) {
    constexpr std::uint64_t gamma = 0x9E3779B97F4A7C15ull;
    // Seed 0 is replaced by the increment itself, so both seeds give the same stream.
    const std::uint64_t start = seed == 0 ? gamma : seed;
    const auto uniform = [&](std::uint64_t k) {
        std::uint64_t z = start + k * gamma;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 24 bits plus one lie in 1 to 16777216, which a float holds exactly, so the
        // result is in (0, 1]. Without the added one a zero could reach the logarithm and make the
        // radius infinite.
        return static_cast<float>((z >> 40) + 1) / 16777216.0f;
    };
    std::vector<float> values;
    for (std::uint64_t pair = 0; values.size() < count; ++pair) {
        // Outputs are numbered from 1: pair 0 uses outputs 1 and 2, pair 1 uses 3 and 4. The first
        // of a pair gives the radius and the second the angle.
        const float r = std::sqrt(-2.0f * std::log(uniform(2 * pair + 1)));
        const float theta = 6.283185f * uniform(2 * pair + 2);
        values.push_back(r * std::cos(theta));
        values.push_back(r * std::sin(theta));
    }
    // Values are made in pairs, so an odd count leaves one sine too many, which is cut off here.
    values.resize(count);
    return values;
}

// The fade and clamp the synthesizer applies, computed apart.
std::vector<float> fadedAndClamped(std::vector<float> samples) {
    const std::size_t n = samples.size();
    // The two ramps never overlap: 101 samples give 50 at each end and leave the middle one alone,
    // and from 240 samples on the length stays at 120.
    const std::size_t length = n < 2 ? 0 : (n < 240 ? n / 2 : 120);
    for (std::size_t j = 0; j < length; ++j) {
        const float gain = static_cast<float>(j) / static_cast<float>(length);
        samples[j] *= gain;
        samples[n - 1 - j] *= gain;
    }
    // Clamping comes after the fade. A sample of 1.7 with gain 2/120 becomes about 0.028; clamped
    // first it would be about 0.017.
    for (float& sample : samples) {
        sample = std::min(1.0f, std::max(-1.0f, sample));
    }
    return samples;
}

TEST(TessaroDurationsTest, CountsAreTheScaledDurationsRoundedUp) {
    struct Case {
        std::vector<float> logw;
        float speed;
        Counts counts;
    };
    // A count is exp(logw) divided by the speed, rounded up: exp(1) is about 2.72, which gives 3
    // at speed 1, 2 at speed 2 (1.36) and 6 at speed 0.5 (5.44). In single precision exp(-200) is
    // 0 and exp(100) is infinite. Dividing by -0.0 gives -infinity, which counts as 0 frames,
    // while +0.0 is refused in the next test.
    const Case cases[] = {
        {{0.0f, 1.0f}, 1.0f, {1, 3}},
        {{0.0f, 1.0f}, 2.0f, {1, 2}},
        {{0.0f, 1.0f}, 0.5f, {2, 6}},
        // Every positive duration takes a frame; only an underflow takes none.
        {{-20.0f, -200.0f}, 1.0f, {1, 0}},
        // A negative speed raises every count to 0, even from -infinity.
        {{0.0f, 1.0f, 100.0f}, -1.0f, {0, 0, 0}},
        {{0.5f}, -0.0f, {0}},
        {{}, 1.0f, {}},
    };
    for (const auto& [logw, speed, counts] : cases) {
        EXPECT_EQ(TessaroDurations::frameCounts(logw, speed), counts) << speed;
    }
}

TEST(TessaroDurationsTest, DurationsNoIntegerHoldsAreRefusedNamingTheOutput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> logw;
        float speed;
        const char* detail;
    };
    // There are three limits. Infinity or NaN is refused first, with the index of the token.
    // exp(44) is about 1.28e19, finite but above the 64-bit maximum of about 9.22e18. exp(43) is
    // about 4.73e18 and fits alone, but two of them come to about 9.46e18, so only the running
    // total overflows.
    const Case cases[] = {
        {{0.5f}, 0.0f, "output 'logw' gives token 0 a duration that is not finite"},
        {{0.5f}, nan, "output 'logw' gives token 0 a duration that is not finite"},
        {{0.5f, nan}, 1.0f, "output 'logw' gives token 1 a duration that is not finite"},
        {{0.5f, 100.0f}, 1.0f, "output 'logw' gives token 1 a duration that is not finite"},
        {{44.0f}, 1.0f, "output 'logw' gives token 0 more frames than a 64-bit integer holds"},
        {{43.0f, 43.0f},
         1.0f,
         "output 'logw' gives more frames in total than a 64-bit integer "
         "holds"},
    };
    for (const auto& [logw, speed, detail] : cases) {
        EXPECT_EQ(tessaroFailure([&] { TessaroDurations::frameCounts(logw, speed); }),
                  TessaroError::predictionFailed(detail));
    }
}

TEST(TessaroEdgeFadeTest, BothEdgesRampOverHalfTheChunkOrFiveMilliseconds) {
    // The lengths sit on both sides of each change of rule: nothing to fade below 2, half the
    // chunk below 240, 120 samples from there on. Odd lengths leave a middle sample at full gain;
    // even ones up to 240 never reach it.
    for (const std::size_t n : {0, 1, 2, 3, 100, 101, 239, 240, 1000}) {
        std::vector<float> samples(n, 1.0f);
        TessaroEdgeFade::apply(samples);
        const std::size_t length = n < 2 ? 0 : (n < 240 ? n / 2 : 120);
        for (std::size_t j = 0; j < n; ++j) {
            // The distance to the nearer end sets the gain, so both edges are held to the same
            // ramp. For n = 0 the loop body does not run, and n - 1 - j cannot wrap round.
            const std::size_t edge = std::min(j, n - 1 - j);
            const float expected =
                edge < length ? static_cast<float>(edge) / static_cast<float>(length) : 1.0f;
            ASSERT_EQ(samples[j], expected) << n << " at " << j;
        }
        if (n >= 2) {
            EXPECT_EQ(samples.front(), 0.0f);
            EXPECT_EQ(samples.back(), 0.0f);
        }
    }
    std::vector<float> hundred(100, 1.0f);
    TessaroEdgeFade::apply(hundred);
    EXPECT_EQ(hundred[49], 49.0f / 50.0f);
    EXPECT_EQ(hundred[50], 49.0f / 50.0f);
    // A single sample passes unchanged even at -3, which shows that this step fades and does not
    // clamp.
    std::vector<float> single{-3.0f};
    TessaroEdgeFade::apply(single);
    EXPECT_EQ(single.front(), -3.0f);
}

class TessaroSynthesizerTest : public ::testing::Test {
  protected:
    // Writes the stand-ins with the options, loads the store and makes a synthesizer over it.
    TessaroSynthesizer& synthesizerWith(tessaro::TessaroStandInOptions options,
                                        TessaroVariant variant = TessaroVariant::micro) {
        // The variant decides the channel count, 192 for micro and 128 for nano, and overrides
        // whatever the caller put in the options.
        options.channels = TessaroConstants::interChannels(variant);
        log = options.log;
        channels = options.channels;
        // Each call writes to a folder of its own, set-0, set-1 and so on, so files of an earlier
        // set are not overwritten while its store may still be alive.
        const auto folder = work.path() / ("set-" + std::to_string(sets++)) / "tessaro-v2-coreml" /
                            std::string(toString(variant));
        tessaro::writeTessaroModels(folder, std::move(options));
        // The store gets the folder two levels up, the set-N folder, and not the variant's own
        // folder.
        store = std::make_shared<TessaroModelStore>(variant, folder.parent_path().parent_path(),
                                                    MLComputeUnits::cpuOnly);
        store->loadIfNeeded();
        // This destroys the previous synthesizer in place, so a reference from an earlier call
        // must not be used to reach the old one.
        synthesizer.emplace(store, variant);
        return *synthesizer;
    }
    // Log durations giving each id `frames` frames at speed 1.
    static auto framesEach(std::vector<float> logw) {
        // The list is captured by value because the function outlives this call. Only the position
        // of an id matters, and a short list repeats: three values over five ids are used in the
        // order 0, 1, 2, 0, 1.
        return [logw](const Ids& ids) {
            std::vector<float> values(ids.size());
            for (std::size_t i = 0; i < ids.size(); ++i) {
                values[i] = logw[i % logw.size()];
            }
            return values;
        };
    }
    // The latent of noise scale 0: each id's means over its frames, zeros after.
    std::vector<float> expandedMeans(const Ids& ids, const Counts& counts,
                                     std::int64_t bucket) const {
        // The latent is stored channel by channel, each channel taking a whole bucket of frames:
        // for micro in bucket 256, channel 1 starts at index 256 and the size is 49,152. Frames
        // past the total keep the zero set here.
        std::vector<float> latent(static_cast<std::size_t>(channels * bucket), 0.0f);
        std::int64_t frame = 0;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            for (std::int64_t repeat = 0; repeat < counts[i]; ++repeat, ++frame) {
                for (std::int64_t c = 0; c < channels; ++c) {
                    latent[c * bucket + frame] = tessaro::meanOf(c, ids[i]);
                }
            }
        }
        return latent;
    }
    tessaro::TessaroCallLog::SynthesizerCall lastCall() const {
        const auto calls = log->synthesizerCalls();
        // With no call recorded, back() would be undefined, so an empty record is returned and the
        // caller's expectations fail instead.
        return calls.empty() ? tessaro::TessaroCallLog::SynthesizerCall{} : calls.back();
    }
    // Adds up the mask, which gives the number of frames when its entries are 0 and 1. Each value
    // is truncated first, so a fractional entry would count as 0.
    static std::int64_t maskedFrames(const std::vector<float>& mask) {
        return std::accumulate(
            mask.begin(), mask.end(), std::int64_t{0},
            [](std::int64_t sum, float value) { return sum + static_cast<std::int64_t>(value); });
    }

    // Declared first and so destroyed last, after the store and the synthesizer that use models
    // from this folder.
    testsupport::TemporaryDirectory work;
    testsupport::ModelLoadRecorder recorder;
    int sets = 0;
    std::int64_t channels = 0;
    std::shared_ptr<tessaro::TessaroCallLog> log;
    std::shared_ptr<TessaroModelStore> store;
    std::optional<TessaroSynthesizer> synthesizer;
};

TEST_F(TessaroSynthesizerTest, WithoutNoiseTheLatentIsTheExpandedPriorMean) {
    auto& synth = synthesizerWith({.logw = framesEach({0.0f, 1.0f, 0.5f})});
    const Ids ids{0, 50, 0, 83, 0};
    const auto audio = synth.synthesize(ids, 0.0f, 1.0f, 7);
    // Frames 1, 3, 2, 1, 3: ten in bucket 256.
    const Counts counts{1, 3, 2, 1, 3};
    ASSERT_EQ(log->encoderInputs(), std::vector<Ids>{ids});
    const auto call = lastCall();
    EXPECT_EQ(call.bucket, 256);
    EXPECT_EQ(call.latent, expandedMeans(ids, counts, 256));
    EXPECT_EQ(maskedFrames(call.mask), 10);
    EXPECT_EQ(call.mask[9], 1.0f);
    EXPECT_EQ(call.mask[10], 0.0f);
    // The expected audio comes from the recorded latent and mask, which were checked above. It
    // covers the whole bucket, so it is cut to 10 frames of 256 samples before the fade; fading
    // first would ramp the end of the padding.
    auto expected = tessaro::audioOf(call.latent, call.mask, channels);
    expected.resize(2560);
    EXPECT_EQ(audio, fadedAndClamped(expected));
    // The same for every seed.
    EXPECT_EQ(synth.synthesize(ids, 0.0f, 1.0f, 12345), audio);
}

TEST_F(TessaroSynthesizerTest, TheNoiseIsDrawnTokenByFrameByChannelFromTheSeed) {
    for (const auto variant : allCases<TessaroVariant>()) {
        SCOPED_TRACE(std::string(toString(variant)));
        auto& synth = synthesizerWith({.logw = framesEach({0.5f, 1.0f})}, variant);
        const Ids ids{0, 60, 0};
        // exp(0.5) is about 1.65, so 2 frames, and exp(1) gives 3. The two durations repeat over
        // three ids, which makes 7 frames and 7 × 192 = 1344 draws for micro or 896 for nano.
        const Counts counts{2, 3, 2};
        const float scale = 0.667f;
        const auto audio = synth.synthesize(ids, scale, 1.0f, 42);
        const auto call = lastCall();
        const auto noise = referenceNormals(42, static_cast<std::size_t>(7 * channels));
        auto expected = expandedMeans(ids, counts, 256);
        std::size_t drawn = 0;
        std::int64_t frame = 0;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Draws run over all channels of one frame before the next frame, although the latent
            // is stored channel by channel. Swapping the loops would hand the same noise to other
            // cells. Padding frames use up no draws.
            for (std::int64_t repeat = 0; repeat < counts[i]; ++repeat, ++frame) {
                for (std::int64_t c = 0; c < channels; ++c) {
                    expected[c * 256 + frame] +=
                        scale * (noise[drawn++] * std::exp(tessaro::logStdOf(c, ids[i])));
                }
            }
        }
        EXPECT_EQ(call.latent, expected);
        // The same seed gives the same audio; seed 0 is the golden-ratio seed; others differ.
        EXPECT_EQ(synth.synthesize(ids, scale, 1.0f, 42), audio);
        EXPECT_EQ(synth.synthesize(ids, scale, 1.0f, 0),
                  synth.synthesize(ids, scale, 1.0f, 0x9E3779B97F4A7C15ull));
        EXPECT_NE(synth.synthesize(ids, scale, 1.0f, 43), audio);
    }
}

TEST_F(TessaroSynthesizerTest, TheOutputIsCutToTheFramesFadedAndClamped) {
    // Three tokens of 100 frames: 300 frames in bucket 384, whose full output is 98,304 samples.
    auto& synth = synthesizerWith({.logw = framesEach({4.6f})});
    const Ids ids{0, 70, 0};
    const auto audio = synth.synthesize(ids, 0.0f, 1.0f, 1);
    const auto call = lastCall();
    // exp(4.6) is about 99.5, so 100 frames a token. The total of 300 is above 256 and takes the
    // 384 bucket, yet the audio is 300 × 256 = 76,800 samples.
    EXPECT_EQ(call.bucket, 384);
    EXPECT_EQ(maskedFrames(call.mask), 300);
    ASSERT_EQ(audio.size(), 76800u);
    EXPECT_EQ(audio.front(), 0.0f);
    EXPECT_EQ(audio.back(), 0.0f);
    // Sample 60 is halfway up the ramp of 120, so its gain is exactly 0.5.
    EXPECT_EQ(audio[60], 0.5f * tessaro::meanOf(60, 0));
    // Sample 1000 is sample 232 of frame 3, still the first token's.
    EXPECT_EQ(audio[1000], tessaro::meanOf(232 % 192, 0));

    // Samples beyond [-1, 1] are clamped.
    auto& loud = synthesizerWith(
        {.mean = [](std::int64_t channel, std::int32_t) { return channel % 2 ? -3.0f : 1.7f; }});
    const auto clamped = loud.synthesize(Ids{5}, 0.0f, 1.0f, 1);
    ASSERT_EQ(clamped.size(), 512u);
    // Samples 200 and 201 map to channels 8 and 9, one even and one odd, and lie between the two
    // ramps (0 to 119 and 392 to 511), so only the clamp changes them.
    EXPECT_EQ(clamped[200], 1.0f);
    EXPECT_EQ(clamped[201], -1.0f);
    // The ramp acts on the unclamped 1.7; clamping first would give 2/120 here.
    EXPECT_EQ(clamped[2], 1.7f * (2.0f / 120.0f));
}

TEST_F(TessaroSynthesizerTest, ShortOutputsAreUsedWhole) {
    // Every sample of the stand-in's first frame is the mean; the fade then spans half of a
    // chunk shorter than 240 samples, and one sample is only clamped.
    struct Case {
        std::int64_t length;
        float mean;
        std::vector<float> expected;
    };
    std::vector<float> hundred(100, -0.9f);
    for (std::size_t j = 0; j < 50; ++j) {
        hundred[j] *= static_cast<float>(j) / 50.0f;
        hundred[99 - j] *= static_cast<float>(j) / 50.0f;
    }
    // The two frames predicted here call for 512 samples, but a shorter output is returned as it
    // is, even when empty, and not refused as short encoder outputs are. The single sample shows
    // the clamp without a fade.
    const Case cases[] = {{100, -0.9f, hundred}, {1, -2.0f, {-1.0f}}, {0, -2.0f, {}}};
    for (const auto& [length, mean, expected] : cases) {
        auto& synth = synthesizerWith({.mean = [mean](std::int64_t, std::int32_t) { return mean; },
                                       .outputLengths = {{"audio", length}}});
        EXPECT_EQ(synth.synthesize(Ids{5}, 0.0f, 1.0f, 1), expected) << length;
    }
}

TEST_F(TessaroSynthesizerTest, BucketsFollowTheFrameTotalAndTooManyFramesLoadNothing) {
    // 5.545 gives 256 frames, -5 gives 1.
    struct Case {
        std::vector<float> logw;
        std::int64_t frames;
        std::int64_t bucket;
    };
    // exp(5.545) is about 255.96, so one token exactly fills the smallest bucket used here. One
    // more frame moves on to 384, 1025 frames already need 2048, and eight full tokens still fit
    // the largest.
    const Case cases[] = {
        {{5.545f}, 256, 256},
        {{5.545f, -5.0f}, 257, 384},
        {{5.545f, 5.545f, 5.545f, 5.545f, -5.0f}, 1025, 2048},
        {std::vector<float>(8, 5.545f), 2048, 2048},
    };
    for (const auto& [logw, frames, bucket] : cases) {
        auto& synth = synthesizerWith({.logw = framesEach(logw)});
        const auto audio = synth.synthesize(Ids(logw.size(), 3), 0.0f, 1.0f, 1);
        EXPECT_EQ(audio.size(), static_cast<std::size_t>(256 * frames));
        EXPECT_EQ(lastCall().bucket, bucket);
        EXPECT_EQ(maskedFrames(lastCall().mask), frames);
    }

    auto logw = std::vector<float>(8, 5.545f);
    logw.push_back(-5.0f);
    auto& synth = synthesizerWith({.logw = framesEach(logw)});
    // Counted after the store has loaded, so a difference could come only from the refused call.
    // The total of 8 × 256 + 1 = 2049 has to be rejected before any model is loaded for a bucket.
    const auto loadsBefore = recorder.loads().size();
    EXPECT_EQ(tessaroFailure([&] { synth.synthesize(Ids(9, 3), 0.0f, 1.0f, 1); }),
              TessaroError::durationOverflow(2049, 2048));
    EXPECT_EQ(recorder.loads().size(), loadsBefore);
    EXPECT_TRUE(log->synthesizerCalls().empty());
}

TEST_F(TessaroSynthesizerTest, EveryFloatWidthAndLayoutReadsAlike) {
    // Without noise every value the stand-ins give is exact in half precision.
    const Ids ids{0, 80, 0, 90, 0};
    auto& reference = synthesizerWith({});
    const auto expected = reference.synthesize(ids, 0.0f, 1.0f, 3);
    // Copied now, because the next synthesizerWith replaces the log that lastCall reads.
    const auto expectedCall = lastCall();
    for (const auto type : {MLMultiArrayDataType::float16, MLMultiArrayDataType::float64}) {
        auto& synth = synthesizerWith(
            {.outputTypes = {{"m_p", type}, {"logs_p", type}, {"logw", type}, {"audio", type}}});
        EXPECT_EQ(synth.synthesize(ids, 0.0f, 1.0f, 3), expected) << platform::ml::describe(type);
        EXPECT_EQ(lastCall().mask, expectedCall.mask);
        EXPECT_EQ(lastCall().latent, expectedCall.latent);
    }
    // Padding in the outputs must not shift the values read, so the audio has to match that of the
    // tightly packed arrays.
    auto& padded = synthesizerWith({.paddedOutputs = true});
    EXPECT_EQ(padded.synthesize(ids, 0.0f, 1.0f, 3), expected);
}

TEST_F(TessaroSynthesizerTest, AHalfPrecisionNaNReadsAsTheQuietNaN) {
    // A NaN with extra payload bits set. Half precision has room for ten mantissa bits, so a
    // conversion that kept them both ways would give 0x7FC12000; the test asks for the plain
    // 0x7FC00000.
    const float payloadNaN = std::bit_cast<float>(0x7FC12345u);
    auto& synth =
        synthesizerWith({.mean =
                             [payloadNaN](std::int64_t channel, std::int32_t id) {
                                 return channel == 0 ? payloadNaN : tessaro::meanOf(channel, id);
                             },
                         .outputTypes = {{"m_p", MLMultiArrayDataType::float16}}});
    synth.synthesize(Ids{4}, 0.0f, 1.0f, 1);
    const auto latent = lastCall().latent;
    // Bits are compared because a NaN is unequal to itself. Indices 0 and 1 are channel 0 in its
    // two frames, and index 256 is channel 1 in the first frame, which must be untouched.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(latent[0]), 0x7FC00000u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(latent[1]), 0x7FC00000u);
    EXPECT_EQ(latent[256], tessaro::meanOf(1, 4));
}

TEST_F(TessaroSynthesizerTest, RefusalsComeInTheOrderOfTheSteps) {
    const Ids ids{0, 50, 0};
    struct Case {
        const char* name;
        tessaro::TessaroStandInOptions options;
        float speed;
        TessaroError error;
    };
    const std::vector<Case> cases = {
        {"encoder", {.encoderFails = true}, 1.0f, TessaroError::predictionFailed("")},
        {"all missing",
         {.missingOutputs = {"m_p", "logs_p", "logw"}},
         1.0f,
         TessaroError::predictionFailed("missing output 'm_p'")},
        {"logs_p missing",
         {.missingOutputs = {"logs_p"}},
         1.0f,
         TessaroError::predictionFailed("missing output 'logs_p'")},
        {"logw int32",
         {.outputTypes = {{"logw", MLMultiArrayDataType::int32}}},
         1.0f,
         TessaroError::predictionFailed("unsupported dtype for 'logw'")},
        {"m_p short",
         {.outputLengths = {{"m_p", 192 * 512 - 1}}},
         1.0f,
         TessaroError::predictionFailed("output 'm_p' holds 98303 values, at least 98304 "
                                        "needed")},
        {"logs_p short",
         {.outputLengths = {{"logs_p", 512}}},
         1.0f,
         TessaroError::predictionFailed("output 'logs_p' holds 512 values, at least 98304 "
                                        "needed")},
        {"logw short",
         {.outputLengths = {{"logw", 2}}},
         1.0f,
         TessaroError::predictionFailed("output 'logw' holds 2 values, at least 3 needed")},
        {"speed 0",
         {},
         0.0f,
         TessaroError::predictionFailed("output 'logw' gives token 0 a duration that is not "
                                        "finite")},
        {"speed NaN",
         {},
         std::numeric_limits<float>::quiet_NaN(),
         TessaroError::predictionFailed("output 'logw' gives token 0 a duration that is not "
                                        "finite")},
        {"negative speed",
         {},
         -1.0f,
         TessaroError::inputProcessingFailed("predicted zero total duration")},
        {"underflow",
         {.logw = framesEach({-200.0f})},
         1.0f,
         TessaroError::inputProcessingFailed("predicted zero total duration")},
        {"synthesizer", {.synthesizerFails = true}, 1.0f, TessaroError::predictionFailed("")},
        {"audio missing",
         {.missingOutputs = {"audio"}},
         1.0f,
         TessaroError::predictionFailed("missing output 'audio'")},
        {"audio int32",
         {.outputTypes = {{"audio", MLMultiArrayDataType::int32}}},
         1.0f,
         TessaroError::predictionFailed("unsupported dtype for 'audio'")},
    };
    for (const auto& [name, options, speed, error] : cases) {
        SCOPED_TRACE(name);
        auto& synth = synthesizerWith(options);
        const auto failure = tessaroFailure([&] { synth.synthesize(ids, 0.667f, speed, 1); });
        if (error.values() == std::vector<std::string>{""}) {
            EXPECT_EQ(failure.errorCase(), error.errorCase());
            EXPECT_NE(std::string(failure.what()).find("stand-in failure"), std::string::npos)
                << failure.what();
        } else {
            EXPECT_EQ(failure, error);
        }
    }
}

TEST_F(TessaroSynthesizerTest, TokenCountsAndTheEncoderAreCheckedFirst) {
    auto& synth = synthesizerWith({});
    EXPECT_EQ(tessaroFailure([&] { synth.synthesize(Ids{}, 0.667f, 1.0f, 1); }),
              TessaroError::inputProcessingFailed("token count 0 out of range (1...512)"));
    EXPECT_EQ(tessaroFailure([&] { synth.synthesize(Ids(513, 1), 0.667f, 1.0f, 1); }),
              TessaroError::inputProcessingFailed("token count 513 out of range (1...512)"));
    // The empty record shows that both bad counts were refused before the encoder ran.
    EXPECT_TRUE(log->encoderInputs().empty());
    EXPECT_EQ(synth.synthesize(Ids{9}, 0.667f, 1.0f, 1).size(), 512u);
    // The longest input allowed. At speed 4 each token shrinks to a single frame, so 512 tokens
    // give 512 frames, or 131,072 samples.
    EXPECT_EQ(synth.synthesize(Ids(512, 9), 0.0f, 4.0f, 1).size(), 512u * 256u);

    // The synthesizer works through the shared store, so unloading the store takes effect on a
    // synthesizer that already exists.
    store->unload();
    EXPECT_EQ(tessaroFailure([&] { synth.synthesize(Ids{9}, 0.667f, 1.0f, 1); }),
              TessaroError::notInitialized());
}

}  // namespace
}  // namespace sonavex::tests
