// The Chatterbox speech-token sampler over the multilingual model's 8,194 logits, with the
// pipeline's settings (repetition penalty 2 over 200 generated tokens, temperature 0.8, min-p
// 0.05), without and with top-p (0.95), each against a floor from the same round: one expf
// pass over the same 8,194 floats. Aim: within 4 times without top-p. Also the allocations of
// one call: at most three (probabilities, distinct ids, top-p's index list).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "SamplerAgainstExpPass.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxTokenSampler.h"
#include "Sonavex/TTS/Shared/SplitMix64.h"

namespace {

constexpr std::size_t vocabulary = 8194;
constexpr int callsPerRound = 200;

std::vector<std::int32_t> generatedTokens() {
    std::vector<std::int32_t> tokens{6561};
    sonavex::SplitMix64 rng(5);
    for (int i = 0; i < 200; ++i)
        tokens.push_back(static_cast<std::int32_t>(rng.next() % 6561));
    return tokens;
}

void runSampler(benchmark::State& state, float topP) {
    const std::vector<std::int32_t> generated = generatedTokens();
    sonavex::SplitMix64 rng(11);
    bench::reportSamplerAgainstExpPass(
        state, bench::normalScores(vocabulary), callsPerRound, [&](std::vector<float>& logits) {
            return sonavex::sampleSpeechToken(logits, generated, 0.8f, 2.0f, 0.05f, topP, rng);
        });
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
