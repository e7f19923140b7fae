// The multilingual Chatterbox request around models that cost nothing (each answers with arrays
// made before the run), so what is measured is the engine's own work:
// - the decode loop's own time per token (guidance, analyzer, sampler, step input, reading the
//   outputs) as a share of the 40 ms of audio a token makes. Aim: under 1 %.
// - allocations per token over 100 tokens and over the next 100, and their ratio. Aim: a ratio
//   of 1 (constant per token).
// - the analyzer's time for ten steps from the thousandth against ten from the tenth, over a
//   212-column text span that completes at step 209, so the late steps also update the tail and
//   repetition sums.
//   Aim: within 1.5 times.
// - a whole request's own time (prefill inputs, the decode state and its seeding, the loop, the
//   stage's noise and trimming) as a share of its audio, for 250 tokens (10 s). Aim: under 5 %.
// Every request runs on one synthesizer, as a loaded manager's do, so the decode state it keeps
// from the request before is seeded again rather than made anew.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxAlignmentAnalyzer.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxSynthesizer.h"
#include "SonavexTestSupport/ChatterboxMultilingualAssets.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using testsupport::parakeet::loadProgrammaticModel;
namespace assets = testsupport::chatterbox;

constexpr auto f32 = MLMultiArrayDataType::float32;
constexpr std::int64_t freeVocabulary = 8194;
const platform::ml::MLShape freeLayer{2, 16, 1024, 64};

std::shared_ptr<MLMultiArray> favouringLogits(std::int32_t token) {
    auto logits = MLMultiArray::make({2, 1, freeVocabulary}, f32);
    logits->data<float>()[token] = 60.0f;
    logits->data<float>()[freeVocabulary + token] = 60.0f;
    return logits;
}

// A half-precision model hands its caches over as float16; a broadcast view keeps the real
// sizes from costing memory.
std::shared_ptr<MLMultiArray> freeCache() {
    auto storage = MLMultiArray::make({64}, MLMultiArrayDataType::float16);
    return MLMultiArray::wrapping(storage->dataPointer(), {30, 2, 16, 1024, 64},
                                  MLMultiArrayDataType::float16, {0, 0, 0, 0, 1},
                                  [storage](void*) {});
}

// Tokens 100 and 101 in turn (never two equal in a row), the stop after `tokens` of them: the
// prefill gives 100, decode call k gives 100 + k mod 2.
struct FreeLanguageModel {
    std::shared_ptr<std::atomic<std::int64_t>> tokens =
        std::make_shared<std::atomic<std::int64_t>>(0);
    std::shared_ptr<std::atomic<std::int64_t>> calls =
        std::make_shared<std::atomic<std::int64_t>>(0);

    platform::ml::ProgrammaticModel prefill() const {
        const auto logits = favouringLogits(100);
        const auto attention = MLMultiArray::make({3, 2, 1024}, f32);
        const auto keys = freeCache();
        const auto values = freeCache();
        auto calls = this->calls;
        return {
            MLModelDescription::withFeatures(
                {MLFeatureDescription::multiArray("inputs_embeds", f32, {2, 256, 1024}),
                 MLFeatureDescription::multiArray("input_len", MLMultiArrayDataType::int32, {1})},
                {MLFeatureDescription::multiArray("logits", f32, {2, 1, freeVocabulary}),
                 MLFeatureDescription::multiArray("align_attn", f32, {3, 2, 1024}),
                 MLFeatureDescription::multiArray("kv_k", f32, {30, 2, 16, 1024, 64}),
                 MLFeatureDescription::multiArray("kv_v", f32, {30, 2, 16, 1024, 64})}),
            [=](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
                calls->store(0);
                return platform::ml::MLFeatureDictionary{
                    {"logits", MLFeatureValue::fromMultiArray(logits)},
                    {"align_attn", MLFeatureValue::fromMultiArray(attention)},
                    {"kv_k", MLFeatureValue::fromMultiArray(keys)},
                    {"kv_v", MLFeatureValue::fromMultiArray(values)}};
            }};
    }

    platform::ml::ProgrammaticModel decode() const {
        const std::vector<std::shared_ptr<MLMultiArray>> logits{
            favouringLogits(100), favouringLogits(101), favouringLogits(6562)};
        const auto attention = MLMultiArray::make({3, 1024}, f32);
        std::vector<MLFeatureDescription> states;
        for (int layer = 0; layer < 30; ++layer) {
            for (const std::string prefix : {"kv_k_", "kv_v_"}) {
                states.push_back(MLFeatureDescription::state(
                    prefix + std::to_string(layer), MLMultiArrayDataType::float16, freeLayer));
            }
        }
        auto calls = this->calls;
        auto tokens = this->tokens;
        return {MLModelDescription::withFeatures(
                    {MLFeatureDescription::multiArray("inputs_embeds", f32, {2, 1, 1024}),
                     MLFeatureDescription::multiArray("cur_len", MLMultiArrayDataType::int32, {1})},
                    {MLFeatureDescription::multiArray("logits", f32, {2, 1, freeVocabulary}),
                     MLFeatureDescription::multiArray("align_attn", f32, {3, 1024})},
                    std::move(states)),
                [=](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
                    const auto call = ++*calls;
                    const auto& chosen = call >= tokens->load() ? logits[2] : logits[call % 2];
                    return platform::ml::MLFeatureDictionary{
                        {"logits", MLFeatureValue::fromMultiArray(chosen)},
                        {"align_attn", MLFeatureValue::fromMultiArray(attention)}};
                }};
    }
};

platform::ml::ProgrammaticModel freeFlow() {
    const auto mel = MLMultiArray::make({1, 80, 1000}, f32);
    return {
        MLModelDescription::withFeatures(
            {MLFeatureDescription::multiArray("tokens", MLMultiArrayDataType::int32, {1, 500}),
             MLFeatureDescription::multiArray("token_len", MLMultiArrayDataType::int32, {1}),
             MLFeatureDescription::multiArray("prompt_len", MLMultiArrayDataType::int32, {1}),
             MLFeatureDescription::multiArray("prompt_feat", f32, {1, 1000, 80}),
             MLFeatureDescription::multiArray("embedding", f32, {1, 192}),
             MLFeatureDescription::multiArray("z", f32, {1, 80, 1000})},
            {MLFeatureDescription::multiArray("mel", f32, {1, 80, 1000})}),
        [mel](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
            return platform::ml::MLFeatureDictionary{{"mel", MLFeatureValue::fromMultiArray(mel)}};
        }};
}

platform::ml::ProgrammaticModel freeVocoder() {
    const auto audio = MLMultiArray::make({1, 480000}, f32);
    return {MLModelDescription::withFeatures(
                {MLFeatureDescription::multiArray("mel", f32, {1, 80, 1000}),
                 MLFeatureDescription::multiArray("phase_vec", f32, {1, 9, 1}),
                 MLFeatureDescription::multiArray("noise", f32, {1, 9, 480000})},
                {MLFeatureDescription::multiArray("audio", f32, {1, 480000})}),
            [audio](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
                return platform::ml::MLFeatureDictionary{
                    {"audio", MLFeatureValue::fromMultiArray(audio)}};
            }};
}

struct FreeRequest {
    testsupport::TemporaryDirectory folder;
    FreeLanguageModel language;
    sonavex::ChatterboxModels models;
    std::optional<sonavex::ChatterboxSynthesizer> synthesizer;

    FreeRequest() {
        models.prefill = loadProgrammaticModel(folder.path(), "free-prefill", language.prefill());
        models.decode = loadProgrammaticModel(folder.path(), "free-decode", language.decode());
        models.flow = loadProgrammaticModel(folder.path(), "free-flow", freeFlow());
        models.vocoder = loadProgrammaticModel(folder.path(), "free-vocoder", freeVocoder());
        models.tokenizer = std::make_shared<const sonavex::ChatterboxTokenizer>(
            folder.write("tokenizer.json", assets::multilingualTokenizerJson()));
        models.tables =
            std::make_shared<const sonavex::ChatterboxTables>(assets::multilingualTables());
        models.voice = std::make_shared<const sonavex::ChatterboxTables::Voice>(
            assets::multilingualVoice(34, 3));
        synthesizer.emplace(models);
    }

    // "." keeps the text span at four columns, where the stop is never held back.
    sonavex::ChatterboxSynthesizer::Result run(std::int64_t tokens) {
        language.tokens->store(tokens);
        platform::concurrency::ActorExecutor actor;
        return actor.isolated([&] { return synthesizer->synthesize(".", "en", {}, 1, actor); });
    }
};

FreeRequest& freeRequest() {
    static FreeRequest request;
    return request;
}

void BM_DecodeLoopShareOfAudio(benchmark::State& state) {
    auto& request = freeRequest();
    std::vector<double> shares;
    for (auto _ : state) {
        const auto result = request.run(250);
        shares.push_back(100.0 * result.timings.decodeSeconds /
                         static_cast<double>(result.timings.decodeSteps) / 0.040);
    }
    bench::reportSpread(state, "percent_of_token_audio", shares);
}
BENCHMARK(BM_DecodeLoopShareOfAudio)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_AllocationsPerToken(benchmark::State& state) {
    auto& request = freeRequest();
    std::vector<double> first;
    std::vector<double> second;
    std::vector<double> ratios;
    for (auto _ : state) {
        long counts[3];
        for (int i = 0; i < 3; ++i) {
            const long before = bench::allocationCount.load();
            request.run(100 * (i + 1));
            counts[i] = bench::allocationCount.load() - before;
        }
        const double a = static_cast<double>(counts[1] - counts[0]) / 100.0;
        const double b = static_cast<double>(counts[2] - counts[1]) / 100.0;
        first.push_back(a);
        second.push_back(b);
        ratios.push_back(b / a);
    }
    bench::reportSpread(state, "allocations_per_token_first", first);
    bench::reportSpread(state, "allocations_per_token_second", second);
    bench::reportSpread(state, "second_over_first", ratios);
}
BENCHMARK(BM_AllocationsPerToken)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AnalyzerLateOverEarly(benchmark::State& state) {
    constexpr std::int64_t textStart = 34;
    constexpr std::int64_t textEnd = 246;
    std::vector<std::vector<float>> row(1, std::vector<float>(1024, 0.0f));
    std::vector<float> logits(freeVocabulary, 0.0f);
    std::vector<double> ratios;
    for (auto _ : state) {
        sonavex::ChatterboxAlignmentAnalyzer analyzer(textStart, textEnd, 6562);
        double early = 0;
        double late = 0;
        for (std::int64_t step = 0; step < 1010; ++step) {
            // The attention walks one column a step to the end of the text (completion at step
            // 209), then stays there, too faintly to force the stop within the run.
            std::fill(row[0].begin(), row[0].end(), 0.0f);
            row[0][static_cast<std::size_t>(textStart + std::min<std::int64_t>(step, 211))] =
                0.001f;
            const auto start = Clock::now();
            analyzer.step(logits, row, static_cast<std::int32_t>(step));
            const double took = bench::secondsSince(start);
            if (step >= 10 && step < 20)
                early += took;
            if (step >= 1000)
                late += took;
        }
        benchmark::DoNotOptimize(logits.data());
        ratios.push_back(late / early);
    }
    bench::reportSpread(state, "step1000_over_step10", ratios);
}
BENCHMARK(BM_AnalyzerLateOverEarly)->Unit(benchmark::kMillisecond)->Iterations(21);

void BM_RequestShareOfAudio(benchmark::State& state) {
    auto& request = freeRequest();
    std::vector<double> shares;
    std::vector<double> stageShares;
    std::vector<double> decodeShares;
    std::vector<double> prefillShares;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto result = request.run(250);
        const double took = bench::secondsSince(start);
        const double audioSeconds = static_cast<double>(result.speechTokenCount) * 0.040;
        shares.push_back(100.0 * took / audioSeconds);
        stageShares.push_back(100.0 * (result.timings.flowSeconds + result.timings.vocoderSeconds) /
                              audioSeconds);
        decodeShares.push_back(100.0 * result.timings.decodeSeconds / audioSeconds);
        prefillShares.push_back(100.0 * result.timings.prefillSeconds / audioSeconds);
    }
    bench::reportSpread(state, "percent_of_audio", shares);
    // Of which the prefill call (the runtime's handling of the stand-in's outputs), the flow and
    // vocoder stage (its noise), and the decode loop.
    bench::reportSpread(state, "prefill_percent_of_audio", prefillShares);
    bench::reportSpread(state, "stage_percent_of_audio", stageShares);
    bench::reportSpread(state, "decode_percent_of_audio", decodeShares);
}
BENCHMARK(BM_RequestShareOfAudio)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
