// NeuTTS decoding's own costs, each against its peer from the same round:
// - one generated token over a vocabulary of 200,000 float16 logits: widening the logits and
//   drawing with top-k 50, against one pass finding the largest of the same floats (aim: within
//   3 times), with the allocations of a token after the first (none expected);
// - seeding the decode state from the prefill's caches (56 blocks of 1,048,576 values, float32
//   to float16) against a plain copy of the same bytes;
// - the peak memory of one synthesis around stand-ins whose caches are dense, above what the
//   stand-ins hold themselves (the two caches and the state): no second copy of the caches.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "PeakMemory.h"
#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/DSP/Float16.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLState.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/NeuTts/NeuTtsConstants.h"
#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsStateSeeding.h"
#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsSynthesizer.h"
#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsTopKSampler.h"
#include "Sonavex/TTS/Shared/SplitMix64.h"
#include "SonavexTestSupport/NeuTtsStandIns.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

namespace ml = platform::ml;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t vocabulary = 200'000;
// Both loops of a round in BM_TokenStep run this many times, so the count cancels in their ratio
// and only steadies the two timings.
constexpr int tokensPerRound = 100;
constexpr std::int64_t layerElements = sonavex::NeuTtsConstants::layerCacheElements;
constexpr int layerCount = sonavex::NeuTtsConstants::layerCount;

// One row of normally distributed logits with a spread of about 4, narrowed to half floats. The
// fixed seed gives the same row on every run, so ratios from different runs rest on the same
// input.
std::shared_ptr<ml::MLMultiArray> float16Logits() {
    auto logits = ml::MLMultiArray::make({1, vocabulary}, ml::MLMultiArrayDataType::float16);
    sonavex::SplitMix64 rng(3);
    auto* halves = logits->data<platform::dsp::HalfBits>();
    for (std::int64_t i = 0; i < vocabulary; ++i)
        halves[i] = platform::dsp::floatToHalf(4.0F * rng.nextNormal());
    return logits;
}

// Each round yields one ratio and one allocation count. The step's time takes in both the widening
// and the draw, while its peer scans floats that are already widened.
void BM_TokenStep(benchmark::State& state) {
    const auto logits = float16Logits();
    std::vector<float> values;
    sonavex::NeuTtsTopKSampler sampler;
    sonavex::SplitMix64 rng(11);
    // The buffer, the sampler and the generator are captured by reference and outlive the call, so
    // a later token can reuse what an earlier one allocated. Each call also leaves the widened
    // logits in `values`, which the peer loop reads.
    const auto step = [&](std::optional<std::int32_t> excluding) {
        sonavex::NeuTtsSynthesizer::readFloats(*logits, "logits", values);
        return sampler.sample(values, 50, 1.0F, excluding, rng);
    };
    // Runs once before the rounds so that first-use allocations fall outside the counts taken
    // below.
    benchmark::DoNotOptimize(step(7));
    std::vector<double> ratios;
    std::vector<double> allocations;
    for (auto _ : state) {
        auto start = Clock::now();
        // Even tokens exclude id 7 and odd ones exclude nothing, so 50 of the 100 draws take each
        // path.
        for (int token = 0; token < tokensPerRound; ++token)
            benchmark::DoNotOptimize(
                step(token % 2 == 0 ? std::optional<std::int32_t>(7) : std::nullopt));
        const double stepping = bench::secondsSince(start);
        start = Clock::now();
        for (int token = 0; token < tokensPerRound; ++token) {
            float largest = values[0];
            for (const float value : values)
                largest = value > largest ? value : largest;
            benchmark::DoNotOptimize(largest);
        }
        // Both times cover 100 tokens: 6 ms of stepping over 3 ms of scanning gives 2.
        ratios.push_back(stepping / bench::secondsSince(start));
        // Read after the ratio is stored, so growth of `ratios` is not counted. The difference
        // below is likewise computed before `allocations` itself grows.
        const long before = bench::allocationCount.load();
        benchmark::DoNotOptimize(step(std::nullopt));
        allocations.push_back(static_cast<double>(bench::allocationCount.load() - before));
    }
    bench::reportSpread(state, "step_over_largest", ratios);
    bench::reportSpread(state, "allocations_per_token", allocations);
}
// With a fixed iteration count the library runs the function once with exactly these rounds,
// instead of repeating it and its setup while it searches for a count.
BENCHMARK(BM_TokenStep)->Unit(benchmark::kMillisecond)->Iterations(15);

std::shared_ptr<ml::MLMultiArray> denseCache(float sign) {
    auto cache =
        ml::MLMultiArray::make({layerCount, layerElements}, ml::MLMultiArrayDataType::float32);
    float* values = cache->data<float>();
    for (std::int64_t i = 0; i < cache->count(); ++i)
        values[i] = sign * static_cast<float>(i % 1000) / 1000.0F;
    return cache;
}

void BM_SeedState(benchmark::State& state) {
    const auto kvK = denseCache(1);
    const auto kvV = denseCache(-1);
    std::vector<ml::MLFeatureDescription> states;
    // Two states per layer, such as kv_k_5 and kv_v_5. Each holds 4 x 2048 x 128 = 1,048,576 half
    // floats, the size of one layer's block in a cache.
    for (int layer = 0; layer < layerCount; ++layer) {
        for (const char* kind : {"kv_k_", "kv_v_"})
            states.push_back(ml::MLFeatureDescription::state(
                kind + std::to_string(layer), ml::MLMultiArrayDataType::float16, {4, 2048, 128}));
    }
    ml::MLModelDescription description = ml::MLModelDescription::withFeatures({}, {}, states);
    ml::MLState decodeState(description.stateDescriptionsByName);
    std::vector<float> copy(static_cast<std::size_t>(kvK->count() + kvV->count()));
    // The state's pages are touched once before the rounds, as the copy's are by its vector.
    sonavex::NeuTtsStateSeeding::seedState(decodeState, *kvK, *kvV);
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        sonavex::NeuTtsStateSeeding::seedState(decodeState, *kvK, *kvV);
        const double seeding = bench::secondsSince(start);
        start = Clock::now();
        // Copies block by block, alternating the two caches: layer 3 fills blocks 6 and 7 of
        // `copy`. The last layer's second block ends exactly at the vector's end.
        for (int layer = 0; layer < layerCount; ++layer) {
            const std::size_t bytes = layerElements * sizeof(float);
            std::memcpy(copy.data() + 2 * layer * layerElements,
                        kvK->data<float>() + layer * layerElements, bytes);
            std::memcpy(copy.data() + (2 * layer + 1) * layerElements,
                        kvV->data<float>() + layer * layerElements, bytes);
        }
        benchmark::DoNotOptimize(copy.data());
        ratios.push_back(seeding / bench::secondsSince(start));
    }
    bench::reportSpread(state, "seed_over_copy", ratios);
}
BENCHMARK(BM_SeedState)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SynthesisPeakMemory(benchmark::State& state) {
    testsupport::neutts::StandInOptions options;
    options.denseCaches = true;
    // Once seeded, position 11 gives code 1 and position 69 gives code 59. Position 70 reaches 60
    // and ends the speech, which bounds the synthesis. An unseeded state ends it at once.
    options.nextToken = [](std::int32_t, std::int32_t position, bool seeded) {
        const std::int32_t code = position - 11 + 1;
        return seeded && code < 60 ? testsupport::neutts::speechToken(code)
                                   : testsupport::neutts::speechGenerationEnd;
    };
    const testsupport::neutts::NeuTtsStandIns standIns(options);
    // Declared before the synthesizer, so the folder is destroyed after it. The repository has to
    // be written before the load below reads the same root.
    const testsupport::TemporaryDirectory root;
    testsupport::neutts::NeuTtsStandIns::writeRepository(root.path() / "neutts-2e");
    const sonavex::NeuTtsSynthesizer synthesizer(sonavex::NeuTtsModels::load(root.path()));
    platform::concurrency::ActorExecutor isolation;
    // In MiB: 56 blocks of 1,048,576 values take 224 as float32 and 112 as half floats, 336
    // together. The leading 2.0 keeps the products in floating point.
    const double standInsOwn =
        (2.0 * layerCount * layerElements * sizeof(float) +
         2.0 * layerCount * layerElements * sizeof(platform::dsp::HalfBits)) /
        (1024 * 1024);
    std::vector<double> above;
    for (auto _ : state) {
        // The reset comes before the baseline is read, so a peak from setup or an earlier round
        // does not hide this one's. With a baseline of 500 and a peak of 900, the round reports
        // 900 - 500 - 336 = 64.
        bench::resetPeakResidentMemory();
        const double before = bench::peakResidentMegabytes();
        benchmark::DoNotOptimize(
            synthesizer.synthesize("hello", "emily", "neutral", 0, 1, 0, isolation));
        above.push_back(bench::peakResidentMegabytes() - before - standInsOwn);
    }
    bench::reportSpread(state, "peak_mb_above_stand_ins", above);
}
BENCHMARK(BM_SynthesisPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
