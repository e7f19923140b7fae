// The Pocket model store's own costs around models that cost nothing, each against its peer from
// the same round:
// - cloning a 10 s recording (the input array, extraction and re-projection of 125 frames)
//   around an encoder that hands back a ready output, as a share of the recording's 10 s (aim:
//   under 0.05%), with the allocations of one clone, which must stay the same from clone to clone
//   (the count is process-wide, so a log line delivered meanwhile on another thread adds one);
// - ensureModels on a warm cache against one stat per required name, with the hub's requests
//   counted (none expected);
// - the store's load of a cached pack (download check, four loads, discovery, constants) against
//   the four model loads alone.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "RoundSpread.h"
#include "Sonavex/ModelNames/ModelNamesPocketTTS.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsModelStore.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsResourceDownloader.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsVoiceCloner.h"
#include "SonavexTestSupport/PocketTtsPackWriter.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

namespace fs = std::filesystem;
namespace ml = platform::ml;
using Clock = std::chrono::steady_clock;
using sonavex::PocketTtsLanguage;
using sonavex::PocketTtsModelPlacement;
using sonavex::PocketTtsPrecision;

// A Mimi encoder whose prediction is handing back an output made once: [1, 125, 1024] float16.
std::shared_ptr<ml::MLModel> freeEncoder(const fs::path& folder) {
    auto conditioning = ml::MLMultiArray::make({1, 125, 1024}, ml::MLMultiArrayDataType::float16);
    for (std::int64_t i = 0; i < conditioning->count(); ++i) {
        conditioning->setValue(i, static_cast<double>(i % 97) / 97.0);
    }
    return testsupport::parakeet::loadProgrammaticModel(
        folder, "bench-free-encoder",
        {ml::MLModelDescription::withFeatures(
             {ml::MLFeatureDescription::multiArray("audio", ml::MLMultiArrayDataType::float32,
                                                   {1, 1, 240000})},
             {ml::MLFeatureDescription::multiArray(
                 "conditioning", ml::MLMultiArrayDataType::float16, {1, 125, 1024})}),
         [conditioning](const ml::MLFeatureProvider&, ml::MLState*) {
             return ml::MLFeatureDictionary{
                 {"conditioning", ml::MLFeatureValue::fromMultiArray(conditioning)}};
         }});
}

void BM_CloneShareOfRecording(benchmark::State& state) {
    testsupport::TemporaryDirectory folder;
    const auto encoder = freeEncoder(folder.path());
    std::vector<float> recording(240000);
    for (std::size_t i = 0; i < recording.size(); ++i) {
        recording[i] = static_cast<float>(i % 480) / 480.0F - 0.5F;
    }
    sonavex::PocketTtsVoiceCloner::SpeakerProjection projection;
    projection.encoderRecoverPinv.assign(32768, 0.01F);
    projection.targetProj.assign(32768, 0.02F);

    // The first clone sets up what lives for the process (the logger).
    benchmark::DoNotOptimize(
        sonavex::PocketTtsVoiceCloner::cloneVoice(recording, *encoder, projection));
    std::vector<double> percentOfRecording;
    std::vector<double> allocations;
    for (auto _ : state) {
        const long before = bench::allocationCount.load();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(
            sonavex::PocketTtsVoiceCloner::cloneVoice(recording, *encoder, projection));
        percentOfRecording.push_back(bench::secondsSince(start) / 10.0 * 100.0);
        allocations.push_back(static_cast<double>(bench::allocationCount.load() - before));
    }
    bench::reportSpread(state, "percent_of_10s", percentOfRecording);
    bench::reportSpread(state, "allocations", allocations);
}
BENCHMARK(BM_CloneShareOfRecording)->Unit(benchmark::kMillisecond)->Iterations(25);

// A cached English pack below `base`, and a hub that would log any request.
struct WarmCache {
    testsupport::TemporaryDirectory served;
    testsupport::TemporaryDirectory base;
    testsupport::LoopbackHub hub{served.path()};

    WarmCache() {
        ::setenv("REGISTRY_URL", hub.baseURL().c_str(), 1);
        testsupport::pocket::writePack(base.path() / "Models/pocket-tts",
                                       PocketTtsLanguage::english, {.strayFiles = false});
    }
    fs::path languageRoot() const { return base.path() / "Models/pocket-tts/v2.1/english"; }
};

void BM_WarmEnsureModelsAgainstStats(benchmark::State& state) {
    WarmCache cache;
    const auto required = sonavex::ModelNames::PocketTTS::requiredModels(
        PocketTtsPrecision::fp16, PocketTtsModelPlacement::gpu);
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(sonavex::PocketTtsResourceDownloader::ensureModels(
            PocketTtsLanguage::english, cache.base.path(), PocketTtsPrecision::fp16,
            PocketTtsModelPlacement::gpu));
        const double ensuring = bench::secondsSince(start);
        start = Clock::now();
        bool all = true;
        for (const auto& name : required) {
            all = platform::files::fileExists(cache.languageRoot() / name) && all;
        }
        benchmark::DoNotOptimize(all);
        ratios.push_back(ensuring / bench::secondsSince(start));
    }
    bench::reportSpread(state, "ensure_over_stats", ratios);
    state.counters["hub_requests"] = static_cast<double>(cache.hub.requests().size());
}
BENCHMARK(BM_WarmEnsureModelsAgainstStats)->Unit(benchmark::kMicrosecond)->Iterations(50);

void BM_StoreLoadAgainstModelLoads(benchmark::State& state) {
    WarmCache cache;
    const std::vector<std::string> models = {"cond_prefill.mlmodelc", "flowlm_step.mlmodelc",
                                             "flow_decoder_fused.mlmodelc",
                                             "mimi_decoder.mlmodelc"};
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        sonavex::PocketTtsModelStore store(PocketTtsLanguage::english, cache.base.path(),
                                           PocketTtsPrecision::fp16, PocketTtsModelPlacement::gpu);
        store.loadIfNeeded();
        const double storeLoad = bench::secondsSince(start);
        start = Clock::now();
        for (const auto& model : models) {
            benchmark::DoNotOptimize(ml::MLModel::load(cache.languageRoot() / model));
        }
        ratios.push_back(storeLoad / bench::secondsSince(start));
    }
    bench::reportSpread(state, "store_over_loads", ratios);
    state.counters["hub_requests"] = static_cast<double>(cache.hub.requests().size());
}
BENCHMARK(BM_StoreLoadAgainstModelLoads)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
