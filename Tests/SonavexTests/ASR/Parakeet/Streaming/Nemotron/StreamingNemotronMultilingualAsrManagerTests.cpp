// The multilingual recognizer's creation, its language, prompt and forced-prefix controls, and
// recognizers attached to one shared model set.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronMultilingualAsrManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/Shared/ASRError.h"
#include "SonavexTests/ASR/Parakeet/Streaming/Nemotron/MultilingualRecognizerFixture.h"

namespace sonavex::tests {
namespace {

namespace ml = testsupport::multilingual;
using platform::log::LogType;
using Recognizer = StreamingNemotronMultilingualAsrManager;

// Calls of the bare prediction network outside the load's warm-up: the forced-prefix seeds.
std::vector<ml::DecodeCall> seeds(const ml::DecodeLog& log) {
    // Works on a copy of the log and keeps the order of the calls, so tests can index the seeds in
    // the order they were made. The filter suits tests that send no audio: a decoding step that
    // fed the blank would be dropped too.
    auto calls = log.calls();
    // The warm-up feeds the blank first.
    std::erase_if(calls, [](const ml::DecodeCall& call) {
        return call.model != "decoder" || call.query.lastToken == 16;
    });
    return calls;
}

using MultilingualRecognizerTest = MultilingualRecognizerFixture;

// Nothing is loaded here, so the values come from construction alone. Asking for the decode
// context is an error until a load or an attach has succeeded.
TEST_F(MultilingualRecognizerTest, AFreshRecognizerHoldsTheDefaults) {
    Recognizer recognizer;
    EXPECT_EQ(recognizer.promptId(), 101);
    EXPECT_FALSE(recognizer.forcedPrefixEnabled());
    EXPECT_EQ(recognizer.detectedLanguage(), std::nullopt);
    EXPECT_FALSE(recognizer.appendTerminalPunctuation());
    EXPECT_EQ(recognizer.config(), NemotronMultilingualStreamingConfig{});
    EXPECT_EQ(recognizer.mlConfiguration().computeUnits,
              platform::ml::MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(recognizer.mlConfiguration().allowLowPrecisionAccumulationOnGPU);
    const auto counters = recognizer.performanceCounters();
    // The counters are summed to check them together; the unsigned times must all be zero for the
    // sum to be zero, barring wrap-around.
    EXPECT_EQ(counters.prepNanos + counters.encNanos + counters.decNanos, 0u);
    EXPECT_EQ(counters.chunkCount + counters.vadSkipCount + counters.specWindowsTotal +
                  counters.specWindowsAllBlank + counters.specWindowsHitNonBlank,
              0);
    EXPECT_EQ(recognizer.detectedBlankSpanCount() + recognizer.blankRescueCount(), 0);
    EXPECT_THROW(recognizer.decodeContext(), ASRError);
    recognizer.setAppendTerminalPunctuation(true);
    EXPECT_TRUE(recognizer.appendTerminalPunctuation());
    // A configuration given is kept as it is.
    Recognizer onCpu(on(platform::ml::MLComputeUnits::cpuOnly));
    EXPECT_FALSE(onCpu.mlConfiguration().allowLowPrecisionAccumulationOnGPU);
}

TEST_F(MultilingualRecognizerTest, LanguageAndPromptChooseTheEncodersPrompt) {
    Recognizer recognizer;
    // Before loading: the default table, and no seeding to do.
    recognizer.setForcedPrefix(true);
    // The default table has no entry of its own for "de", so the prompt stays 101, and clearing
    // the language is logged as "auto". The prefix switch is already on, yet no seeding line
    // appears, since there is no decoder to seed.
    recognizer.setLanguage("de");
    EXPECT_EQ(recognizer.promptId(), 101);
    recognizer.setLanguage(std::nullopt);
    EXPECT_EQ(logged(), (std::vector<std::string>{"Forced prefix enabled",
                                                  "Prompt id set to 101 for language de",
                                                  "Prompt id set to 101 for language auto"}));

    // Prompt 7 is set only to show that the load replaces it with the folder's default.
    recognizer.setLanguage("fr");
    recognizer.setPromptId(7);
    recognizer.loadModels(writeVariant({.assets = {{"encoder", ml::AssetForm::compiled},
                                                   {"decoder_joint", ml::AssetForm::compiled}}}));
    // A load takes the folder's default prompt; the language and the switch stay.
    EXPECT_EQ(recognizer.promptId(), 101);
    EXPECT_TRUE(recognizer.forcedPrefixEnabled());
    // Case does not matter, and a language with a region finds the prompt of its language: "DE_ch"
    // gives 4, the id that plain "de" gets in the shared-set test. The log keeps the spelling it
    // was given.
    recognizer.setLanguage("DE_ch");
    EXPECT_EQ(recognizer.promptId(), 4);
    recognizer.setLanguage("en_us");
    EXPECT_EQ(recognizer.promptId(), 1);
    EXPECT_EQ(levelOf("Prompt id set to 1 for language en_us"), LogType::info);

    capture.clear();
    // A negative id is accepted; the only bound checked here is the 32-bit range.
    recognizer.setPromptId(-5);
    EXPECT_EQ(recognizer.promptId(), -5);
    // The nearest values outside 32 bits: 2147483648 is one above the largest, -2147483649 one
    // below the smallest. A refused id leaves the previous one in place and logs nothing.
    for (const std::int64_t beyond : {std::int64_t{1} << 31, -(std::int64_t{1} << 31) - 1}) {
        EXPECT_THROW(recognizer.setPromptId(beyond), ASRError);
        EXPECT_EQ(recognizer.promptId(), -5);
    }
    EXPECT_TRUE(logged().empty());
}

// Seeding runs the prediction network on the language's tag token, so that decoding starts as if
// that tag had just been emitted. It needs the switch on, a language that has a tag, and a
// separate decoder network.
TEST_F(MultilingualRecognizerTest, TheForcedPrefixSeedsTheDecoderWithTheLanguagesTag) {
    auto decodeLog = std::make_shared<ml::DecodeLog>();
    Recognizer recognizer;
    recognizer.loadModels(writeVariant({.decode = {.log = decodeLog}}));
    recognizer.setLanguage("fr");
    // Off: no seeding.
    EXPECT_TRUE(seeds(*decodeLog).empty());
    capture.clear();

    // The language was already "fr", so turning the switch on seeds at once. These four calls make
    // three seeds in all.
    recognizer.setForcedPrefix(true);
    recognizer.setLanguage("fr");
    recognizer.setPromptId(2);
    recognizer.setForcedPrefix(true);
    const auto seeded = seeds(*decodeLog);
    ASSERT_EQ(seeded.size(), 3u);
    // Each seed feeds the tag once, from the state the one before left.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(seeded[k].query.lastToken, ml::frTag);
        // The step counts 1, 2, 3 show that a seed adds to the decoder state instead of starting
        // it afresh; choosing the same language again feeds the tag again.
        EXPECT_EQ(seeded[k].query.predictionSteps, k + 1);
    }
    // No audio was decoded, so the detected language can only come from the seed.
    EXPECT_EQ(recognizer.detectedLanguage(), "fr");
    const std::string seedLine = "Forced prefix: seeded decoder with lang-tag token id 10 for fr";
    const auto lines = logged();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), seedLine), 3);
    EXPECT_EQ(lines.front(), "Forced prefix enabled");

    // A language without a tag seeds nothing and leaves the detected language.
    capture.clear();
    // "ja" falls back to the default prompt 101 and has no tag token, so the switch alone is not
    // enough to seed.
    recognizer.setLanguage("ja");
    EXPECT_EQ(logged(),
              (std::vector<std::string>{"Prompt id set to 101 for language ja",
                                        "Forced prefix: no lang-tag token for ja; skipping seed"}));
    // With the switch off a language change still sets the prompt, but the decoder is left alone
    // and "fr" stays the detected language.
    recognizer.setForcedPrefix(false);
    recognizer.setLanguage("de");
    EXPECT_EQ(seeds(*decodeLog).size(), 3u);
    EXPECT_EQ(recognizer.detectedLanguage(), "fr");
}

// A seed is an extra, so its failure must not reach the caller of setForcedPrefix. The load itself
// has to succeed in these cases too, even with a decoder that throws.
TEST_F(MultilingualRecognizerTest, ASeedThatCannotBeMadeIsLoggedAndSwallowed) {
    struct SeedCase {
        const char* name;
        ml::MultilingualVariantOptions variant;
        // Empty where nothing beyond the switch's own line is expected: having no decoder to seed
        // is normal for fused models and is not reported.
        std::optional<std::string> line;
        LogType level = LogType::error;
    };
    const SeedCase cases[] = {
        {"fused models only: nothing to seed",
         {.assets = {{"encoder", ml::AssetForm::compiled},
                     {"decoder_joint_argmax", ml::AssetForm::compiled}}},
         std::nullopt},
        {"no state returned",
         {.omittedOutputs = {{"decoder", {"c_out"}}}},
         "Forced prefix: decoder did not return h_out/c_out; skipping"},
        {"a failing decoder",
         {.failing = {"decoder"}},
         "Forced prefix seeding failed: scripted model failure"},
    };
    for (const SeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Recognizer recognizer;
        recognizer.loadModels(writeVariant(c.variant, c.name));
        // The language is set before the switch, so the seed is attempted inside setForcedPrefix;
        // clearing the log afterwards leaves just the lines of that call.
        recognizer.setLanguage("en");
        capture.clear();
        EXPECT_NO_THROW(recognizer.setForcedPrefix(true));
        std::vector<std::string> expected = {"Forced prefix enabled"};
        if (c.line) {
            expected.push_back(*c.line);
            EXPECT_EQ(levelOf(*c.line), c.level);
        }
        EXPECT_EQ(logged(), expected);
        // The detected language is set only by a seed that went through, so a failed one leaves it
        // empty.
        EXPECT_EQ(recognizer.detectedLanguage(), std::nullopt);
    }
}

TEST_F(MultilingualRecognizerTest, RecognizersOnASharedSetShareModelsAndKeepTheirOwnState) {
    auto encoderLog = std::make_shared<ml::EncoderLog>();
    auto decodeLog = std::make_shared<ml::DecodeLog>();
    // The batched joint's shape {1, 4, 640} is where the batch size of 4, checked below as
    // jointNoEncProjBatchedK, comes from.
    const auto variant =
        writeVariant({.assets = {{"encoder", ml::AssetForm::compiled},
                                 {"decoder", ml::AssetForm::compiled},
                                 {"joint", ml::AssetForm::compiled},
                                 {"joint_noencproj_batched", ml::AssetForm::compiled}},
                      .encoder = {.stateful = true, .log = encoderLog},
                      .decode = {.log = decodeLog},
                      .batchedProjShape = {1, 4, 640}});
    // CPU only, unlike a recognizer's default of CPU and Neural Engine, so that the check on
    // mlConfiguration below can tell that an attach takes over the shared set's configuration.
    const auto shared = SharedNemotronMultilingualModels::preloadShared(
        variant, on(platform::ml::MLComputeUnits::cpuOnly));
    Recognizer first;
    Recognizer second;
    capture.clear();
    first.loadFromShared(shared);
    second.loadFromShared(shared);
    EXPECT_EQ(logged(), std::vector<std::string>(
                            2,
                            "Nemotron multilingual manager initialized from shared models "
                            "(1120ms chunks)."));
    // No warm-up.
    EXPECT_TRUE(encoderLog->calls().empty() && decodeLog->calls().empty());

    // The model objects must be the very same in both contexts, while whatever a step writes to
    // must differ; with a common buffer or output backing, one recognizer's step would overwrite
    // the other's.
    const auto one = first.decodeContext();
    const auto other = second.decodeContext();
    EXPECT_EQ(one.models.encoder, shared.models.encoder);
    EXPECT_EQ(other.models.encoder, shared.models.encoder);
    EXPECT_EQ(one.models.jointNoEncProjBatched, other.models.jointNoEncProjBatched);
    EXPECT_EQ(one.models.jointNoEncProjBatchedK, 4);
    EXPECT_EQ(first.mlConfiguration().computeUnits, platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_EQ(first.config(), shared.config);
    // Buffers and output backings of their own.
    EXPECT_NE(one.stepBuffers.tokenInputBuf, other.stepBuffers.tokenInputBuf);
    EXPECT_NE(one.stepBuffers.encoderStepBuf, other.stepBuffers.encoderStepBuf);
    EXPECT_NE(one.options.decoder->outputBackings.at("decoder_out"),
              other.options.decoder->outputBackings.at("decoder_out"));
    EXPECT_NE(one.options.encoder->outputBackings.at("encoded"),
              other.options.encoder->outputBackings.at("encoded"));

    // Their own language, prompt and decoder state.
    first.setForcedPrefix(true);
    first.setLanguage("de");
    first.setLanguage("de");
    second.setLanguage("fr");
    EXPECT_EQ(first.promptId(), 4);
    EXPECT_EQ(second.promptId(), 9);
    EXPECT_EQ(first.detectedLanguage(), "de");
    EXPECT_EQ(second.detectedLanguage(), std::nullopt);
    second.setForcedPrefix(true);
    const auto seeded = seeds(*decodeLog);
    ASSERT_EQ(seeded.size(), 3u);
    // The second recognizer's seed starts from its own zero state.
    EXPECT_EQ(seeded[2].query.lastToken, ml::frTag);
    // The first recognizer has already taken two steps, so a decoder state held in common would
    // show 3 here.
    EXPECT_EQ(seeded[2].query.predictionSteps, 1);
}

// An attach checks the configuration before anything streams with it, and a refused attach also
// drops the models held before.
TEST_F(MultilingualRecognizerTest, AnAttachRefusesWhatCannotStreamAndLeavesNoModels) {
    const auto shared = SharedNemotronMultilingualModels::preloadShared(writeVariant());
    Recognizer recognizer;
    // A good attach first, so that the first refusal has models to lose; decodeContext throwing
    // afterwards shows that they are gone.
    recognizer.loadFromShared(shared);
    struct RefusedCase {
        const char* field;
        std::function<void(NemotronMultilingualStreamingConfig&)> damage;
    };
    const RefusedCase cases[] = {
        {"chunk_mel_frames", [](auto& config) { config.chunkMelFrames = 0; }},
        {"mel_features", [](auto& config) { config.melFeatures = -1; }},
        {"total_mel_frames", [](auto& config) { config.totalMelFrames = 3; }},
        {"decoder_layers", [](auto& config) { config.decoderLayers = 0; }},
        {"decoder_hidden", [](auto& config) { config.decoderHidden = 0; }},
        {"cache_channel_shape",
         [](auto& config) {
             // Each dimension is modest, but 2^20 x 2^20 is 2^40 elements, so the product has to
             // be checked and not just the single sizes. The ids in the next cases do not fit 32
             // bits: 2^32, -2^40 and 2^33 would all become 0 if cut down, a plausible id that
             // would hide the damage.
             config.cacheChannelShape = {1, 1 << 20, 1 << 20};
         }},
        {"blank_idx", [](auto& config) { config.blankIdx = std::int64_t{1} << 32; }},
        {"default_prompt_id",
         [](auto& config) { config.defaultPromptId = -(std::int64_t{1} << 40); }},
        {"lang_tag_token_ids",
         [](auto& config) { config.langTagTokenIds = {std::int64_t{1} << 33}; }},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.field);
        // The damage goes into a copy, so each case has exactly one bad field and the original
        // record stays usable for the last attach.
        auto damaged = shared;
        c.damage(damaged.config);
        try {
            recognizer.loadFromShared(damaged);
            ADD_FAILURE() << "attached";
        } catch (const ASRError& error) {
            EXPECT_EQ(error.errorCase(), ASRError::Case::processingFailed);
            // The message has to name the offending field, so that a refusal for some other reason
            // does not pass as this one.
            EXPECT_NE(std::string(error.what()).find(c.field), std::string::npos) << error.what();
        }
        EXPECT_THROW(recognizer.decodeContext(), ASRError);
        EXPECT_EQ(recognizer.promptId(), 101);
    }
    // A record that was never preloaded.
    EXPECT_THROW(recognizer.loadFromShared(SharedNemotronMultilingualModels{}), ASRError);
    // Earlier refusals leave no lasting mark: the same recognizer attaches again and can decode.
    recognizer.loadFromShared(shared);
    EXPECT_NO_THROW(recognizer.decodeContext());
}

}  // namespace
}  // namespace sonavex::tests
