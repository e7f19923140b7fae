#pragma once

// Holds a speech-token sampler to a floor from the same round: the least any sampler over the
// same scores does, one expf pass over them. Each round times a number of sampler calls, each
// on a fresh copy of the scores (a sampler may change them in place), against as many copies
// and expf passes, and then counts the allocations of one more call. Include it, and
// CountedAllocations.h with it, from one source only.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/Shared/SplitMix64.h"

namespace bench {

// `count` scores drawn from a normal distribution of deviation 4, the same every run.
inline std::vector<float> normalScores(std::size_t count) {
    std::vector<float> scores(count);
    sonavex::SplitMix64 rng(3);
    for (float& score : scores) {
        score = 4.0f * rng.nextNormal();
    }
    return scores;
}

// Reports the rounds' sampler-over-expf ratios ("sampler_over_expf") and allocations per call
// ("allocations_per_call"); `sample` draws one token from the scores it is given.
template <typename Sample>
void reportSamplerAgainstExpPass(benchmark::State& state, const std::vector<float>& original,
                                 int callsPerRound, Sample&& sample) {
    std::vector<float> scores = original;
    std::vector<float> exponents(original.size());
    std::vector<double> ratios;
    std::vector<double> allocations;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int call = 0; call < callsPerRound; ++call) {
            scores = original;
            benchmark::DoNotOptimize(sample(scores));
        }
        const double sampling = secondsSince(start);
        start = std::chrono::steady_clock::now();
        for (int call = 0; call < callsPerRound; ++call) {
            scores = original;
            for (std::size_t i = 0; i < scores.size(); ++i) {
                exponents[i] = std::exp(scores[i]);
            }
            benchmark::DoNotOptimize(exponents.data());
        }
        ratios.push_back(sampling / secondsSince(start));
        scores = original;
        const long before = allocationCount.load();
        benchmark::DoNotOptimize(sample(scores));
        allocations.push_back(static_cast<double>(allocationCount.load() - before));
    }
    reportSpread(state, "sampler_over_expf", ratios);
    reportSpread(state, "allocations_per_call", allocations);
}

}  // namespace bench
