// The streaming diarizer over an hour of audio (360 chunks of 10 s) around models that cost
// nothing: the time per chunk as a share of its 10 s (aim under 0.02%, 2 ms), and the
// allocations each chunk needs, which must be the same late in the hour as early on and must
// not grow with the speaker database (run with an empty one and with 1,000 known speakers).
//
// The segmentation model hands back the same frames for every chunk, two local speakers
// taking turns, and the embedding model the same embedding for every mask, so each chunk
// refines one speaker and makes turns.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Sonavex/Diarizer/Core/DiarizerManager.h"
#include "Sonavex/Diarizer/VDSPOperations.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t frames = 589;
constexpr std::size_t hourSamples = 3600 * 16000;

sonavex::DiarizerModels freeModels(const std::filesystem::path& folder) {
    auto scores = MLMultiArray::make({1, frames, 7}, MLMultiArrayDataType::float32);
    for (std::int64_t f = 0; f < frames; ++f) {
        // Speaker 0 for 3 s, then speaker 1, then silence.
        const std::int64_t powersetClass = f < 180 ? 1 : (f < 400 ? 2 : 0);
        scores->data<float>()[f * 7 + powersetClass] = 1.0f;
    }
    auto embedding = MLMultiArray::make({3, 256}, MLMultiArrayDataType::float32);
    embedding->data<float>()[0] = 50.0f;
    const auto floats = [](const char* name, platform::ml::MLShape shape) {
        return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::float32,
                                                std::move(shape));
    };
    sonavex::DiarizerModels models;
    models.segmentationModel = testsupport::parakeet::loadProgrammaticModel(
        folder, "free-segmentation",
        {MLModelDescription::withFeatures({floats("audio", {1, 1, 160000})},
                                          {floats("segments", {1, frames, 7})}),
         [scores](const MLFeatureProvider&, platform::ml::MLState*) {
             return MLFeatureDictionary{{"segments", MLFeatureValue::fromMultiArray(scores)}};
         }});
    models.embeddingModel = testsupport::parakeet::loadProgrammaticModel(
        folder, "free-embedding",
        {MLModelDescription::withFeatures(
             {floats("waveform", {3, 160000}), floats("mask", {3, frames})},
             {floats("embedding", {})}),
         [embedding](const MLFeatureProvider&, platform::ml::MLState*) {
             return MLFeatureDictionary{{"embedding", MLFeatureValue::fromMultiArray(embedding)}};
         }});
    return models;
}

// Known speakers far from the free model's embedding.
std::vector<sonavex::Speaker> knownSpeakers(int count) {
    std::mt19937 random(3);
    std::normal_distribution<float> normal;
    std::vector<sonavex::Speaker> speakers;
    for (int i = 0; i < count; ++i) {
        std::vector<float> embedding(256);
        for (float& value : embedding) {
            value = normal(random);
        }
        embedding[0] = 0;
        speakers.emplace_back("known-" + std::to_string(i), std::nullopt, embedding, 1.0f);
    }
    return speakers;
}

void BM_DiarizeAnHour(benchmark::State& state) {
    testsupport::TemporaryDirectory folder;
    const std::vector<float> audio(hourSamples, 0.01f);
    double secondsPerChunk = 0;
    double earlyAllocations = 0;
    double lateAllocations = 0;
    for (auto _ : state) {
        sonavex::DiarizerManager diarizer;
        diarizer.initialize(freeModels(folder.path() / std::to_string(state.iterations())));
        diarizer.initializeKnownSpeakers(knownSpeakers(static_cast<int>(state.range(0))));
        // The allocations of each chunk, read between the progress reports that follow it.
        std::vector<long> marks;
        marks.reserve(400);
        marks.push_back(bench::allocationCount.load());
        const auto start = Clock::now();
        const auto result = diarizer.performCompleteDiarization(
            audio, 16000, 0, [&](double) { marks.push_back(bench::allocationCount.load()); });
        secondsPerChunk = bench::secondsSince(start) / 360;
        benchmark::DoNotOptimize(result.segments.size());
        // Five chunks each; the list of turns grows by doubling at chunks 16, 32, ... 256, 512,
        // which neither window meets.
        const auto chunkAllocations = [&](std::size_t first) {
            double sum = 0;
            for (std::size_t chunk = first; chunk < first + 5; ++chunk) {
                sum += static_cast<double>(marks[chunk + 1] - marks[chunk]);
            }
            return sum / 5;
        };
        earlyAllocations = chunkAllocations(10);
        lateAllocations = chunkAllocations(300);
    }
    state.counters["chunk_share_pct"] = secondsPerChunk / 10 * 100;
    state.counters["allocations_chunks_10_to_14"] = earlyAllocations;
    state.counters["allocations_chunks_300_to_304"] = lateAllocations;
}
BENCHMARK(BM_DiarizeAnHour)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
