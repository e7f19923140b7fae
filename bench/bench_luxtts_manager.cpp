// The LuxTTS manager's own time per span, one run, a ratio per round: 117 token ids after a 5 s
// prompt of 40 tokens, spoken in three spans around models that cost nothing (each returns
// arrays made once), against the same three passes run alone. What is left is the manager's
// own work: reading the prompt, the plan, the pause analysis, the trims and crossfades and the
// resampled prompts of the later spans. Reported as a share of the audio the spans return. Aim:
// under 1%.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "ElapsedTime.h"
#include "FreeLuxTtsModels.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/LuxTts/Assets/LuxTtsModelStore.h"
#include "Sonavex/TTS/LuxTts/LuxTtsManager.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSpanJoin.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSpanPlan.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSynthesizer.h"
#include "SpeechLikeAudio.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;

// One pass of the manager's spans, with the prompt the manager hands it.
struct LuxSpanPass {
    std::vector<std::int64_t> promptIds;
    std::vector<std::int64_t> ids;
    std::vector<float> prompt;
    std::uint64_t seed = 0;
};

void BM_LuxTtsManagerOwnTimePerSpan(benchmark::State& state) {
    const testsupport::TemporaryDirectory folder;
    bench::writeFreeLuxTtsRepository(folder.path(), "_\t0\n \t1\n,\t2\n.\t3\n");
    sonavex::LuxTtsManager manager(folder.path(), "gpu");
    manager.initialize();
    auto store = std::make_shared<sonavex::LuxTtsModelStore>(folder.path(), "gpu", std::nullopt);
    store->loadIfNeeded();
    const sonavex::LuxTtsSynthesizer synthesizer(store);

    const std::vector<float> prompt = bench::speechLikeAudio(5, 24000);
    const auto promptFile = folder.path() / "prompt.wav";
    audiotest::writeWAV(promptFile, 24000, {prompt});
    const std::vector<std::int64_t> promptIds(40, 5);
    std::vector<std::int64_t> ids(117, 6);
    for (std::size_t i = 5; i < ids.size(); i += 6) {
        ids[i] = 1;
    }

    // The passes the manager runs: 469 prompt frames over 40 tokens give spans of 39 ids, each
    // later span after a prompt made of the span before.
    const auto plan = sonavex::LuxTtsSpanPlan::plan(
        ids, 40, static_cast<std::int64_t>(prompt.size()), 1.0f, {1, 2, 3});
    std::vector<LuxSpanPass> passes;
    std::vector<float> spanPrompt = prompt;
    std::vector<std::int64_t> spanPromptIds = promptIds;
    for (std::size_t i = 0; i < plan.spans.size(); ++i) {
        passes.push_back({spanPromptIds, plan.spans[i], spanPrompt, 42 + 64 * i});
        const auto result = synthesizer.synthesize(spanPromptIds, plan.spans[i], spanPrompt, 1.0f,
                                                   passes.back().seed);
        spanPromptIds = plan.spans[i];
        spanPrompt = sonavex::LuxTtsSpanJoin::nextPrompt(result.samples, result.generatedFrames);
    }
    const auto check = manager.synthesizeTokenIds(ids, promptFile, promptIds);
    if (plan.spans.size() != 3 || check.redraws != 0) {
        state.SkipWithError("the manager does not speak three clean spans");
        return;
    }
    const double audioSeconds = static_cast<double>(check.samples.size()) / 48000.0;

    std::vector<double> shares;
    std::vector<double> ownMilliseconds;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(manager.synthesizeTokenIds(ids, promptFile, promptIds));
        const double managed = bench::secondsSince(start);

        start = Clock::now();
        for (const LuxSpanPass& pass : passes) {
            benchmark::DoNotOptimize(
                synthesizer.synthesize(pass.promptIds, pass.ids, pass.prompt, 1.0f, pass.seed));
        }
        const double passesAlone = bench::secondsSince(start);

        shares.push_back(100.0 * (managed - passesAlone) / audioSeconds);
        ownMilliseconds.push_back((managed - passesAlone) * 1e3 /
                                  static_cast<double>(passes.size()));
    }
    state.counters["audio_seconds"] = audioSeconds;
    bench::reportSpread(state, "own_percent_of_audio", shares);
    bench::reportSpread(state, "own_ms_per_span", ownMilliseconds);
}
BENCHMARK(BM_LuxTtsManagerOwnTimePerSpan)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
