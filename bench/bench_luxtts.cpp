// The LuxTTS core against its peers, one run, ratios per round:
// - one pass at the largest sizes (255 tokens, 1024 feature frames, the 555-frame vocoder)
//   around models that cost nothing (each returns arrays made once): the synthesizer's own
//   time as a share of the 5.9 s of audio it returns, aim under 1%; and the allocations of
//   each pass, which should stay flat over repeated passes;
// - the prompt mel of 5 s (469 frames) against the 469 bare transforms of the same frames,
//   aim within 2 times;
// - the speech runs of 10 s at 48 kHz against one pass summing the squares of the same
//   samples, aim within 2 times.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BareTransforms.h"
#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "FreeLuxTtsModels.h"
#include "Platform/DSP/VectorProducts.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/LuxTts/Assets/LuxTtsModelStore.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsContinuation.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsMelExtractor.h"
#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsSynthesizer.h"
#include "SpeechLikeAudio.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;

std::shared_ptr<sonavex::LuxTtsModelStore> freeStore(
    const testsupport::TemporaryDirectory& folder) {
    bench::writeFreeLuxTtsRepository(folder.path(), "_\t0\n");
    auto store = std::make_shared<sonavex::LuxTtsModelStore>(folder.path(), "gpu", std::nullopt);
    store->loadIfNeeded();
    return store;
}

void BM_LuxTtsPassAtLargestSizes(benchmark::State& state) {
    const testsupport::TemporaryDirectory folder;
    const sonavex::LuxTtsSynthesizer synthesizer(freeStore(folder));
    const std::vector<float> prompt = bench::speechLikeAudio(5, 24000);
    // 469 prompt frames over 128 tokens, 127 text tokens: G = 555 at this speed, F = 1024.
    const std::vector<std::int64_t> promptIds(128, 3);
    const std::vector<std::int64_t> textIds(127, 4);
    constexpr float speed = 0.8385f;
    const auto check = synthesizer.synthesize(promptIds, textIds, prompt, speed, 1);
    if (check.featuresLength != 1024 || check.generatedFrames != 555) {
        state.SkipWithError("the pass is not at the largest sizes");
        return;
    }
    const double audioSeconds = static_cast<double>(check.samples.size()) / 48000.0;
    std::vector<double> shares;
    std::vector<double> allocations;
    for (auto _ : state) {
        const long before = bench::allocationCount.load();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(synthesizer.synthesize(promptIds, textIds, prompt, speed, 1));
        shares.push_back(100.0 * bench::secondsSince(start) / audioSeconds);
        allocations.push_back(static_cast<double>(bench::allocationCount.load() - before));
    }
    state.counters["audio_seconds"] = audioSeconds;
    bench::reportSpread(state, "pass_percent_of_audio", shares);
    bench::reportSpread(state, "allocations_per_pass", allocations);
}
BENCHMARK(BM_LuxTtsPassAtLargestSizes)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LuxTtsPromptMel(benchmark::State& state) {
    const std::vector<float> prompt = bench::speechLikeAudio(5, 24000);
    sonavex::LuxTtsMelExtractor extractor;
    std::vector<float> padded;
    sonavex::LuxTtsMelExtractor::mirrorPad(prompt, padded);
    bench::BareTransforms transforms(1024, 1024, 256);
    constexpr int callsPerRound = 10;
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int call = 0; call < callsPerRound; ++call) {
            benchmark::DoNotOptimize(extractor.extract(prompt));
        }
        const double mel = bench::secondsSince(start);
        start = Clock::now();
        for (int call = 0; call < callsPerRound; ++call) {
            transforms.run(padded, 469);
        }
        ratios.push_back(mel / bench::secondsSince(start));
    }
    bench::reportSpread(state, "mel_over_transforms", ratios);
}
BENCHMARK(BM_LuxTtsPromptMel)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LuxTtsSpeechRuns(benchmark::State& state) {
    const std::vector<float> audio = bench::speechLikeAudio(10, 48000);
    constexpr int callsPerRound = 20;
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int call = 0; call < callsPerRound; ++call) {
            benchmark::DoNotOptimize(sonavex::LuxTtsContinuation::speechRuns(audio, 48000));
        }
        const double runs = bench::secondsSince(start);
        start = Clock::now();
        for (int call = 0; call < callsPerRound; ++call) {
            benchmark::DoNotOptimize(platform::dsp::sumOfSquares(audio));
        }
        ratios.push_back(runs / bench::secondsSince(start));
    }
    bench::reportSpread(state, "runs_over_sum_of_squares", ratios);
}
BENCHMARK(BM_LuxTtsSpeechRuns)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
