// The multilingual synthesizer over stand-in models with the real tensors: the prefill input, the
// guided decode loop and its bounds, the hand-over to the flow and vocoder stage, and the errors
// of bad input and of outputs smaller than their layouts.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxSynthesizer.h"
#include "SonavexTestSupport/ChatterboxMultilingualAssets.h"
#include "SonavexTestSupport/ScriptedChatterboxFlowVocoder.h"
#include "SonavexTestSupport/ScriptedChatterboxLanguageModel.h"
#include "SonavexTests/TTS/Chatterbox/ChatterboxProcessingMessage.h"
#include "TestSupport/Failures.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::ChatterboxError;
using sonavex::ChatterboxModels;
using sonavex::ChatterboxSampling;
using sonavex::ChatterboxSynthesizer;
using testsupport::chatterbox::favouring;
using testsupport::chatterbox::scriptedBy;
using testsupport::chatterbox::ScriptedLanguageModelOptions;
using testsupport::chatterbox::ScriptedLanguageStep;

namespace {

// The token that ends the speech. It is sampled and counts as a decode step, but not as a speech
// token.
constexpr std::int32_t synthStop = 6562;
constexpr std::int64_t synthHidden = 1024;

// Speaks `tokens` in order, then asks for the stop. Call k attends to key column
// `firstTextColumn` + k, walking across the text as far as the analyzer lets it see.
std::function<ScriptedLanguageStep(std::int64_t)> speaking(std::vector<std::int32_t> tokens,
                                                           std::int64_t firstTextColumn = 0) {
    // Captures by copy, since the returned function outlives the arguments. Call 0 is the prefill
    // and later calls are decode steps. With {500, 501, 502} and column 34, call 0 favours 500 at
    // column 34 and call 3 favours the stop at column 37.
    return [tokens, firstTextColumn](std::int64_t call) {
        return favouring(call < static_cast<std::int64_t>(tokens.size())
                             ? tokens[static_cast<std::size_t>(call)]
                             : synthStop,
                         firstTextColumn + call);
    };
}

// The same token every call: the analyzer stops the repetition on the third step.
std::function<ScriptedLanguageStep(std::int64_t)> repeating() {
    return [](std::int64_t) { return favouring(77); };
}

// A new token every call, never the stop.
std::function<ScriptedLanguageStep(std::int64_t)> speakingForever() {
    // Gives ids from 1 to 6000, below the start token 6561 and the stop 6562. The longest run here
    // is 981 steps, so the remainder does not wrap and no token comes twice, which keeps the
    // repetition check quiet.
    return [](std::int64_t call) { return favouring(static_cast<std::int32_t>(1 + call % 6000)); };
}

class ChatterboxSynthesizerTests : public ::testing::Test {
  protected:
    // May be called again within a test to replace the script, as the flow bucket test does. The
    // conditioning rows take room from the text in the prefill, and the prompt tokens take room
    // from the speech in the flow bucket.
    void useModels(ScriptedLanguageModelOptions options, std::int64_t conditioningRows = 34,
                   std::int64_t promptTokens = 3) {
        language = testsupport::chatterbox::loadScriptedLanguageModel(folder.path(), "cbs",
                                                                      std::move(options));
        testsupport::chatterbox::ScriptedFlowVocoderOptions flowOptions;
        flowOptions.buckets = {500, 1000};
        flowVocoder =
            testsupport::chatterbox::loadScriptedFlowVocoder(folder.path(), "cbs", flowOptions);
        models.prefill = language.prefill;
        models.decode = language.decode;
        models.flow = flowVocoder.flow;
        models.vocoder = flowVocoder.vocoder;
        models.tokenizer = std::make_shared<const sonavex::ChatterboxTokenizer>(
            folder.write("tokenizer.json", testsupport::chatterbox::multilingualTokenizerJson()));
        // Read-only and tens of megabytes: built once and shared by every load of the test.
        static const auto tables = std::make_shared<const sonavex::ChatterboxTables>(
            testsupport::chatterbox::multilingualTables());
        models.tables = tables;
        models.voice = std::make_shared<const sonavex::ChatterboxTables::Voice>(
            testsupport::chatterbox::multilingualVoice(conditioningRows, promptTokens));
        models.repoDir = folder.path();
    }

    // Builds a new synthesizer for each call, so nothing a synthesizer keeps can pass from one
    // request to the next; the test of the loaded synthesizer holds on to one instead. The
    // parameter `language` hides the member of the same name in here.
    ChatterboxSynthesizer::Result synthesize(const std::string& text,
                                             const std::string& language = "en",
                                             ChatterboxSampling sampling = {},
                                             std::uint64_t seed = 7) {
        platform::concurrency::ActorExecutor actor;
        return actor.isolated([&] {
            return ChatterboxSynthesizer(models).synthesize(text, language, sampling, seed, actor);
        });
    }

    // The error a request throws, checked to be a ChatterboxError.
    ChatterboxError failure(const std::string& text, const std::string& language = "en",
                            ChatterboxSampling sampling = {}) {
        return testsupport::failureOf<ChatterboxError>(
            [&] { synthesize(text, language, sampling); });
    }

    // speechEmb[row] + posTable[position], element-wise, as the engine adds them.
    std::vector<float> sum(const sonavex::ChatterboxTables::Table& a, std::int64_t rowA,
                           const sonavex::ChatterboxTables::Table& b, std::int64_t rowB) const {
        // One addition per element, the same as in the engine, so the results can be compared
        // exactly and without a tolerance.
        std::vector<float> values(synthHidden);
        for (std::int64_t k = 0; k < synthHidden; ++k) {
            values[static_cast<std::size_t>(k)] =
                a.values[static_cast<std::size_t>(rowA * synthHidden + k)] +
                b.values[static_cast<std::size_t>(rowB * synthHidden + k)];
        }
        return values;
    }
    // Cuts one row of 1024 values out of a flat array. The row counts from the start of the whole
    // array, so row r of the second batch entry of the prefill is 256 + r.
    static std::vector<float> slice(const std::vector<float>& values, std::int64_t row) {
        return {values.begin() + row * synthHidden, values.begin() + (row + 1) * synthHidden};
    }

    // Declared first and so destroyed last: members go in reverse order, and the models loaded
    // from this folder are released before it is.
    testsupport::TemporaryDirectory folder;
    testsupport::chatterbox::ScriptedLanguageModel language;
    testsupport::chatterbox::ScriptedFlowVocoder flowVocoder;
    ChatterboxModels models;
};

TEST_F(ChatterboxSynthesizerTests, BuildsThePrefillFromTheVoiceTheTextAndTheStartRows) {
    // Six text columns: the stop is held back until the attention reaches the fourth.
    useModels(scriptedBy(speaking({500, 501, 502}, 34)), 34);
    // The language is given in capitals, yet the ids below hold the [de] tag, so the code is
    // lowered before the tag is looked up.
    const auto result = synthesize("Hi", "DE");
    const auto log = language.lastLog();
    const auto& tables = *models.tables;
    const auto& voice = *models.voice;
    // 255, [de], h, i, ".", 0.
    const std::vector<std::int32_t> ids{
        255, testsupport::chatterbox::languageTagId("de"), 17, 18, 40, 0};
    const std::int64_t c = 34;
    const auto n = static_cast<std::int64_t>(ids.size());
    // 34 conditioning rows, 6 text ids and 2 start rows: 42.
    EXPECT_EQ(log.inputLen, c + n + 2);
    const auto& embeds = log.prefillEmbeds;
    // The prefill has two batch entries, conditioned and unconditioned, with a fixed window of 256
    // rows each. The second one starts at row 256 however short the text is.
    const std::int64_t rowStride = 256;
    for (std::int64_t row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(slice(embeds, row * rowStride + 5), slice(voice.condEmb.values, 5));
        for (std::int64_t j = 0; j < n; ++j) {
            // The conditioned entry gets the text embedding plus its position. The unconditioned
            // one keeps the position alone, so the two differ only in what the text says, and
            // guidance works on that difference.
            const auto expected =
                row == 0 ? sum(tables.textEmb, ids[static_cast<std::size_t>(j)], tables.textPos, j)
                         : slice(tables.textPos.values, j);
            EXPECT_EQ(slice(embeds, row * rowStride + c + j), expected) << j;
        }
        // The start token 6561 at speech position 0. The row is there twice in a row, and in both
        // batch entries.
        const auto start = sum(tables.speechEmb, 6561, tables.speechPos, 0);
        EXPECT_EQ(slice(embeds, row * rowStride + c + n), start);
        EXPECT_EQ(slice(embeds, row * rowStride + c + n + 1), start);
        // The first row past the input, row 42 here, has to be zero: the window is longer than the
        // input and the rest is padding.
        EXPECT_EQ(slice(embeds, row * rowStride + c + n + 2),
                  std::vector<float>(synthHidden, 0.0f));
    }
    EXPECT_EQ(result.speechTokenCount, 3);
    // Counts samplings, not tokens: 500, 501, 502 and the stop make four.
    EXPECT_EQ(result.timings.decodeSteps, 4);
}

TEST_F(ChatterboxSynthesizerTests, FeedsEachTokenBackAndHandsTheSpeechToTheStage) {
    useModels(scriptedBy(speaking({500, 6561, 501, 7000, 502})));
    const auto result = synthesize(".");
    const auto log = language.lastLog();
    EXPECT_TRUE(log.stateSeeded);
    // "." gives 255, [en], ".", 0: g = 34 + 4 + 2.
    const std::int32_t g = 40;
    // Five decode calls for the five tokens fed back. The first writes at position 40, right
    // behind the prefill, and each later one goes one further. The stop sampled after the fifth is
    // not fed back, so there is no sixth call.
    EXPECT_EQ(log.curLens, (std::vector<std::int32_t>{g, g + 1, g + 2, g + 3, g + 4}));
    const std::vector<std::int32_t> fedBack{500, 6561, 501, 7000, 502};
    ASSERT_EQ(log.stepEmbeds.size(), fedBack.size());
    for (std::size_t step = 0; step < fedBack.size(); ++step) {
        // Position step + 1, because position 0 went to the start token in the prefill. Tokens
        // that are dropped later, 6561 and 7000, are still fed back and use up a position.
        const auto expected = sum(models.tables->speechEmb, fedBack[step], models.tables->speechPos,
                                  static_cast<std::int64_t>(step) + 1);
        EXPECT_EQ(slice(log.stepEmbeds[step], 0), expected) << step;
        EXPECT_EQ(slice(log.stepEmbeds[step], 1), expected) << step;
    }
    // The start token and tokens past the speech vocabulary never reach the flow model.
    const auto stage = flowVocoder.lastInputs();
    // The three prompt tokens 1, 2, 3 come first, then the speech that was kept, then zeros as
    // padding. tokenLen is 3 + 3 = 6 and leaves the padding out.
    EXPECT_EQ(std::vector<std::int32_t>(stage.tokens.begin(), stage.tokens.begin() + 7),
              (std::vector<std::int32_t>{1, 2, 3, 500, 501, 502, 0}));
    EXPECT_EQ(stage.tokenLen, 6);
    EXPECT_EQ(result.speechTokenCount, 3);
    // One sampling from the prefill logits and five from decode calls, the last of which gave the
    // stop.
    EXPECT_EQ(result.timings.decodeSteps, 6);
    // Three speech tokens give 2 * 3 * 480 = 2880 samples. The prompt's three tokens add nothing
    // to the length, so their audio is not part of the result.
    ASSERT_EQ(result.samples.size(), 2u * 3u * 480u);
    EXPECT_EQ(std::vector<float>(result.samples.begin(), result.samples.begin() + 480),
              std::vector<float>(480, 0.0f));
}

TEST_F(ChatterboxSynthesizerTests, AStopSampledFirstLeavesNoSpeech) {
    useModels(scriptedBy(speaking({})));
    EXPECT_EQ(chatterboxProcessingMessage([&] { synthesize("."); }), "no speech tokens generated");
    // The first token is sampled from the prefill logits, so a stop there ends the loop before the
    // decode model has run once.
    EXPECT_EQ(language.lastLog().decodeCalls, 0);
}

TEST_F(ChatterboxSynthesizerTests, ARepeatedTokenIsStoppedByTheAnalyzer) {
    useModels(scriptedBy(repeating()));
    const auto result = synthesize(".");
    // The script offers 77 each time. The first two are kept and the third sampling is turned into
    // the stop, which gives two tokens from three steps.
    EXPECT_EQ(result.speechTokenCount, 2);
    EXPECT_EQ(result.timings.decodeSteps, 3);
}

TEST_F(ChatterboxSynthesizerTests, GuidanceWeightZeroSamplesTheConditionedRowAlone) {
    // Conditioned: A 50, B 40; unconditioned: A 50, B 0. Weight 0 keeps A ahead; 0.5 gives B 60.
    const auto script = [](std::int64_t call) {
        // Each entry holds a token with its conditioned and unconditioned logit. Guidance yields
        // conditioned + weight * (conditioned - unconditioned): at 0.5, A is 50 + 0.5 * 0 = 50 and
        // B is 40 + 0.5 * 40 = 60.
        return call == 0 ? ScriptedLanguageStep{{{1000, 50, 50}, {2000, 40, 0}}, 0}
                         : favouring(synthStop);
    };
    useModels(scriptedBy(script));
    ChatterboxSampling unguided;
    unguided.cfgWeight = 0;
    synthesize(".", "en", unguided);
    // Index 3 is the first speech token, behind the three prompt tokens.
    EXPECT_EQ(flowVocoder.lastInputs().tokens[3], 1000);
    // Uses the default weight. B overtakes A once 40 + 40 * weight passes 50, that is, above 0.25.
    synthesize(".");
    EXPECT_EQ(flowVocoder.lastInputs().tokens[3], 2000);
}

TEST_F(ChatterboxSynthesizerTests, EqualSeedsGiveEqualSamplesAndOtherSeedsOthers) {
    useModels(scriptedBy(speaking({500, 501})));
    const auto first = synthesize(".", "en", {}, 42);
    const auto second = synthesize(".", "en", {}, 42);
    // The script favours the same tokens for either seed, so for the samples to differ the seed
    // has to matter beyond the choice of tokens.
    const auto other = synthesize(".", "en", {}, 43);
    EXPECT_EQ(first.samples, second.samples);
    EXPECT_NE(first.samples, other.samples);
}

TEST_F(ChatterboxSynthesizerTests, ALoadedSynthesizerSpeaksAsAFreshOneWhateverCameBefore) {
    // The decode model reads and writes its state as the real one does and counts its calls in
    // a tensor the prefill does not seed; its third call fails while `failing` is set.
    auto failing = std::make_shared<std::atomic<bool>>(false);
    auto options = scriptedBy(
        [failing, script = speaking({300, 301, 302, 303, 304, 305}, 34)](std::int64_t call) {
            // Call 0 is the prefill, so the failure comes after two decode calls have already
            // written to the state.
            if (call == 3 && failing->load())
                throw std::runtime_error("decode failed");
            return script(call);
        });
    options.readsAndWritesState = true;
    options.countsCallsInState = true;
    useModels(options);
    // The reference: a synthesizer that has served no other request. The later runs use the same
    // text, language and seed and must match it sample by sample.
    const auto fresh = synthesize("Hallo", "de", {}, 42);
    ASSERT_EQ(fresh.speechTokenCount, 6);
    ASSERT_TRUE(language.lastLog().stateIntact);

    // "." (g = 40) writes positions below the prefill of "Hallo" (g = 45).
    const ChatterboxSynthesizer loaded(models);
    platform::concurrency::ActorExecutor actor;
    const auto request = [&](const std::string& text) {
        return actor.isolated([&] { return loaded.synthesize(text, "de", {}, 42, actor); });
    };
    request(".");
    // Would differ if the shorter request left something behind, be it cache positions or the call
    // counter, which the prefill does not overwrite.
    EXPECT_EQ(request("Hallo").samples, fresh.samples);
    EXPECT_TRUE(language.lastLog().stateIntact);
    failing->store(true);
    EXPECT_THROW(request("."), std::runtime_error);
    failing->store(false);
    // The request before broke off in the middle of decoding. Its half-written state must not
    // reach this one.
    EXPECT_EQ(request("Hallo").samples, fresh.samples);
    EXPECT_TRUE(language.lastLog().stateIntact);
}

TEST_F(ChatterboxSynthesizerTests, Float16OutputsReadAsFloat32Ones) {
    auto options = scriptedBy(speaking({500, 501}));
    options.outputType = platform::ml::MLMultiArrayDataType::float16;
    useModels(options);
    EXPECT_EQ(synthesize(".").speechTokenCount, 2);
    // The caches the prefill returns have to be converted on their way into the decode state, not
    // only the logits when they are read.
    EXPECT_TRUE(language.lastLog().stateSeeded);
}

// The number of letters in front of the full stop, and whether that text still fits the prefill.
struct TextBudgetCase {
    int letters;
    bool fits;
};

class ChatterboxTextBudgetTests : public ChatterboxSynthesizerTests,
                                  public ::testing::WithParamInterface<TextBudgetCase> {};

TEST_P(ChatterboxTextBudgetTests, TheTextMustFitThePrefillBesideTheConditioning) {
    // "a…a." gives the letters and 255, [en], ".", 0: 216 letters make 220 ids, g = 256.
    useModels(scriptedBy(repeating()), 34);
    const std::string text = std::string(static_cast<std::size_t>(GetParam().letters), 'a') + ".";
    if (GetParam().fits) {
        synthesize(text);
        // 34 + 220 + 2 = 256 fills the window to its last row. One more letter would need 257.
        EXPECT_EQ(language.lastLog().inputLen, 256);
    } else {
        const auto error = failure(text);
        // The four further ids are 255, the language tag, "." and 0. The budget of 220 is 256 less
        // the 34 conditioning rows and the 2 start rows.
        EXPECT_EQ(error, ChatterboxError::textTooLong(GetParam().letters + 4, 220));
        EXPECT_EQ(language.lastLog().prefillCalls, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, ChatterboxTextBudgetTests,
                         ::testing::Values(TextBudgetCase{216, true}, TextBudgetCase{217, false}));

// The number of letters, which sets the prefill length g, and the decode steps left behind it in
// the cache.
struct StepBoundCase {
    int letters;
    std::int64_t maxSteps;
};

class ChatterboxStepBoundTests : public ChatterboxSynthesizerTests,
                                 public ::testing::WithParamInterface<StepBoundCase> {};

TEST_P(ChatterboxStepBoundTests, DecodingStopsForGoodAtTheLastCachePosition) {
    // The script has no end, so only the bound of the cache can stop the loop. The steps left are
    // 1023 - g: 1023 - 42 = 981 for two letters and 1023 - 256 = 767 for a full prefill.
    useModels(scriptedBy(speakingForever()), 34, 3);
    const std::string text = std::string(static_cast<std::size_t>(GetParam().letters), 'a') + ".";
    const auto error = failure(text);
    // The flow limit of 497 does not cut the loop short. Decoding runs until the cache is full,
    // and the error then gives both the tokens made and the limit.
    EXPECT_EQ(error, ChatterboxError::generationTooLong(GetParam().maxSteps, 497));
    EXPECT_EQ(language.lastLog().decodeCalls, GetParam().maxSteps);
}

// g = 42 leaves 981 steps; g = 256 leaves 767.
INSTANTIATE_TEST_SUITE_P(Bounds, ChatterboxStepBoundTests,
                         ::testing::Values(StepBoundCase{2, 981}, StepBoundCase{216, 767}));

TEST_F(ChatterboxSynthesizerTests, TheFlowBucketHoldsThePromptAndTheSpeech) {
    // Distinct tokens from 1000 to 1496, so that the repetition check does not end the speech
    // early. Room for 500 tokens less the 3 of the prompt leaves exactly these 497.
    std::vector<std::int32_t> tokens(497);
    for (std::size_t i = 0; i < tokens.size(); ++i)
        tokens[i] = static_cast<std::int32_t>(1000 + i);
    useModels(scriptedBy(speaking(tokens)), 34, 3);
    EXPECT_EQ(synthesize(".").speechTokenCount, 497);
    // One token more, also not used before: 3 + 498 = 501 is past the 500.
    tokens.push_back(4000);
    useModels(scriptedBy(speaking(tokens)), 34, 3);
    EXPECT_EQ(failure("."), ChatterboxError::generationTooLong(498, 497));
}

TEST_F(ChatterboxSynthesizerTests, LanguagesOutsideTheSetAreRefusedBeforeAnyModelRuns) {
    useModels(scriptedBy(speaking({500})));
    // Includes an empty code and one of a megabyte. Each has to come back unchanged in the error,
    // so a long code is not cut.
    for (const std::string& code :
         std::vector<std::string>{"zh", "", "english", std::string(1 << 20, 'x')}) {
        EXPECT_EQ(failure("Hallo", code), ChatterboxError::unsupportedLanguage(code));
    }
    // The error carries the code in small letters, as it was looked up, and not as the caller
    // wrote it.
    EXPECT_EQ(failure("Hallo", "ZH"), ChatterboxError::unsupportedLanguage("zh"));
    // The check stands in front of the prefill, so a refused request costs no model run.
    EXPECT_EQ(language.lastLog().prefillCalls, 0);
}

TEST_F(ChatterboxSynthesizerTests, AGuidanceWeightThatIsNotFiniteIsRefused) {
    useModels(scriptedBy(speaking({500})));
    // NaN needs its own check: every ordered comparison with it is false, so a plain range test
    // that looks for values too small or too large would let it through.
    for (const float weight :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        ChatterboxSampling sampling;
        sampling.cfgWeight = weight;
        const auto error = failure(".", "en", sampling);
        EXPECT_EQ(error.errorCase(), ChatterboxError::Case::processingFailed);
        // Looks only for the parameter's name, which leaves the wording and the way the number is
        // printed free to change.
        EXPECT_NE(error.message().find("cfgWeight"), std::string::npos) << error.message();
    }
    EXPECT_EQ(language.lastLog().prefillCalls, 0);
}

TEST_F(ChatterboxSynthesizerTests, OddTextsAreSpokenOrRefusedAsTooLong) {
    useModels(scriptedBy(repeating()));
    // An empty text, blanks, an emoji given as UTF-8 bytes, and control characters. The script
    // decides the speech, so two tokens mean only that the text passed the tokenizer and the
    // prefill without an error.
    for (const std::string text : {"", "   ", "Hallo \xF0\x9F\x91\x8B", "a\x07\x1b[0m\tb"}) {
        EXPECT_EQ(synthesize(text, "de").speechTokenCount, 2) << text;
    }
    // A megabyte of letters must end in the ordinary error for long texts. The budget is the same
    // 220 as for short ones, since it depends on the conditioning and not on the text.
    const auto error = failure(std::string(1 << 20, 'a'));
    EXPECT_EQ(error.errorCase(), ChatterboxError::Case::textTooLong);
    EXPECT_EQ(error.budget(), 220);
}

// `change` spoils one output of otherwise good models, and `message` is the exact error expected
// for it.
struct ShortOutputCase {
    const char* name;
    std::function<void(ScriptedLanguageModelOptions&)> change;
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup when it prints the parameter. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const ShortOutputCase& testCase, std::ostream* stream) {
    *stream << testCase.name;
}

class ChatterboxShortOutputTests : public ChatterboxSynthesizerTests,
                                   public ::testing::WithParamInterface<ShortOutputCase> {};

TEST_P(ChatterboxShortOutputTests, FailNamingTheOutputWithoutReadingPastIt) {
    auto options = scriptedBy(speaking({500, 501}));
    // Has to come before useModels, which takes the options when it loads the models.
    GetParam().change(options);
    useModels(options);
    EXPECT_EQ(chatterboxProcessingMessage([&] { synthesize("."); }), GetParam().message);
}

// The sizes are one short of full: two rows of 8194 logits are 16388, and 3 slices of 1024 keys
// are 3072 for the one decode row and 6144 for the two prefill rows. A cache layer holds 2097152
// values, so 29 layers give 60817408 and the needed 62914560 are 30. The names become test name
// suffixes, which GoogleTest wants unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Outputs, ChatterboxShortOutputTests,
    ::testing::Values(
        ShortOutputCase{"ShortLogits", [](auto& o) { o.logitsCount = 2 * 8194 - 1; },
                        "logits holds 16387 values, 16388 needed"},
        ShortOutputCase{"ShortPrefillAttention", [](auto& o) { o.prefillAttentionCount = 6143; },
                        "align_attn holds 6143 values, 6144 needed"},
        ShortOutputCase{"ShortDecodeAttention", [](auto& o) { o.decodeAttentionCount = 3071; },
                        "align_attn holds 3071 values, 3072 needed"},
        ShortOutputCase{"CachesOfTwentyNineLayers", [](auto& o) { o.cacheLayers = 29; },
                        "key cache holds 60817408 values, 62914560 needed"},
        ShortOutputCase{"MissingPrefillCache", [](auto& o) { o.omittedPrefillOutputs = {"kv_v"}; },
                        "prefill outputs missing"},
        ShortOutputCase{"MissingDecodeAttention",
                        [](auto& o) { o.omittedDecodeOutputs = {"align_attn"}; },
                        "decode outputs missing"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
