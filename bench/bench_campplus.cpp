// The CAM++ embedder around models that cost nothing: embedding 60 s of audio against a floor
// from the same run that does the least any embedder must, scaling every sample to the 16-bit
// range once (aim within 2 times it).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "ElapsedTime.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Sonavex/Speaker/CampPlusEmbedder.h"
#include "TestSupport/RangedInputs.h"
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

// 60 s at 16 kHz, 960,000 samples.
constexpr std::size_t minuteSamples = 60 * 16000;

struct FreeEmbedder {
    FreeEmbedder() {
        auto features = MLMultiArray::make({1, 5998, 80}, MLMultiArrayDataType::float32);
        auto embedding = MLMultiArray::make({1, 192}, MLMultiArrayDataType::float32);
        // With one element at 1 the vector's length cannot be zero, so dividing by its norm stays
        // defined.
        embedding->data<float>()[0] = 1.0f;
        const auto any = [](const char* name) {
            return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::float32, {});
        };
        sonavex::CampPlusModels models;
        models.preprocessor = testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "free-campplus-preprocessor",
            {MLModelDescription::withFeatures(
                 {testsupport::rangedInput("waveform", platform::ml::MLMultiArrayDataType::float32,
                                           {{1, 1}, {1, -1}})},
                 {any("features")}),
             [features](const MLFeatureProvider&, platform::ml::MLState*) {
                 // The lambda holds a shared reference to the array and wraps the same one on
                 // every prediction; nothing is computed from the waveform.
                 return MLFeatureDictionary{{"features", MLFeatureValue::fromMultiArray(features)}};
             }});
        models.model = testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "free-campplus",
            {MLModelDescription::withFeatures({any("feats")}, {any("embedding")}),
             [embedding](const MLFeatureProvider&, platform::ml::MLState*) {
                 return MLFeatureDictionary{
                     {"embedding", MLFeatureValue::fromMultiArray(embedding)}};
             }});
        embedder = std::make_unique<sonavex::CampPlusEmbedder>(models);
    }

    testsupport::TemporaryDirectory folder;
    std::unique_ptr<sonavex::CampPlusEmbedder> embedder;
};

// The destination is allocated and zeroed before the clock starts, so its page faults stay out of
// the floor and only the multiplication pass is timed.
double floorSeconds(const std::vector<float>& audio) {
    std::vector<float> scaled(audio.size());
    const auto start = Clock::now();
    std::transform(audio.begin(), audio.end(), scaled.begin(),
                   [](float sample) { return sample * 32768.0f; });
    benchmark::DoNotOptimize(scaled.data());
    return bench::secondsSince(start);
}

void BM_EmbedAMinute(benchmark::State& state) {
    const std::vector<float> audio(minuteSamples, 0.01f);
    FreeEmbedder free;
    // One untimed call first, so that work done only on a first embedding does not fall into the
    // measured rounds.
    free.embedder->embed(audio);
    double seconds = 0;
    double floor = 0;
    std::int64_t runs = 0;
    // Embedding and floor alternate within each iteration, so both see the same machine
    // conditions. The library's own time per iteration covers the two together; the counters below
    // separate them.
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(free.embedder->embed(audio).size());
        seconds += bench::secondsSince(start);
        floor += floorSeconds(audio);
        ++runs;
    }
    state.counters["embed_ms"] = seconds / static_cast<double>(runs) * 1000;
    state.counters["floor_ms"] = floor / static_cast<double>(runs) * 1000;
    // Both sums cover the same runs, so the count cancels: 30 ms of embedding over a 20 ms floor
    // gives 1.5.
    state.counters["x_floor"] = seconds / floor;
}
BENCHMARK(BM_EmbedAMinute)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
