// Chatterbox Nano's own work around models that cost nothing:
// - the sampler over 6,563 scores with top-k 1,000 and top-p 0.95 against a floor from the same
//   round: one expf pass over the same scores (the ratio is reported), and its allocations;
// - the decode loop's own time per token as a share of the 40 ms of audio a token makes. Aim:
//   under 1 %. The stand-in's own answer (a fresh array of scores and its log) counts as the
//   loop's, so the figure is an upper bound;
// - `encode` of 1,000 words against the pre-tokenisation pattern's pass alone over the same text
//   (the ratio is reported);
// - the vocoder call of the extended capacity, whose 8,640,000 noise values dominate it, as a
//   share of its 40 s window. Aim: under 1 %.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "PickedWords.h"
#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/Text/RegularExpression.h"
#include "RoundSpread.h"
#include "SamplerAgainstExpPass.h"
#include "Sonavex/TTS/Chatterbox/Nano/ChatterboxNanoConstants.h"
#include "Sonavex/TTS/Chatterbox/Nano/Pipeline/ChatterboxNanoSampler.h"
#include "Sonavex/TTS/Chatterbox/Nano/Pipeline/ChatterboxNanoSynthesizer.h"
#include "Sonavex/TTS/Chatterbox/Nano/Tokenizer/ChatterboxNanoTokenizer.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxFlowVocoder.h"
#include "SonavexTestSupport/ChatterboxNanoAssets.h"
#include "SonavexTestSupport/ScriptedChatterboxFlowVocoder.h"
#include "SonavexTestSupport/ScriptedChatterboxNanoLanguageModel.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
namespace nano = sonavex::ChatterboxNanoConstants;

constexpr auto f32 = MLMultiArrayDataType::float32;
// Also the row count of the nano request's speech embedding table below, so the scores and the
// table cover the same ids, 0 to 6562.
constexpr std::size_t scoreCount = 6563;
constexpr int samplerCallsPerRound = 200;
// At 40 ms a token, 400 tokens stand for 16 s of speech, long enough to average the loop's cost
// over many steps.
constexpr std::int64_t spokenTokens = 400;

void BM_SamplerOverExpPass(benchmark::State& state) {
    std::vector<std::int64_t> generated;
    sonavex::SplitMix64 pick(5);
    // The history is drawn from a fixed seed, so each run of the program samples against the same
    // 200 ids. The remainder keeps them in 0 to 6560, inside the 6,563 scores; an id may occur
    // more than once.
    for (int i = 0; i < 200; ++i)
        generated.push_back(static_cast<std::int64_t>(pick.next() % 6561));
    const sonavex::ChatterboxNanoSamplingSettings settings;
    // Made once, outside the sampled call, so successive calls go on through one random sequence
    // instead of repeating the same draw.
    sonavex::SplitMix64 rng(11);
    bench::reportSamplerAgainstExpPass(state, bench::normalScores(scoreCount), samplerCallsPerRound,
                                       [&](std::vector<float>& scores) {
                                           return sonavex::sampleChatterboxNanoToken(
                                               scores, generated, settings, rng);
                                       });
}
BENCHMARK(BM_SamplerOverExpPass)->Unit(benchmark::kMillisecond)->Iterations(15);

// A table of zeros, which is enough because the scripted models' answers don't depend on real
// embeddings. The storage is sized with the literal 768 while the declared width is hiddenSize, so
// the two have to stay equal: 64 rows take 64 * 768 = 49,152 floats.
sonavex::ChatterboxTables::Table zeroTable(std::int64_t rows) {
    return {rows, nano::hiddenSize, std::vector<float>(static_cast<std::size_t>(rows * 768))};
}

// A request of "hi" that speaks tokens 100 and 101 in turn, then stops.
struct FreeNanoRequest {
    // Declared first and so destroyed last: the models and the tokenizer made from files in this
    // folder are released before the folder goes.
    testsupport::TemporaryDirectory folder;
    testsupport::chatterboxnano::ScriptedNanoLanguageModel language;
    testsupport::chatterbox::ScriptedFlowVocoder flowVocoder;
    sonavex::ChatterboxNanoModels models;

    FreeNanoRequest() {
        testsupport::chatterboxnano::ScriptedNanoLanguageOptions options;
        // Calls 0, 1 and 399 favour tokens 100, 101 and 101, and call 400 and those after it
        // favour the stop. The alternation means that no two neighbouring spoken tokens are equal.
        options.favoured = [](std::int64_t call) {
            return call < spokenTokens ? static_cast<std::int32_t>(100 + call % 2)
                                       : static_cast<std::int32_t>(nano::stopSpeechToken);
        };
        language = testsupport::chatterboxnano::loadScriptedNanoLanguageModel(
            folder.path(), "free-nano", std::move(options));
        testsupport::chatterbox::ScriptedFlowVocoderOptions flowOptions;
        flowOptions.buckets = {nano::flowTokenBucket, nano::melFrameBucket};
        flowVocoder = testsupport::chatterbox::loadScriptedFlowVocoder(folder.path(), "free-nano",
                                                                       flowOptions);
        models.prefill = language.prefill;
        models.decode = language.decode;
        models.flow = flowVocoder.flow;
        models.vocoder = flowVocoder.vocoder;
        // Each write is an argument of the constructor, so all three files exist before the
        // tokenizer is built from them. The added tokens are an empty JSON object, as this request
        // needs none.
        models.tokenizer = std::make_shared<const sonavex::ChatterboxNanoTokenizer>(
            folder.write("vocab.json", testsupport::chatterboxnano::nanoVocabJson()),
            folder.write("merges.txt", testsupport::chatterboxnano::nanoMergesText()),
            folder.write("added_tokens.json", "{}"));
        auto tables = std::make_shared<sonavex::ChatterboxTables::Nano>();
        tables->textEmb = zeroTable(64);
        tables->speechEmb = zeroTable(static_cast<std::int64_t>(scoreCount));
        models.tables = tables;
        auto voice = std::make_shared<sonavex::ChatterboxTables::Voice>();
        voice->condEmb = zeroTable(20);
        voice->promptTokens = {1, 2, 3};
        // Six frames of 80 mel values make the 480 floats. With three prompt tokens that is two
        // frames a token, the ratio of 20 ms frames to 40 ms tokens, so the two fields have to be
        // changed together.
        voice->promptFeat = {6, 80, std::vector<float>(480)};
        voice->embedding.assign(192, 0.125f);
        models.voice = voice;
    }

    // The synthesizer is a temporary made anew for each call, so what it builds for itself is not
    // carried into the next round; the loaded models are reused. The synthesis runs inside the
    // isolation of the same actor that it is handed.
    sonavex::ChatterboxNanoSynthesizer::Result run() {
        platform::concurrency::ActorExecutor actor;
        return actor.isolated([&] {
            return sonavex::ChatterboxNanoSynthesizer(models).synthesize("hi", {}, 1, actor);
        });
    }
};

void BM_DecodeLoopShareOfTokenAudio(benchmark::State& state) {
    FreeNanoRequest request;
    std::vector<double> shares;
    for (auto _ : state) {
        const auto result = request.run();
        // Mean seconds per decode step over the 0.040 s of audio a token makes, in percent: 0.08 s
        // over 400 steps is 0.2 ms a step, or 0.5 %.
        shares.push_back(100.0 * result.timings.decodeSeconds /
                         static_cast<double>(result.timings.decodeSteps) / 0.040);
    }
    bench::reportSpread(state, "percent_of_token_audio", shares);
}
// The fixed count gives five shares for the reported spread, instead of a number of rounds chosen
// by the library.
BENCHMARK(BM_DecodeLoopShareOfTokenAudio)->Unit(benchmark::kMillisecond)->Iterations(5);

// Words here have to be plain ASCII letters: the tokenizer below cuts them byte by byte and puts
// them into JSON without escaping.
const std::vector<std::string> encodedWordPool{
    "the",     "speech", "engine",   "reads",   "every",  "word",    "aloud",   "while",
    "small",   "models", "answer",   "quickly", "and",    "nothing", "leaves",  "this",
    "machine", "today",  "tomorrow", "voices",  "sound",  "clear",   "through", "quiet",
    "rooms",   "people", "listen",   "closely", "before", "writing", "letters", "home"};

// A byte-level vocabulary that merges each pool word, with or without its leading space, into
// one token, as a trained vocabulary does for common words.
struct EncodedWordsTokenizer {
    testsupport::TemporaryDirectory folder;
    std::unique_ptr<sonavex::ChatterboxNanoTokenizer> tokenizer;

    EncodedWordsTokenizer() {
        // The UTF-8 bytes of U+0120, the character byte-level vocabularies write for a space. It
        // is a single symbol although it takes two bytes, so it is never cut with substr.
        const std::string space = "\xC4\xA0";
        std::set<std::string> symbols{space};
        std::string merges = "#version: 0.2\n";
        for (const std::string& word : encodedWordPool) {
            // Writes two chains of merges for each word. For "the", the bare chain starts from "t"
            // and gives "t h" and "th e"; the spaced one starts from the space symbol and adds
            // "t", "h" and "e" in turn. The bare chain already holds the first letter, hence its
            // loop begins at index 1 and the other at 0.
            for (const std::string& start : {std::string(), space}) {
                std::string built = start.empty() ? word.substr(0, 1) : start;
                const std::size_t from = start.empty() ? 1 : 0;
                symbols.insert(built);
                for (std::size_t i = from; i < word.size(); ++i) {
                    const std::string next = word.substr(i, 1);
                    // Both sides of a merge line and its result go into the symbols, so no merge
                    // names a piece without an id. Words with a common prefix, such as "the" and
                    // "this", repeat symbols, which the set drops.
                    symbols.insert(next);
                    merges += built + " " + next + "\n";
                    built += next;
                    symbols.insert(built);
                }
            }
        }
        std::string vocab = "{";
        std::int64_t id = 0;
        for (const std::string& symbol : symbols) {
            // Ids count up from 0 in the set's sorted order, and only the first entry goes without
            // a comma. 32 words of at most eight letters yield fewer than a thousand ids, far
            // below the 50256 given to the added token.
            vocab += (id == 0 ? "\"" : ",\"") + symbol + "\":" + std::to_string(id);
            ++id;
        }
        vocab += "}";
        tokenizer = std::make_unique<sonavex::ChatterboxNanoTokenizer>(
            folder.write("vocab.json", vocab), folder.write("merges.txt", merges),
            folder.write("added_tokens.json", R"({"<|endoftext|>": 50256})"));
    }
};

void BM_EncodeOverPatternPass(benchmark::State& state) {
    const EncodedWordsTokenizer words;
    // Picked from the same pool the vocabulary was built from, so every letter of the text has a
    // symbol. Text and pattern are made before the loop and stay out of both timings.
    const std::string text = bench::spaceJoined(bench::pickedWords(1000, encodedWordPool));
    const platform::text::RegularExpression pattern(sonavex::chatterboxNanoSplitPattern);
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(words.tokenizer->encode(text));
        const double encoding = bench::secondsSince(start);
        // The clock restarts here so that the second reading covers the pattern pass alone. Both
        // passes take the same text in the same round, so a slow spell of the machine tends to
        // weigh on both sides of the ratio.
        start = Clock::now();
        benchmark::DoNotOptimize(pattern.matches(text));
        ratios.push_back(encoding / bench::secondsSince(start));
    }
    bench::reportSpread(state, "encode_over_pattern_pass", ratios);
}
BENCHMARK(BM_EncodeOverPatternPass)->Unit(benchmark::kMillisecond)->Iterations(21);

// The extended capacity's vocoder: 2,000 mel frames in, 960,000 samples out, answered with an
// array made before the run.
std::shared_ptr<const platform::ml::MLModel> freeExtendedVocoder(
    const testsupport::TemporaryDirectory& folder) {
    constexpr std::int64_t frames = 2000;
    // The closure below shares ownership of this array, which keeps it alive as long as the model
    // can be called, and each call answers with it again. 2,000 frames of 480 samples are 960,000
    // samples, and nine noise rows of that length make the 8,640,000 values.
    const auto audio = MLMultiArray::make({1, frames * 480}, f32);
    return testsupport::parakeet::loadProgrammaticModel(
        folder.path(), "free-nano-extended-vocoder",
        {MLModelDescription::withFeatures(
             {MLFeatureDescription::multiArray("mel", f32, {1, 80, frames}),
              MLFeatureDescription::multiArray("phase_vec", f32, {1, 9, 1}),
              MLFeatureDescription::multiArray("noise", f32, {1, 9, frames * 480})},
             {MLFeatureDescription::multiArray("audio", f32, {1, frames * 480})}),
         [audio](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
             return platform::ml::MLFeatureDictionary{
                 {"audio", MLFeatureValue::fromMultiArray(audio)}};
         }});
}

void BM_ExtendedVocoderShareOfWindow(benchmark::State& state) {
    const testsupport::TemporaryDirectory folder;
    // The flow model is null because only runVocoder is called on this stage; calling its flow
    // would need a real one.
    const sonavex::ChatterboxFlowVocoder stage(
        nullptr, freeExtendedVocoder(folder),
        {sonavex::flowTokenBucket(sonavex::ChatterboxNanoOutputCapacity::extended),
         sonavex::melFrameBucket(sonavex::ChatterboxNanoOutputCapacity::extended)});
    sonavex::ChatterboxTables::Voice voice;
    voice.promptTokens = {1, 2, 3};
    voice.promptFeat = {6, 80, std::vector<float>(480)};
    const auto mel = MLMultiArray::make({1, 80, 2000}, f32);
    sonavex::SplitMix64 rng(7);
    std::vector<double> shares;
    for (auto _ : state) {
        const auto start = Clock::now();
        // The 6 is the frame count of promptFeat above: 6 prompt frames and 1,994 others fill the
        // 2,000-frame window exactly. Changing the prompt means changing this number too.
        benchmark::DoNotOptimize(stage.runVocoder(voice, *mel, 2000 - 6, rng));
        // The 40 s are the window's 960,000 samples at 24,000 a second, so a call of 0.2 s counts
        // as 0.5 %.
        shares.push_back(100.0 * bench::secondsSince(start) / 40.0);
    }
    bench::reportSpread(state, "percent_of_window", shares);
}
BENCHMARK(BM_ExtendedVocoderShareOfWindow)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
