// The StyleTTS2 synthesizer over stage stand-ins whose waveform spells the ids frame by frame:
// the token axis and buckets, every stage's inputs, the seeded noise, the style blend, the
// alignment and shift as exact samples, the tail trim, output types and sorted names, and the
// refusals of bad inputs and bad outputs.

#include "Sonavex/TTS/StyleTTS2/Pipeline/Synthesize/StyleTTS2Synthesizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/TTS/StyleTTS2/Pipeline/Sampler/StyleTTS2NoiseSource.h"
#include "Sonavex/TTS/StyleTTS2/Pipeline/Synthesize/StyleTTS2MultiArray.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"
#include "SonavexTestSupport/ScriptedStyleTTS2Models.h"
#include "TestSupport/Failures.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

namespace standins = testsupport::styletts2;
using platform::ml::MLComputeUnits;
using platform::ml::MLMultiArrayDataType;

// A reference mel of two frames whose first value shows in the reference style.
const std::vector<float> kSynthMel(160, 0.5f);

// The ids count up from first and wrap after 150, so they stay within first to first + 149 however
// long the utterance is. idsFrom(1, 256), for example, gives 1 to 150 and then 1 to 106.
// Neighbouring ids always differ, which makes a misplaced or repeated frame visible in the spoken
// samples.
std::vector<std::int32_t> idsFrom(std::int32_t first, std::int64_t count) {
    std::vector<std::int32_t> ids(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ids[i] = first + static_cast<std::int32_t>(i % 150);
    }
    return ids;
}

// The waveform the stand-ins speak for these ids and durations: the ids over their frames,
// shifted one frame later, two x_pre frames a frame, less the last 50 samples.
std::vector<float> spokenIds(const std::vector<std::int32_t>& ids,
                             const std::vector<int>& durations) {
    // For ids 11 and 22 with durations 1 and 3, the frames begin as 11, 22, 22, 22. Each id fills
    // as many frames as its duration, so durations must have at least as many entries as ids.
    std::vector<float> frames;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        frames.insert(frames.end(), static_cast<std::size_t>(durations[i]),
                      static_cast<float>(ids[i]));
    }
    // Repeating the first frame and dropping the last keeps the frame count: 11, 22, 22, 22
    // becomes 11, 11, 22, 22. The first id gains a frame and the last one loses a frame. front()
    // needs at least one frame, so the ids must not be empty and their durations must not all be
    // zero.
    frames.insert(frames.begin(), frames.front());
    frames.pop_back();
    std::vector<float> samples;
    for (const float id : frames) {
        for (int half = 0; half < 2; ++half) {
            for (std::int64_t k = 0; k < standins::samplesPerXPreFrame; ++k) {
                // The thousands carry the id and the rest carries the position within the half
                // frame, with k starting again at zero for each half. Id 42 gives 42000, 42001 and
                // so on. Whole numbers up to 2^24 are exact in a float, which is why whole
                // waveforms can be compared with plain equality.
                samples.push_back(1000.0f * id + static_cast<float>(k));
            }
        }
    }
    // The size is unsigned, so fewer than 50 samples would wrap round to a huge length. The
    // callers here ask for enough frames; the shorter waveforms are tested separately with their
    // own expected sizes.
    samples.resize(samples.size() - 50);
    return samples;
}

// Each test calls prepare() before speak(), failureOf() or input(), since the models and the
// synthesizer are null until then. A test may call it again to swap in other options, which also
// starts a new record.
class StyleTTS2SynthesizerTest : public ::testing::Test {
  protected:
    // Stand-ins with the options, a loaded store over them and a synthesizer.
    void prepare(standins::StandInOptions options = {}) {
        // The old synthesizer and the old models go before the new ones are made. A plain
        // assignment would build the new set while the old one was still alive, with both over the
        // same directory.
        synthesizer.reset();
        models.reset();
        models = std::make_unique<standins::ScriptedStyleTTS2Models>(root.path(), options);
        store = std::make_shared<StyleTTS2ModelStore>(root.path(), MLComputeUnits::cpuOnly);
        // The synthesizer does not load the store itself: over an unloaded one it refuses with
        // notInitialized, as the last check of the bad-input test shows.
        store->loadIfNeeded();
        synthesizer = std::make_unique<StyleTTS2Synthesizer>(store);
    }
    std::vector<float> speak(const std::vector<std::int32_t>& ids, std::uint64_t seed = 7,
                             float alpha = 0.3f, float beta = 0.7f) {
        // The frame count of 2 has to agree with the mel, which holds 80 values a frame: 160 = 80
        // x 2.
        return synthesizer->synthesize(ids, kSynthMel, 2, alpha, beta, seed);
    }
    // Runs a synthesis that is expected to throw and hands back the error for its text and case to
    // be checked. The mel and frame count default to valid ones, so a test that passes only ids
    // can fail only through the ids, the store or the models.
    StyleTTS2Error failureOf(const std::vector<std::int32_t>& ids,
                             const std::vector<float>& mel = kSynthMel, std::int64_t frames = 2) {
        return testsupport::failureOf<StyleTTS2Error>(
            [&] { synthesizer->synthesize(ids, mel, frames, 0.3f, 0.7f, 7); });
    }
    // Keys are "stage.input", without the bucket suffix or the precision of the model's name. A
    // later run replaces the values of an earlier one, so a test that compares two runs must copy
    // the first result. A key that was never recorded throws std::out_of_range.
    const std::vector<float>& input(const std::string& key) const {
        return models->record().inputs.at(key);
    }

    // Members are destroyed in reverse order, so the synthesizer, the store and the models are
    // gone before the directory they were built over is removed.
    testsupport::TemporaryDirectory root;
    platform::log::ScopedLogCapture capture;
    std::unique_ptr<standins::ScriptedStyleTTS2Models> models;
    std::shared_ptr<StyleTTS2ModelStore> store;
    std::unique_ptr<StyleTTS2Synthesizer> synthesizer;
};

// Ten ids are far below the smallest bucket of 57, so this run shows which stages see the real
// length and which see the padded one. With two frames an id, the later stages work on 20 frames
// and 40 half frames.
TEST_F(StyleTTS2SynthesizerTest, TenIdsRunTheDefaultModelsWithTheirExactInputs) {
    prepare();
    const auto ids = idsFrom(40, 10);
    const auto samples = speak(ids);
    EXPECT_EQ(samples, spokenIds(ids, std::vector<int>(10, 2)));
    // The order matters as well as the names: each stage is listed as it ran. No bucketed stage
    // carries a suffix here, because the 57-token models are the ones without one.
    EXPECT_EQ(models->record().modelsRun,
              (std::vector<std::string>{"text_encoder_fp16", "bert_fp16", "ref_encoder_fp16",
                                        "fused_diffusion_sampler_fp16", "duration_predictor_fp16",
                                        "fused_f0n_har_source", "decoder_pre_fp16",
                                        "decoder_upsample_fp16"}));
    const std::vector<float> idValues(ids.begin(), ids.end());
    EXPECT_EQ(input("text_encoder.tokens"), idValues);
    EXPECT_EQ(input("text_encoder.input_lengths"), std::vector<float>{10});
    // Zero marks a real position in this mask, the opposite of the bert attention mask below,
    // where a real position is one. The text encoder gets the ten ids unpadded, so no position is
    // masked.
    EXPECT_EQ(input("text_encoder.text_mask"), std::vector<float>(10, 0.0f));
    std::vector<float> paddedIds = idValues;
    // The bert stage takes the whole bucket: the ten ids first, then 47 zeros.
    paddedIds.resize(57, 0.0f);
    EXPECT_EQ(input("bert.tokens"), paddedIds);
    std::vector<float> mask(57, 0.0f);
    std::fill_n(mask.begin(), 10, 1.0f);
    EXPECT_EQ(input("bert.attention_mask"), mask);
    EXPECT_EQ(input("duration_predictor.text_mask"), std::vector<float>(10, 0.0f));
    // d_en is the encoding cropped to the ten real positions: channel c holds ids x (c + 1).
    const auto& dEn = input("duration_predictor.d_en");
    // This is an assertion that stops the test, because the next line indexes the array at 39.
    ASSERT_EQ(dEn.size(), 5u * 10u);
    // The values are row-major by channel, so channel 3 at position 9 sits at 3 x 10 + 9 = 39. The
    // id there is 49 and channel 3 multiplies by 4, which gives 196. Had the padded columns been
    // kept, index 39 would still lie in channel 0.
    EXPECT_EQ(dEn[3 * 10 + 9], idValues[9] * 4.0f);
    EXPECT_EQ(input("ref_encoder.mel"), kSynthMel);
    // Unlike d_en, the embedding goes to the sampler with all 57 positions of the bucket.
    EXPECT_EQ(input("fused_diffusion_sampler.embedding").size(), 57u * standins::bertChannels);
    // There are two pitch values for each of the 20 aligned frames, and x_pre has the same 40
    // steps in each of its 512 channels.
    EXPECT_EQ(input("decoder_pre.f0_pred").size(), 40u);
    EXPECT_EQ(input("decoder_upsample.x_pre").size(), 512u * 40u);
    const auto lines = capture.messages("StyleTTS2Synthesizer");
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "StyleTTS2 alignment: 10 tokens \u2192 20 frames"),
        lines.end());
}

TEST_F(StyleTTS2SynthesizerTest, LongerUtterancesUseTheSmallestBucketThatHoldsThem) {
    prepare();
    // The counts sit on the bucket edges: 57 still fits the unsuffixed models and 58 is the first
    // that does not, while 64 and 65 part the next two buckets. 256 is the largest length that any
    // bucket holds.
    const std::pair<std::int64_t, std::string> cases[] = {
        {57, ""}, {58, "_t64"}, {64, "_t64"}, {65, "_t128"}, {256, "_t256"}};
    for (const auto& [count, suffix] : cases) {
        SCOPED_TRACE(count);
        // Positions 1 and 3 of the list below are counted from this run's first model, so the
        // earlier runs have to be cleared away.
        models->clearRecord();
        const auto ids = idsFrom(1, count);
        EXPECT_EQ(speak(ids), spokenIds(ids, std::vector<int>(ids.size(), 2)));
        const auto& run = models->record().modelsRun;
        // The bert stage and the sampler must come from the same bucket, since the sampler takes
        // the embedding at bert's padded length.
        EXPECT_EQ(run[1], "bert_fp16" + suffix);
        EXPECT_EQ(run[3], "fused_diffusion_sampler_fp16" + suffix);
    }
    models->clearRecord();
    const auto error = failureOf(idsFrom(1, 257));
    EXPECT_STREQ(error.what(),
                 "No StyleTTS2 token-axis bucket fits 257 tokens (max bucket = 256).");
    // The length is checked before the first stage, so not even the text encoder has run.
    EXPECT_TRUE(models->record().modelsRun.empty());
}

TEST_F(StyleTTS2SynthesizerTest, ScriptedDurationsAlignTheIdsAndShiftThemOneFrame) {
    // The durations add up to 14 frames, which after the shift read 11 twice, 22 three times, 33
    // twice and 44 seven times. Uneven durations show a misalignment that equal ones could hide.
    const std::vector<int> durations{1, 3, 2, 8};
    // The callback captures the durations by reference, so they are a named local that outlives
    // the synthesis below.
    prepare(
        {.durationLogits = [&](std::int64_t) { return standins::logitsForDurations(durations); }});
    const std::vector<std::int32_t> ids{11, 22, 33, 44};
    EXPECT_EQ(speak(ids), spokenIds(ids, durations));
    // The shift replaces frames and does not add any, so the aligned features still have 1 + 3 + 2
    // + 8 = 14 columns.
    EXPECT_EQ(input("fused_f0n_har_source.en").size(), standins::durationChannels * 14u);
}

TEST_F(StyleTTS2SynthesizerTest, OneNoiseSourceFeedsTheSamplerAndSeedZeroIsItsFixedSeed) {
    prepare();
    const auto ids = idsFrom(5, 12);
    for (const std::uint64_t seed :
         {std::uint64_t{0}, std::uint64_t{0xDEADBEEFCAFEBABE}, std::uint64_t{99}}) {
        SCOPED_TRACE(seed);
        speak(ids, seed);
        StyleTTS2NoiseSource noise(seed);
        // The two draws must be made in this order from one source: the first 256 values start the
        // sampler and the next 1024 are its step noise. A second source, or the other order, would
        // give different numbers for the same seed.
        EXPECT_EQ(input("fused_diffusion_sampler.noise_init"), noise.nextGaussianArray(256));
        EXPECT_EQ(input("fused_diffusion_sampler.noise"), noise.nextGaussianArray(1024));
    }
    speak(ids, 0);
    // The result is copied, because the next run overwrites the recorded input.
    const auto zeroRef = input("decoder_upsample.ref");
    speak(ids, 0xDEADBEEFCAFEBABE);
    EXPECT_EQ(input("decoder_upsample.ref"), zeroRef);
    speak(ids, 99);
    // Without this check the equality above would also hold if the seed had no effect on the style
    // at all.
    EXPECT_NE(input("decoder_upsample.ref"), zeroRef);
}

TEST_F(StyleTTS2SynthesizerTest, TheWeightsBlendTheSampledStyleWithTheReference) {
    prepare();
    const auto ids = idsFrom(5, 12);
    // The reference style is 100 + i + the mel's first value; the sampled one adds the noise.
    std::vector<float> refS(256);
    // The mel begins with 0.5, so the reference style runs from 100.5 at index 0 to 228.5 at index
    // 128 and 355.5 at index 255. Each value is unique, so a wrong split between the halves would
    // show.
    for (std::size_t i = 0; i < refS.size(); ++i) {
        refS[i] = 100.0f + static_cast<float>(i) + 0.5f;
    }
    // Seed 7 matches the one passed to speak() below, and these are the first 256 values it
    // yields, the same ones the sampler gets as noise_init.
    StyleTTS2NoiseSource noise(7);
    auto sPred = noise.nextGaussianArray(256);
    for (std::size_t i = 0; i < sPred.size(); ++i) {
        sPred[i] += refS[i];
    }
    // With both weights at zero only the reference is left. Its first 128 values go to the decoder
    // stages and its last 128 to the duration and source stages.
    speak(ids, 7, 0.0f, 0.0f);
    EXPECT_EQ(input("decoder_pre.ref"), std::vector<float>(refS.begin(), refS.begin() + 128));
    EXPECT_EQ(input("duration_predictor.s"), std::vector<float>(refS.begin() + 128, refS.end()));
    // With both weights at one only the sampled style is left, and it is read from the two stages
    // that were not checked above. Exact equality holds only if the blend adds no rounding at the
    // ends of its range.
    speak(ids, 7, 1.0f, 1.0f);
    EXPECT_EQ(input("decoder_upsample.ref"),
              std::vector<float>(sPred.begin(), sPred.begin() + 128));
    EXPECT_EQ(input("fused_f0n_har_source.s"),
              std::vector<float>(sPred.begin() + 128, sPred.end()));
}

TEST_F(StyleTTS2SynthesizerTest, TheLastFiftySamplesAreTrimmed) {
    // A waveform of 50 samples or fewer gives an empty result and not an error: 20 samples must
    // not wrap round to a huge length. From 51 on, the result is the length less 50.
    const std::pair<std::int64_t, std::size_t> cases[] = {{50, 0}, {20, 0}, {51, 1}, {60, 10}};
    for (const auto& [length, kept] : cases) {
        SCOPED_TRACE(length);
        prepare({.waveformLength = length});
        const auto samples = speak({42});
        ASSERT_EQ(samples.size(), kept);
        for (std::size_t k = 0; k < kept; ++k) {
            // The kept samples count up from 42000, which shows that the cut is made at the end
            // and not at the start.
            EXPECT_EQ(samples[k], 42000.0f + static_cast<float>(k));
        }
    }
}

TEST_F(StyleTTS2SynthesizerTest, OutputsOfOtherElementTypesReadTheSame) {
    prepare();
    const auto ids = idsFrom(3, 20);
    const auto expected = speak(ids);
    // The ids run from 3 to 22, so the largest d_en value is 22 x 5 = 110. A float16 holds whole
    // numbers up to 2048 exactly, so the narrower type loses nothing there and the waveforms can
    // be compared for equality.
    prepare({.outputTypes = {{"text_encoder", MLMultiArrayDataType::float16},
                             {"bert", MLMultiArrayDataType::float16},
                             {"duration_predictor", MLMultiArrayDataType::float64},
                             {"decoder_pre", MLMultiArrayDataType::int32},
                             {"decoder_upsample", MLMultiArrayDataType::float64}}});
    EXPECT_EQ(speak(ids), expected);
}

TEST_F(StyleTTS2SynthesizerTest, MultiOutputStagesAreReadBySortedNameOnly) {
    prepare();
    const auto ids = idsFrom(3, 20);
    // This run with the default names is the yardstick: renaming outputs must not change a sample
    // as long as their sorted order stays the same.
    const auto expected = speak(ids);
    // Names whose numeric order differs from their string order: the string order holds.
    prepare({.outputNames = {{"bert", {"var_1021", "var_987"}},
                             {"duration_predictor", {"var_10", "var_9"}},
                             {"fused_f0n_har_source", {"out_1", "out_10", "out_9"}}}});
    EXPECT_EQ(speak(ids), expected);
    // Sorted the other way round, the encoding is taken for the embedding and the embedding for
    // the encoding, which then has the wrong shape.
    prepare({.outputNames = {{"bert", {"z_bert_dur", "a_d_en"}}}});
    // Twenty ids use the 57-token bucket, so the length has to be on the last axis. The embedding
    // has it in the middle, as [1, 57, 3], and is refused by its shape.
    EXPECT_STREQ(failureOf(ids).what(),
                 "StyleTTS2 bert.d_en tensor shape mismatch: expected [1, C, 57], got [1, 57, 3]");
}

TEST_F(StyleTTS2SynthesizerTest, BadOutputsNameTheirStage) {
    // Sixty ids fall into the 64-token bucket, so the messages tell the padded length from the
    // real one: bert is held to 64, the text encoder and the duration predictor to 60.
    const auto ids = idsFrom(3, 60);
    // Each row spoils one thing and names the stage expected to report it. The dropped values are
    // chosen to break a count: 4 x 60 - 1 = 239 and 6 x 60 - 1 = 359 do not divide by 60. For
    // x_pre, 60 ids give 120 frames and 240 half frames, and 512 x 240 - 512 = 122368 still
    // divides by 512, so only a check of the exact length catches it.
    const struct {
        const char* name;
        standins::StandInOptions options;
        const char* message;
    } cases[] = {
        {"extra bert output",
         {.extraOutput = {"bert"}},
         "StyleTTS2 bert inference failed: expected 2 outputs, got 3"},
        {"extra duration output",
         {.extraOutput = {"duration_predictor"}},
         "StyleTTS2 duration_predictor inference failed: expected 2 outputs, got 3"},
        {"extra source output",
         {.extraOutput = {"fused_f0n_har_source"}},
         "StyleTTS2 fused_f0n_har_source inference failed: expected 3 outputs, got 4"},
        {"no text encoding",
         {.scalarOutput = {"text_encoder"}},
         "StyleTTS2 text_encoder inference failed: no output value"},
        {"no source value",
         {.scalarOutput = {"fused_f0n_har_source"}},
         "StyleTTS2 fused_f0n_har_source inference failed: missing output value(s)"},
        {"short encoding",
         {.encodingLengthOffset = -1},
         "StyleTTS2 bert.d_en tensor shape mismatch: expected [1, C, 64], got [1, 5, 63]"},
        {"uneven text encoding",
         {.droppedValues = {{"text_encoder", 1}}},
         "StyleTTS2 text_encoder.t_en tensor shape mismatch: expected [1, C, 60], got 239 values"},
        {"uneven duration features",
         {.droppedValues = {{"duration_predictor", 1}}},
         "StyleTTS2 duration_predictor.d tensor shape mismatch: expected [1, 60, C], got 359 "
         "values"},
        {"short x_pre",
         {.droppedValues = {{"decoder_pre", 512}}},
         "StyleTTS2 decoder_pre.x_pre tensor shape mismatch: expected [1, 512, 240], got 122368 "
         "values"},
        {"short style",
         {.styleValues = 255},
         "StyleTTS2 ref_encoder.ref_s tensor shape mismatch: expected [256], got [255]"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        prepare(example.options);
        EXPECT_STREQ(failureOf(ids).what(), example.message);
    }
    prepare({.failing = {"decoder_pre"}});
    const auto error = failureOf(ids);
    EXPECT_EQ(error.errorCase(), StyleTTS2Error::Case::inferenceFailed);
    // Here the model itself fails, so the synthesizer has to wrap a foreign error: its own text
    // names the stage, and the cause must still be found inside. The full text is not pinned.
    EXPECT_TRUE(std::string(error.what()).starts_with("StyleTTS2 decoder_pre inference failed: "));
    EXPECT_NE(std::string(error.what()).find("stand-in failure"), std::string::npos);
}

TEST_F(StyleTTS2SynthesizerTest, BadInputsAreRefusedBeforeAnyModelRuns) {
    prepare();
    // The first mel is one value short of 80 x 2 = 160. The last one does agree with its count, as
    // 80 x 0 = 0, so it is refused only because at least one frame is required.
    const struct {
        const char* name;
        std::vector<std::int32_t> ids;
        std::vector<float> mel;
        std::int64_t frames;
        const char* message;
    } cases[] = {
        {"no ids",
         {},
         kSynthMel,
         2,
         "StyleTTS2 tokens tensor shape mismatch: expected [1, n] with n >= 1, got [1, 0]"},
        {"mel of another size",
         {5},
         std::vector<float>(159),
         2,
         "StyleTTS2 ref_encoder.mel tensor shape mismatch: expected [1, 1, 80, frames] with frames "
         ">= 1, got 159 values for 2 frames"},
        {"no frames",
         {5},
         {},
         0,
         "StyleTTS2 ref_encoder.mel tensor shape mismatch: expected [1, 1, 80, frames] with frames "
         ">= 1, got 0 values for 0 frames"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        EXPECT_STREQ(failureOf(example.ids, example.mel, example.frames).what(), example.message);
    }
    // The models were prepared once, before the loop, so an empty list covers all the cases
    // together.
    EXPECT_TRUE(models->record().modelsRun.empty());

    // An unloaded store: nothing to run.
    store->unload();
    // The id and the default mel are valid, so the state of the store is the only thing left to
    // refuse.
    EXPECT_EQ(failureOf({5}).errorCase(), StyleTTS2Error::Case::notInitialized);
}

TEST(StyleTTS2MultiArrayTest, ArraysAreBuiltAndReadInRowMajorOrder) {
    const std::vector<float> values{1.5f, -2.0f, 3.25f, 4.0f, 5.0f, 6.0f};
    // All six values are exact in binary, and they come back in the order given: with shape {2, 3}
    // the first row is 1.5, -2 and 3.25.
    const auto array = StyleTTS2MultiArray::makeFloat32(values, {2, 3});
    EXPECT_EQ(StyleTTS2MultiArray::shape(*array), (platform::ml::MLShape{2, 3}));
    EXPECT_EQ(StyleTTS2MultiArray::extractFloats(*array), values);
    const std::vector<std::int32_t> ints{7};
    EXPECT_EQ(StyleTTS2MultiArray::extractFloats(*StyleTTS2MultiArray::makeInt32(ints, {1, 1})),
              std::vector<float>{7.0f});
    // The number of values must equal the product of the shape. Six values are too many for {4},
    // and one value is too few for {1, 2}.
    EXPECT_THROW(StyleTTS2MultiArray::makeFloat32(values, {4}), std::invalid_argument);
    EXPECT_THROW(StyleTTS2MultiArray::makeInt32(ints, {1, 2}), std::invalid_argument);
}

}  // namespace
}  // namespace sonavex::tests
