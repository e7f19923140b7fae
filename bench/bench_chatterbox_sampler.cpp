// The Chatterbox speech-token sampler over the multilingual model's 8,194 logits, with the
// pipeline's settings (repetition penalty 2 over 200 generated tokens, temperature 0.8, min-p
// 0.05), without and with top-p (0.95), each against a floor from the same round: one expf
// pass over the same 8,194 floats. Aim: within 4 times without top-p. Also the allocations of
// one call: at most three (probabilities, distinct ids, top-p's index list).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxTokenSampler.h"
#include "Sonavex/TTS/Shared/SplitMix64.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t vocabulary = 8194;
constexpr int callsPerRound = 200;

std::vector<float> stepLogits() {
    std::vector<float> logits(vocabulary);
    sonavex::SplitMix64 rng(3);
    for (float& logit : logits)
        logit = 4.0f * rng.nextNormal();
    return logits;
}

std::vector<std::int32_t> generatedTokens() {
    std::vector<std::int32_t> tokens{6561};
    sonavex::SplitMix64 rng(5);
    for (int i = 0; i < 200; ++i)
        tokens.push_back(static_cast<std::int32_t>(rng.next() % 6561));
    return tokens;
}

void runSampler(benchmark::State& state, float topP) {
    const std::vector<float> original = stepLogits();
    const std::vector<std::int32_t> generated = generatedTokens();
    std::vector<float> logits = original;
    std::vector<float> exponents(vocabulary);
    sonavex::SplitMix64 rng(11);
    std::vector<double> ratios;
    std::vector<double> allocations;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int call = 0; call < callsPerRound; ++call) {
            logits = original;
            benchmark::DoNotOptimize(
                sonavex::sampleSpeechToken(logits, generated, 0.8f, 2.0f, 0.05f, topP, rng));
        }
        const double sampling = bench::secondsSince(start);
        start = Clock::now();
        for (int call = 0; call < callsPerRound; ++call) {
            logits = original;
            for (std::size_t i = 0; i < vocabulary; ++i)
                exponents[i] = std::exp(logits[i]);
            benchmark::DoNotOptimize(exponents.data());
        }
        ratios.push_back(sampling / bench::secondsSince(start));
        logits = original;
        const long before = bench::allocationCount.load();
        benchmark::DoNotOptimize(
            sonavex::sampleSpeechToken(logits, generated, 0.8f, 2.0f, 0.05f, topP, rng));
        allocations.push_back(static_cast<double>(bench::allocationCount.load() - before));
    }
    bench::reportSpread(state, "sampler_over_expf", ratios);
    bench::reportSpread(state, "allocations_per_call", allocations);
}

void BM_SamplerWithoutTopP(benchmark::State& state) {
    runSampler(state, 1.0f);
}
BENCHMARK(BM_SamplerWithoutTopP)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_SamplerWithTopP(benchmark::State& state) {
    runSampler(state, 0.95f);
}
BENCHMARK(BM_SamplerWithTopP)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
