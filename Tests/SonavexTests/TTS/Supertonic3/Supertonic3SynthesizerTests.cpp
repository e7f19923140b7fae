// One Supertonic-3 chunk through the stand-in models: durations and speed, the noise drawn from
// a scripted uniform source, bucket padding and unpadding, the denoising steps, the trim, the
// geometry of the loaded configuration and the failures of every stage.

#include "Sonavex/TTS/Supertonic3/Pipeline/Synthesize/Supertonic3Synthesizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Sonavex/TTS/Shared/AlignedModelArrays.h"
#include "Sonavex/TTS/Supertonic3/Pipeline/Synthesize/Supertonic3LatentSampler.h"
#include "Sonavex/TTS/Supertonic3/Pipeline/Synthesize/Supertonic3MultiArray.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"
#include "SonavexTestSupport/ScriptedSupertonic3Models.h"
#include "TestSupport/Failures.h"
#include "TestSupport/MultiArrayValues.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace supertonic3_synthesizer_tests {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLMultiArrayDataType;
using Estimator = Supertonic3VectorEstimator;
using testsupport::failureOf;
using testsupport::supertonic3::ScriptedSupertonic3Models;
using testsupport::supertonic3::ScriptedSupertonic3Options;

// Uniforms that cycle through (k·37 mod 100 + 0.5) ÷ 100, counted.
struct ScriptedUniforms {
    // Shared, so that every source handed out and the fixture itself see one counter. A plain
    // number would be copied into the source, and the tests would read zero.
    std::shared_ptr<std::int64_t> draws = std::make_shared<std::int64_t>(0);

    // 37 and 100 have no common factor, so 100 draws in a row give 100 different values from 0.005
    // to 0.995. Zero, whose logarithm is infinite, does not occur. The first two are 0.005 and
    // 0.375.
    static float at(std::int64_t k) { return (static_cast<float>((k * 37) % 100) + 0.5f) / 100.0f; }
    Supertonic3LatentSampler::UniformSource source() const {
        // Captures the pointer and not the struct, so the source stays valid on its own and moves
        // the shared counter by one with each draw.
        return [draws = draws] { return at((*draws)++); };
    }
    // The noise value drawn at position `index` of a fresh source.
    static float noiseAt(std::int64_t index) {
        // Each noise value uses up two uniforms in the Box-Muller form, so value `index` starts at
        // draw 2 × index. For index 0 they are 0.005 and 0.375, which gives about 3.255 × −0.707 =
        // −2.30.
        const float u1 = at(2 * index);
        const float u2 = at(2 * index + 1);
        // Many tests compare with exact equality, so the constants, the floor of 0.0001 and the
        // float arithmetic must stay in step with the sampler.
        return std::sqrt(-2.0f * std::log(std::max(u1, 0.0001f))) * std::cos(6.283185f * u2);
    }
};

Supertonic3VoiceStyle supertonic3TestVoice() {
    Supertonic3VoiceStyle style;
    style.name = "T1";
    style.ttlDims = {1, 50, 256};
    // The sizes must match the dimensions, 12,800 and 128 values, because the tensors are checked
    // when they are made.
    style.ttlValues.assign(50 * 256, 0.25f);
    style.dpDims = {1, 8, 16};
    // Every value is different, so a changed order would show when the tests compare what the
    // model received.
    for (int i = 0; i < 128; ++i) {
        style.dpValues.push_back(static_cast<float>(i));
    }
    return style;
}

// Maps each code point below 0x1200 to itself, so the ids that reach the models can be compared
// directly with the characters of the text.
std::vector<std::int64_t> supertonic3IdentityIndexer() {
    std::vector<std::int64_t> indexer(0x1200);
    for (std::size_t value = 0; value < indexer.size(); ++value) {
        indexer[value] = static_cast<std::int64_t>(value);
    }
    return indexer;
}

class Supertonic3SynthesizerTest : public ::testing::Test {
  protected:
    // A store over a cache holding the stand-ins, loaded.
    std::shared_ptr<Supertonic3ModelStore> loadedStore(ScriptedSupertonic3Models& stand_ins,
                                                       Estimator estimator) {
        const fs::path base = folder.path() / std::to_string(stores++);
        stand_ins.writeRepository(base / "supertonic-3");
        auto store =
            std::make_shared<Supertonic3ModelStore>(base, MLComputeUnits::cpuOnly, estimator);
        store->loadIfNeeded();
        return store;
    }
    // All synthesizers of a test draw from the same counter. Comparisons with noiseAt() from index
    // 0 therefore hold only for the first chunk synthesized.
    Supertonic3Synthesizer synthesizer(std::shared_ptr<Supertonic3ModelStore> store) {
        return Supertonic3Synthesizer(std::move(store),
                                      Supertonic3UnicodeProcessor(supertonic3IdentityIndexer()),
                                      uniforms.source());
    }

    testsupport::TemporaryDirectory folder;
    int stores = 0;
    ScriptedUniforms uniforms;
    const Supertonic3VoiceStyle voice = supertonic3TestVoice();
};

TEST_F(Supertonic3SynthesizerTest, DurationsFollowTheSpeedAndCutTheWaveform) {
    ScriptedSupertonic3Models stand_ins("supertonic3-speed");
    auto speaker =
        synthesizer(loadedStore(stand_ins, Estimator::dynamic(Supertonic3Quantization::int8)));
    struct Case {
        float predicted;
        float speed;
        float duration;
        std::size_t samples;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The duration is the prediction divided by the speed, with both kept at 0.05 or more. Speeds
    // of 0 and −3 count as 0.05, so 0.015625 s becomes 0.3125 s, which is 13,781.25 samples and is
    // cut to 13,781. A prediction that is negative or not a number ends at 0.05 s, or 2,205
    // samples.
    const Case cases[] = {
        {2.0f, 1.0f, 2.0f, 88200},          {2.0f, 2.0f, 1.0f, 44100},
        {2.0f, 0.5f, 4.0f, 176400},         {0.015625f, 0.0f, 0.3125f, 13781},
        {0.015625f, -3.0f, 0.3125f, 13781}, {0.001f, 1.0f, 0.05f, 2205},
        {nan, 1.0f, 0.05f, 2205},           {-4.0f, 1.0f, 0.05f, 2205},
    };
    for (const auto& [predicted, speed, duration, samples] : cases) {
        SCOPED_TRACE(testing::Message() << predicted << " s at speed " << speed);
        stand_ins.setDurations({predicted});
        const auto result = speaker.infer("Hello there", "en", voice, 2, speed);
        EXPECT_FLOAT_EQ(result.duration, duration);
        EXPECT_EQ(result.samples.size(), samples);
        const auto calls = stand_ins.calls();
        // Rounds up to whole frames of 3,072 samples: 88,200 samples need 29 frames, which hold
        // 89,088. The surplus is what the waveform is cut by, so the sample count and the frame
        // count are checked separately.
        const auto frames = static_cast<std::int64_t>((samples + 3071) / 3072);
        EXPECT_EQ(calls.vocoderShape, (std::vector<std::int64_t>{1, 144, frames}));
    }
}

TEST_F(Supertonic3SynthesizerTest, TheBucketPadsTheNoiseAndTheVocoderGetsItsOwnFramesBack) {
    ScriptedSupertonic3Models stand_ins("supertonic3-bucket");
    auto speaker =
        synthesizer(loadedStore(stand_ins, Estimator::aneBucketed(Supertonic3Quantization::int4)));
    // Half a second gives 8 frames, far below the smallest bucket, so most of what the estimator
    // receives is padding.
    stand_ins.setDurations({0.5f});
    const auto result = speaker.infer("Hi", "en", voice, 3, 1.0f);
    const auto calls = stand_ins.calls();

    // 22,050 samples need 8 frames of 3,072; the estimator runs at 128.
    ASSERT_EQ(calls.estimatorCalls.size(), 3u);
    for (std::size_t step = 0; step < 3; ++step) {
        const auto& call = calls.estimatorCalls[step];
        EXPECT_EQ(call.latentLength, 128);
        EXPECT_EQ(call.currentStep, static_cast<float>(step));
        EXPECT_EQ(call.totalStep, 3.0f);
        // The processed text starts with the tag "<en>" and the indexer keeps code points as they
        // are, so the first id is that of '<'. Finding it here shows that the text encoder's
        // output reaches each step.
        EXPECT_EQ(call.firstTextEmb, static_cast<float>('<'));
    }
    const auto& first = calls.estimatorCalls.front();
    // The mask marks the chunk's own 8 frames and not the width of the bucket.
    for (std::int64_t t = 0; t < 128; ++t) {
        EXPECT_EQ(first.latentMask[t], t < 8 ? 1.0f : 0.0f) << t;
    }
    for (std::int64_t channel = 0; channel < 144; ++channel) {
        for (std::int64_t t = 0; t < 128; ++t) {
            // The noise is drawn for 8 frames per channel and then spread into rows of 128. The
            // first value of channel 1 is thus noise number 8 but stands at position 128 of the
            // padded array. Padding the flat array only at its end would mix up the channels.
            const float expected = t < 8 ? ScriptedUniforms::noiseAt(channel * 8 + t) : 0.0f;
            ASSERT_EQ(first.noisyLatent[channel * 128 + t], expected) << channel << ", " << t;
        }
    }
    // Two draws for each value of the 8 real frames, 2,304 in all. The bucket's padding is filled
    // with zeros and uses none, so the noise does not depend on the bucket.
    EXPECT_EQ(*uniforms.draws, 2 * 144 * 8);

    // Three steps add 1 + 2 + 3 inside the mask; the padding is cut before the vocoder.
    ASSERT_EQ(calls.vocoderShape, (std::vector<std::int64_t>{1, 144, 8}));
    for (std::int64_t index = 0; index < 144 * 8; ++index) {
        // With the padding removed the rows are 8 wide again, so the plain index matches the order
        // in which the noise was drawn.
        ASSERT_FLOAT_EQ(calls.vocoderLatent[index], ScriptedUniforms::noiseAt(index) + 6.0f)
            << index;
    }
    ASSERT_EQ(result.samples.size(), 22050u);
    EXPECT_FLOAT_EQ(result.samples[3072 + 5], calls.vocoderLatent[1] + 5.0f / 3072.0f);
}

TEST_F(Supertonic3SynthesizerTest, NoStepsVocodeTheNoiseAndTheModelsGetTheTextAndStyles) {
    ScriptedSupertonic3Models stand_ins("supertonic3-steps");
    auto speaker = synthesizer(loadedStore(stand_ins, Estimator::fp16Dynamic()));
    stand_ins.setDurations({0.1f});
    // With zero steps the loop does not run, and the noise goes to the vocoder unchanged. It is
    // not treated as an error.
    speaker.infer("Hi", "en", voice, 0, 1.0f);
    const auto calls = stand_ins.calls();
    EXPECT_TRUE(calls.estimatorCalls.empty());
    // 4,410 samples: two frames.
    ASSERT_EQ(calls.vocoderShape, (std::vector<std::int64_t>{1, 144, 2}));
    for (std::int64_t index = 0; index < 288; ++index) {
        EXPECT_EQ(calls.vocoderLatent[index], ScriptedUniforms::noiseAt(index)) << index;
    }
    // The processor adds a full stop and wraps the text in language tags, which makes 12
    // characters.
    const std::u32string processed = U"<en>Hi.</en>";
    // The text arrays are 128 wide here. Past the 12 characters both the ids and the mask must be
    // zero.
    for (std::size_t i = 0; i < 128; ++i) {
        EXPECT_EQ(calls.textIds[i], i < processed.size() ? std::int32_t(processed[i]) : 0) << i;
        EXPECT_EQ(calls.textMask[i], i < processed.size() ? 1.0f : 0.0f) << i;
    }
    EXPECT_EQ(calls.styleDp, voice.dpValues);
    EXPECT_EQ(calls.styleTtl, voice.ttlValues);
}

TEST_F(Supertonic3SynthesizerTest, TheGeometryIsTheLoadedConfigurations) {
    ScriptedSupertonic3Options options;
    options.samplesPerFrame = 1024;
    options.configJson = R"({"ae": {"sample_rate": 24000, "base_chunk_size": 256}, )"
                         R"("ttl": {"chunk_compress_factor": 4, "latent_dim": 32}})";
    ScriptedSupertonic3Models stand_ins("supertonic3-geometry", options);
    auto speaker =
        synthesizer(loadedStore(stand_ins, Estimator::dynamic(Supertonic3Quantization::int6)));
    stand_ins.setDurations({1.0f});
    const auto result = speaker.infer("Hi", "en", voice, 1, 1.0f);
    // One second at 24,000 Hz is 23.4 frames of 1,024 samples, rounded up to 24. The channels are
    // 32 × 4 = 128. With the default configuration this would be 144 channels and 15 frames.
    EXPECT_EQ(stand_ins.calls().vocoderShape, (std::vector<std::int64_t>{1, 128, 24}));
    EXPECT_EQ(result.samples.size(), 24000u);
}

TEST_F(Supertonic3SynthesizerTest, HalfPrecisionOutputsAreReadAsFloats) {
    ScriptedSupertonic3Options options;
    // The models answer in half precision while the pipeline works in floats. Reading the buffer
    // without converting it would give meaningless numbers.
    options.outputType = MLMultiArrayDataType::float16;
    ScriptedSupertonic3Models stand_ins("supertonic3-half", options);
    auto speaker =
        synthesizer(loadedStore(stand_ins, Estimator::dynamic(Supertonic3Quantization::int8)));
    stand_ins.setDurations({0.5f});
    const auto result = speaker.infer("Hi", "en", voice, 2, 1.0f);
    EXPECT_EQ(result.samples.size(), 22050u);
    EXPECT_EQ(result.duration, 0.5f);
    // Two steps add 1 + 2 to the noise. The tolerance covers the rounding to half precision,
    // whereas the duration of 0.5 can be held exactly and is compared as such.
    EXPECT_NEAR(result.samples[0], ScriptedUniforms::noiseAt(0) + 3.0f, 0.01f);
}

TEST_F(Supertonic3SynthesizerTest, EveryStageFailsWithItsOwnError) {
    struct Case {
        const char* name;
        ScriptedSupertonic3Options options;
        Supertonic3Error error;
    };
    // Takes away one named output and leaves the other options at their defaults, so the stages
    // before it still succeed.
    const auto missing = [](const char* output) {
        ScriptedSupertonic3Options options;
        options.missingOutputs = {output};
        return options;
    };
    ScriptedSupertonic3Options wrongCount;
    // The output is there under the right name but holds 5 values where 144 × 8 = 1,152 are
    // needed. The count must be checked before the values are used.
    wrongCount.denoisedCount = 5;
    const Case cases[] = {
        {"duration", missing("duration"),
         Supertonic3Error::inferenceFailed("duration_predictor", "missing 'duration' output")},
        {"text_emb", missing("text_emb"),
         Supertonic3Error::inferenceFailed("text_encoder", "missing 'text_emb' output")},
        {"denoised", missing("denoised_latent"),
         Supertonic3Error::inferenceFailed("vector_estimator", "missing 'denoised_latent' output")},
        {"wav", missing("wav"),
         Supertonic3Error::inferenceFailed("vocoder", "missing 'wav' output")},
        {"count", wrongCount,
         Supertonic3Error::invalidTensorShape("vector_estimator", "[1, 144, 8]", "count=5")},
    };
    for (const auto& [name, options, error] : cases) {
        SCOPED_TRACE(name);
        ScriptedSupertonic3Models stand_ins(std::string("supertonic3-fail-") + name, options);
        auto speaker =
            synthesizer(loadedStore(stand_ins, Estimator::dynamic(Supertonic3Quantization::int8)));
        stand_ins.setDurations({0.5f});
        EXPECT_EQ(failureOf<Supertonic3Error>([&] { speaker.infer("Hi", "en", voice, 2, 1.0f); }),
                  error);
    }
}

TEST_F(Supertonic3SynthesizerTest, DurationsTooLongToHoldAreRefusedBeforeAnyDraw) {
    ScriptedSupertonic3Models stand_ins("supertonic3-long");
    auto speaker =
        synthesizer(loadedStore(stand_ins, Estimator::dynamic(Supertonic3Quantization::int8)));
    // Besides infinity and a huge number there is an ordinary one: 1,000,000 s is 44.1 billion
    // samples, which a 64-bit count could hold. It is refused as well, so the limit is not merely
    // that of the integer type.
    for (const float seconds : {std::numeric_limits<float>::infinity(), 1e30f, 1e6f}) {
        stand_ins.setDurations({seconds});
        const auto failure =
            failureOf<Supertonic3Error>([&] { speaker.infer("Hi", "en", voice, 2, 1.0f); });
        EXPECT_EQ(failure.errorCase(), Supertonic3Error::Case::inferenceFailed) << seconds;
        EXPECT_EQ(failure.values().front(), "duration_predictor");
    }
    // Both counters are still zero after three attempts, so the duration is checked before the
    // text is encoded and before any noise is drawn.
    EXPECT_EQ(*uniforms.draws, 0);
    EXPECT_EQ(stand_ins.calls().encoderCalls, 0);

    // 513 frames are past the largest bucket: refused by the store before the estimator runs.
    ScriptedSupertonic3Models bucketed("supertonic3-long-bucket");
    auto onBuckets =
        synthesizer(loadedStore(bucketed, Estimator::aneBucketed(Supertonic3Quantization::int8)));
    // Works back from the frame count: 513 frames of 3,072 samples at 44,100 Hz, about 35.7 s,
    // which is one frame more than the largest bucket takes.
    bucketed.setDurations({513.0f * 3072.0f / 44100.0f});
    EXPECT_EQ(failureOf<Supertonic3Error>([&] { onBuckets.infer("Hi", "en", voice, 2, 1.0f); }),
              Supertonic3Error::inferenceFailed(
                  "vector_estimator",
                  "latent length 513 exceeds largest ANE bucket 512; use a dynamic "
                  "VectorEstimator"));
    EXPECT_TRUE(bucketed.calls().estimatorCalls.empty());
}

TEST_F(Supertonic3SynthesizerTest, AStoreWithoutModelsAndAStyleOfTheWrongSizeAreRefused) {
    ScriptedSupertonic3Models stand_ins("supertonic3-unloaded");
    auto store = loadedStore(stand_ins, Estimator::fp16Dynamic());
    auto speaker = synthesizer(store);
    Supertonic3VoiceStyle shortStyle = voice;
    // Only the values are shortened and the dimensions still promise 128. The mismatch must be
    // found when the tensor is made, before a model could read past the end.
    shortStyle.dpValues.resize(100);
    EXPECT_EQ(failureOf<Supertonic3Error>([&] { speaker.infer("Hi", "en", shortStyle, 2, 1.0f); }),
              Supertonic3Error::invalidTensorShape(
                  "tensor", "[1, 8, 16]",
                  "len=100 (Supertonic3 makeFloat32 tensor shape mismatch: expected 128 (shape "
                  "[1, 8, 16]), got 100)"));
    // The synthesizer shares the store with the test, so unloading it here takes the models away
    // from a speaker that already exists.
    store->unload();
    EXPECT_EQ(failureOf<Supertonic3Error>([&] { speaker.infer("Hi", "en", voice, 2, 1.0f); }),
              Supertonic3Error::notInitialized());
    // The store is still unloaded, yet the error is about the language. The code is therefore
    // checked before any model is asked for, and upper case is not accepted.
    EXPECT_EQ(failureOf<Supertonic3Error>([&] { speaker.infer("Hi", "EN", voice, 2, 1.0f); }),
              Supertonic3Error::unsupportedLanguage("EN"));
}

TEST(Supertonic3LatentSamplerTest, ItemsAreZeroPastTheirOwnLengthAndEveryValueDrawsTwice) {
    ScriptedUniforms uniforms;
    // 0.1 s and 0.3 s at 1,000 Hz with 10-sample frames of 2 channels: 10 and 30 frames.
    const std::vector<float> durations{0.1f, 0.3f};
    // A frame is 5 × 2 = 10 samples and there are 2 × 1 = 2 channels. The batch is as long as its
    // longest item, 30 frames.
    const auto latent =
        Supertonic3LatentSampler::sampleNoisyLatent(durations, 1000, 5, 2, 1, uniforms.source());
    EXPECT_EQ(latent.batch, 2);
    EXPECT_EQ(latent.channels, 2);
    EXPECT_EQ(latent.length, 30);
    // Counts the positions that end up zero as well: 2 draws for each of 2 × 2 × 30 values. The
    // second item's noise therefore starts at index 60 however short the first one is.
    EXPECT_EQ(*uniforms.draws, 2 * 2 * 2 * 30);
    for (std::int64_t index = 0; index < 120; ++index) {
        const std::int64_t item = index / 60;
        const std::int64_t t = index % 30;
        const float expected = item == 0 && t >= 10 ? 0.0f : ScriptedUniforms::noiseAt(index);
        EXPECT_EQ(latent.noisyLatent[index], expected) << index;
        EXPECT_EQ(latent.latentMask[item * 30 + t], item == 0 && t >= 10 ? 0.0f : 1.0f);
    }
    // Without durations there is no longest item. The result must be an empty latent of length 0
    // and not a failure.
    const auto none =
        Supertonic3LatentSampler::sampleNoisyLatent({}, 44100, 512, 6, 24, uniforms.source());
    EXPECT_EQ(none.length, 0);
    EXPECT_TRUE(none.noisyLatent.empty());
}

TEST(Supertonic3LatentSamplerTest, MasksAndFrameCountsFollowTheLengths) {
    // A length of 0 gives a row of zeros, and one of 9 in a row of 3 fills the row without writing
    // past it.
    const std::vector<std::int64_t> lengths{0, 2, 9};
    EXPECT_EQ(Supertonic3LatentSampler::mask(lengths, 3),
              (std::vector<float>{0, 0, 0, 1, 1, 0, 1, 1, 1}));
    // Going from seconds to samples and then to frames rounds up: 2,205 samples make 1 frame. The
    // last case is exactly 128 frames, and rounding in the float product must not push it to 129,
    // which would need a larger bucket.
    const std::pair<float, std::int64_t> cases[] = {
        {0.05f, 1}, {0.5f, 8}, {2.0f, 29}, {3072.0f / 44100.0f * 128.0f, 128}};
    for (const auto& [seconds, frames] : cases) {
        EXPECT_EQ(Supertonic3LatentSampler::frames(
                      Supertonic3LatentSampler::sampleCount(seconds, 44100), 3072),
                  frames)
            << seconds;
    }
}

TEST(Supertonic3MultiArrayTest, ArraysAreMadeOfTheirValuesAndReadBackAsFloats) {
    const std::vector<float> values{1.5f, -2.0f, 3.25f, 0.0f, 7.0f, 8.0f};
    const auto array = Supertonic3MultiArray::makeFloat32(values, {1, 2, 3});
    // The values are read back through the shared reader, so the order of the elements is checked
    // along with their content.
    EXPECT_EQ(AlignedModelArrays::readFloats(*array), values);
    const std::vector<std::int32_t> ids{4, -1};
    EXPECT_EQ(AlignedModelArrays::readFloats(*Supertonic3MultiArray::makeInt32(ids, {2})),
              (std::vector<float>{4.0f, -1.0f}));
    // The values are small whole numbers that each of these types holds exactly, so the conversion
    // to float can be compared without a tolerance.
    for (const auto type : {MLMultiArrayDataType::float16, MLMultiArrayDataType::float64,
                            MLMultiArrayDataType::int32}) {
        const auto other = testsupport::filled({2, 2}, {1, 2, -3, 4}, type);
        EXPECT_EQ(AlignedModelArrays::readFloats(*other), (std::vector<float>{1, 2, -3, 4}));
    }
    // The error gives the count the shape calls for, the shape itself, and the count that was
    // passed: 4 against 6.
    EXPECT_EQ(failureOf<Supertonic3Error>([&] { Supertonic3MultiArray::makeFloat32(values, {4}); }),
              Supertonic3Error::invalidTensorShape("makeFloat32", "4 (shape [4])", "6"));
    // The product of an empty shape is 1, not 0, so it stands for a single value and two ids are
    // refused.
    EXPECT_EQ(failureOf<Supertonic3Error>([&] { Supertonic3MultiArray::makeInt32(ids, {}); }),
              Supertonic3Error::invalidTensorShape("makeInt32", "1 (shape [])", "2"));
}

}  // namespace supertonic3_synthesizer_tests
}  // namespace sonavex::tests
