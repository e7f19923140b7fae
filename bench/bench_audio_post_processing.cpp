// The synthesis post-processing chain (the rumble high-pass, the de-essing shelf and the
// smoothing low-pass) on a minute of 24 kHz audio, as a share of that minute, and the
// allocations it makes. Aim: under 0.05 % of the audio's duration, and none.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/Shared/AudioPostProcessor.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_PostProcessingAsShareOfAudio(benchmark::State& state) {
    constexpr float sampleRate = 24000.0f;
    constexpr double seconds = 60.0;
    std::vector<float> original(static_cast<std::size_t>(sampleRate * seconds));
    for (std::size_t i = 0; i < original.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        original[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 180 * t) +
                                         0.1 * std::sin(2 * std::numbers::pi * 7000 * t));
    }
    std::vector<float> samples = original;
    std::vector<double> shares;
    long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(original.begin(), original.end(), samples.begin());
        state.ResumeTiming();
        const long before = bench::allocationCount.load();
        const auto start = Clock::now();
        sonavex::AudioPostProcessor::applyTtsPostProcessing(samples, sampleRate, -6.0f, true);
        const double elapsed = bench::secondsSince(start);
        allocations = bench::allocationCount.load() - before;
        benchmark::DoNotOptimize(samples.data());
        shares.push_back(elapsed / seconds * 100.0);
    }
    bench::reportSpread(state, "percent_of_audio", shares);
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_PostProcessingAsShareOfAudio)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
