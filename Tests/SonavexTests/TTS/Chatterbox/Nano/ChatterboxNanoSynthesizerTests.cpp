// The Nano synthesizer over stand-ins with the models' exact tensors: the prefill rows, the
// decode loop (positions, stop, budget, step limit), the silence before the flow, the result
// length and fade, the failures, and reproducibility.

#include "Sonavex/TTS/Chatterbox/Nano/Pipeline/ChatterboxNanoSynthesizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Chatterbox/Nano/ChatterboxNanoConstants.h"
#include "SonavexTestSupport/ChatterboxNanoAssets.h"
#include "SonavexTestSupport/ScriptedChatterboxFlowVocoder.h"
#include "SonavexTestSupport/ScriptedChatterboxNanoLanguageModel.h"
#include "TestSupport/Failures.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

using testsupport::chatterboxnano::ScriptedNanoLanguageOptions;
using Table = ChatterboxTables::Table;

// Drives the synthesizer with scripted models that favour chosen tokens and record what they were
// given, so the tests can check each stage's input as well as the final samples. A test calls
// useModels first, which rebuilds the models, tables and voice, then synthesize or failure, and
// then reads the logs of the last run. Tokens flow from the prefill logits through the decode
// steps, gain 3 silence tokens, and go with the voice's prompt into the flow and vocoder. The
// embedding width is shared by the conditioning, text and speech tables.
constexpr std::int64_t nanoSynthWidth = 768;

// Element (r, k) = base + r + k / 2048.
Table nanoSynthTable(std::int64_t rows, float base) {
    Table table{rows, nanoSynthWidth, std::vector<float>(static_cast<std::size_t>(rows * 768))};
    // Each row has its own values, so a copied row can be traced back to its index. The largest
    // values, near 6562 with steps of 1/2048, need 24 significant bits and fit a float exactly,
    // which is why the tests can compare rows for equality.
    for (std::int64_t r = 0; r < rows; ++r) {
        for (std::int64_t k = 0; k < nanoSynthWidth; ++k)
            table.values[static_cast<std::size_t>(r * nanoSynthWidth + k)] =
                base + static_cast<float>(r) + static_cast<float>(k) / 2048.0f;
    }
    return table;
}

std::vector<float> nanoSynthRow(const Table& table, std::int64_t row) {
    return {table.values.begin() + row * nanoSynthWidth,
            table.values.begin() + (row + 1) * nanoSynthWidth};
}

// Favours the tokens in order, then `after` for every later call.
ScriptedNanoLanguageOptions nanoSpeaking(std::vector<std::int32_t> tokens,
                                         std::int32_t after = 6562) {
    ScriptedNanoLanguageOptions options;
    // Call 0 is the prefill, so tokens[0] is sampled from the prefill logits and tokens[1] after
    // the first decode call. The list is captured by value because the callable outlives this
    // function.
    options.favoured = [tokens, after](std::int64_t call) {
        return call < static_cast<std::int64_t>(tokens.size()) ? tokens[call] : after;
    };
    return options;
}

class ChatterboxNanoSynthesizerTests : public ::testing::Test {
  protected:
    void useModels(ScriptedNanoLanguageOptions options, std::int64_t conditioningRows = 5,
                   std::int64_t promptTokens = 3,
                   ChatterboxNanoOutputCapacity capacity = ChatterboxNanoOutputCapacity::standard) {
        language = testsupport::chatterboxnano::loadScriptedNanoLanguageModel(folder.path(), "nano",
                                                                              std::move(options));
        testsupport::chatterbox::ScriptedFlowVocoderOptions flowOptions;
        // The flow and vocoder have fixed windows, so their sizes must follow the same capacity
        // that is stored in models.
        flowOptions.buckets = {flowTokenBucket(capacity), melFrameBucket(capacity)};
        models.capacity = capacity;
        flowVocoder =
            testsupport::chatterbox::loadScriptedFlowVocoder(folder.path(), "nano", flowOptions);
        models.prefill = language.prefill;
        models.decode = language.decode;
        models.flow = flowVocoder.flow;
        models.vocoder = flowVocoder.vocoder;
        models.tokenizer = std::make_shared<const ChatterboxNanoTokenizer>(
            folder.write("vocab.json", testsupport::chatterboxnano::nanoVocabJson()),
            folder.write("merges.txt", testsupport::chatterboxnano::nanoMergesText()),
            folder.write("added_tokens.json", "{}"));
        auto tables = std::make_shared<ChatterboxTables::Nano>();
        tables->textEmb = nanoSynthTable(64, 0.0f);
        // The offset of 0.25 keeps a speech row from equalling the text row with the same index.
        tables->speechEmb = nanoSynthTable(6563, 0.25f);
        models.tables = tables;
        auto voice = std::make_shared<ChatterboxTables::Voice>();
        voice->condEmb = nanoSynthTable(conditioningRows, -100.0f);
        // Prompt tokens count up from 1, which makes them easy to tell from generated tokens and
        // from the zero padding in the flow input.
        for (std::int64_t i = 0; i < promptTokens; ++i)
            voice->promptTokens.push_back(static_cast<std::int32_t>(i + 1));
        // Two frames of 80 values for each prompt token, hence 160 values per token.
        voice->promptFeat = {2 * promptTokens, 80,
                             std::vector<float>(static_cast<std::size_t>(160 * promptTokens))};
        voice->embedding.assign(192, 0.125f);
        models.voice = voice;
    }

    ChatterboxNanoSynthesizer::Result synthesize(const std::string& text, std::uint64_t seed = 7) {
        platform::concurrency::ActorExecutor actor;
        // The synthesizer is given the actor it runs on, so the call is made from inside that
        // actor's isolation. The empty braces select the default sampling settings.
        return actor.isolated(
            [&] { return ChatterboxNanoSynthesizer(models).synthesize(text, {}, seed, actor); });
    }

    ChatterboxError failure(const std::string& text) {
        return testsupport::failureOf<ChatterboxError>([&] { synthesize(text); });
    }

    // Declared first so that it outlives the models loaded from it.
    testsupport::TemporaryDirectory folder;
    testsupport::chatterboxnano::ScriptedNanoLanguageModel language;
    testsupport::chatterbox::ScriptedFlowVocoder flowVocoder;
    ChatterboxNanoModels models;
};

TEST_F(ChatterboxNanoSynthesizerTests, RunsPrefillDecodeAndTheStageWithTheSilenceAppended) {
    useModels(nanoSpeaking({100, 101}));
    // "hi" becomes "Hi.": the capital is not in the vocabulary, so the text is i (18) and . (2).
    const auto result = synthesize("hi");
    const auto log = language.lastLog();
    // The prefill holds 5 conditioning rows, 2 text rows and 1 start token row, so 8 rows are in
    // use.
    const std::int64_t d = 5 + 2 + 1;
    EXPECT_EQ(log.inputLen, d);
    const auto row = [&](std::int64_t r) {
        return std::vector<float>(log.prefillEmbeds.begin() + r * nanoSynthWidth,
                                  log.prefillEmbeds.begin() + (r + 1) * nanoSynthWidth);
    };
    EXPECT_EQ(row(0), nanoSynthRow(models.voice->condEmb, 0));
    EXPECT_EQ(row(4), nanoSynthRow(models.voice->condEmb, 4));
    EXPECT_EQ(row(5), nanoSynthRow(models.tables->textEmb, 18));
    EXPECT_EQ(row(6), nanoSynthRow(models.tables->textEmb, 2));
    // The last used row is the speech embedding of the start token 6561; the row after it is zero
    // padding.
    EXPECT_EQ(row(7), nanoSynthRow(models.tables->speechEmb, 6561));
    EXPECT_EQ(row(8), std::vector<float>(nanoSynthWidth, 0.0f));
    EXPECT_TRUE(log.stateSeeded);
    // The first decode step writes at position 8, just after the prefill rows, and each further
    // step moves one on.
    EXPECT_EQ(log.curLens, (std::vector<std::int32_t>{8, 9}));
    ASSERT_EQ(log.stepEmbeds.size(), 2u);
    EXPECT_EQ(log.stepEmbeds[1], nanoSynthRow(models.tables->speechEmb, 101));

    // Steps count sampled tokens with the stop included: 100, 101 and 6562 make 3, although the
    // decode model ran just twice.
    EXPECT_EQ(result.timings.decodeSteps, 3);
    EXPECT_EQ(result.tokenCount, 5);
    const auto stage = flowVocoder.lastInputs();
    // The flow receives 3 prompt tokens, 2 speech tokens and 3 silence tokens; the zero at index 8
    // is the start of the padding.
    EXPECT_EQ(stage.tokenLen, 8);
    EXPECT_EQ(std::vector<std::int32_t>(stage.tokens.begin(), stage.tokens.begin() + 9),
              (std::vector<std::int32_t>{1, 2, 3, 100, 101, 4299, 4299, 4299, 0}));
    // The result covers the 5 generated and silence tokens and leaves out the prompt's audio. This
    // is an ASSERT because the checks below index into the samples.
    ASSERT_EQ(result.samples.size(), 2u * 5u * 480u);
    // The first 480 samples are muted, and the fade-in then starts from zero at sample 480.
    EXPECT_EQ(std::vector<float>(result.samples.begin(), result.samples.begin() + 480),
              std::vector<float>(480, 0.0f));
    EXPECT_EQ(result.samples[480], 0.0f);
    EXPECT_NE(result.samples[960], 0.0f);
}

TEST_F(ChatterboxNanoSynthesizerTests, FailuresAreReportedBeforeAnyFurtherDecode) {
    struct Case {
        const char* name;
        ScriptedNanoLanguageOptions options;
        std::int64_t conditioningRows;
        std::int64_t promptTokens;
        const char* text;
        ChatterboxError error;
        std::int64_t decodeCalls;
    };
    // These cases need fields that nanoSpeaking does not set, so their options are prepared before
    // the table.
    auto longLogits = nanoSpeaking({100});
    longLogits.logitsCount = 6564;
    auto noCache = nanoSpeaking({100});
    noCache.omittedPrefillOutputs = {"kv_v"};
    auto noDecodeLogits = nanoSpeaking({100, 101});
    noDecodeLogits.omittedDecodeOutputs = {"logits"};
    const Case cases[] = {
        {"stop first", nanoSpeaking({}), 5, 3, "hi",
         ChatterboxError::processingFailed("no speech tokens generated"), 0},
        // 495 prompt tokens leave a budget of 2: the third speech token fails at once.
        {"budget", nanoSpeaking({}, 100), 5, 495, "hi", ChatterboxError::generationTooLong(3, 2),
         2},
        // 509 conditioning rows leave 2 text tokens: "Hia." has 3.
        {"text too long", nanoSpeaking({100}), 509, 3, "hia", ChatterboxError::textTooLong(3, 2),
         0},
        {"long logits", longLogits, 5, 3, "hi",
         ChatterboxError::processingFailed("prefill logits hold 6564 values, expected 6563"), 0},
        {"no cache", noCache, 5, 3, "hi",
         ChatterboxError::processingFailed("prefill outputs missing"), 0},
        {"no decode logits", noDecodeLogits, 5, 3, "hi",
         ChatterboxError::processingFailed("decode outputs missing"), 1},
    };
    for (const auto& c : cases) {
        // The models are loaded anew for each case, so decodeCalls counts this case alone. It is 0
        // where the failure must come before the decode loop.
        useModels(c.options, c.conditioningRows, c.promptTokens);
        EXPECT_EQ(failure(c.text), c.error) << c.name;
        EXPECT_EQ(language.lastLog().decodeCalls, c.decodeCalls) << c.name;
    }
    // Exactly 511 − c text tokens fit.
    useModels(nanoSpeaking({100}), 509, 3);
    EXPECT_EQ(synthesize("hi").tokenCount, 4);
    // 509 conditioning rows, 2 text tokens and the start token fill the 512 prefill rows exactly.
    EXPECT_EQ(language.lastLog().inputLen, 512);
}

TEST_F(ChatterboxNanoSynthesizerTests, AStartTokenIsFedBackButNeverKeptUntilTheStepLimit) {
    // After 100 the model keeps favouring the start token, so no stop arrives. Start tokens are
    // not kept and do not use up the budget of 494, which leaves the limit of 1000 steps to end
    // the loop, without an error.
    useModels(nanoSpeaking({100}, 6561));
    const auto result = synthesize("hi");
    EXPECT_EQ(result.timings.decodeSteps, 1000);
    EXPECT_EQ(language.lastLog().decodeCalls, 1000);
    // Token 100 and the 3 silence tokens are what remains.
    EXPECT_EQ(result.tokenCount, 4);
    EXPECT_EQ(result.samples.size(), 2u * 4u * 480u);
}

TEST_F(ChatterboxNanoSynthesizerTests, TheExtendedCapacityUsesTheLargerWindowsAndBudget) {
    // 600 prompt tokens leave no budget in the standard window but 397 in the extended one.
    useModels(nanoSpeaking({100, 101}), 5, 600, ChatterboxNanoOutputCapacity::extended);
    const auto result = synthesize("hi");
    const auto stage = flowVocoder.lastInputs();
    EXPECT_EQ(stage.tokens.size(), 1000u);
    // 600 prompt tokens, 2 speech tokens and 3 silence tokens.
    EXPECT_EQ(stage.tokenLen, 605);
    EXPECT_EQ(stage.noise.size(), 9u * 2000u * 480u);
    // The length follows the 5 new tokens and does not grow with the long prompt or the larger
    // window.
    EXPECT_EQ(result.samples.size(), 2u * 5u * 480u);
}

TEST_F(ChatterboxNanoSynthesizerTests, EqualSeedsGiveEqualSamples) {
    useModels(nanoSpeaking({100, 101}));
    const auto first = synthesize("hi", 5);
    // Each call makes a new synthesizer from the seed, so equal samples show that no random state
    // carries over from the run before. The script favours the same tokens for seed 6, yet the
    // samples must still differ.
    EXPECT_EQ(synthesize("hi", 5).samples, first.samples);
    EXPECT_NE(synthesize("hi", 6).samples, first.samples);
}

}  // namespace
}  // namespace sonavex::tests
