// Echo and noise suppression around a model that costs nothing: one live call of 16 ms
// (256 samples) through a stream, as a share of the 16 ms it covers (aim under 0.2%), with the
// allocations each call makes and how many distinct input arrays the model was handed over
// all calls (2 means the microphone and reference inputs were made once); and a whole hour
// processed at 256 ms per call, as a share of the hour.
//
// The model answers at once with arrays it keeps, so what is measured is the stream's own
// work and the model runtime's call path. Allocations are counted by replacing the global
// operator new in this program.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Sonavex/Enhancement/DoveTone/DovetoneManager.h"
#include "Sonavex/Enhancement/DoveTone/DovetoneStream.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

#include "CountedAllocations.h"
#include "DistinctStorages.h"
#include "ElapsedTime.h"

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Clock = std::chrono::steady_clock;

struct FreeModel {
    explicit FreeModel(std::int64_t samplesPerCall) {
        const auto floats = [](const char* name, platform::ml::MLShape shape) {
            return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::float32,
                                                    std::move(shape));
        };
        auto enhanced = MLMultiArray::make({1, 1, samplesPerCall}, MLMultiArrayDataType::float32);
        auto state = MLMultiArray::make({1, 256}, MLMultiArrayDataType::float32);
        auto inputs = seen;
        model = testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "free-dovetone-" + std::to_string(samplesPerCall),
            {MLModelDescription::withFeatures(
                 {floats("mic", {1, 1, samplesPerCall}), floats("ref", {1, 1, samplesPerCall}),
                  floats("in_state", {1, 256})},
                 {floats("enhanced", {1, 1, samplesPerCall}), floats("out_state", {1, 256})}),
             [=](const MLFeatureProvider& input, platform::ml::MLState*) {
                 inputs->note(input.featureValue("mic")->multiArrayValue()->dataPointer());
                 inputs->note(input.featureValue("ref")->multiArrayValue()->dataPointer());
                 return MLFeatureDictionary{{"enhanced", MLFeatureValue::fromMultiArray(enhanced)},
                                            {"out_state", MLFeatureValue::fromMultiArray(state)}};
             }});
    }

    testsupport::TemporaryDirectory folder;
    std::shared_ptr<bench::DistinctStorages> seen = std::make_shared<bench::DistinctStorages>();
    std::shared_ptr<platform::ml::MLModel> model;
};

void BM_EnhanceOneLiveCall(benchmark::State& state) {
    FreeModel free(256);
    sonavex::DovetoneStream stream(free.model, 256);
    const std::vector<float> mic(256, 0.01f);
    stream.enhance(mic, mic);
    stream.enhance(mic, mic);
    const long before = bench::allocationCount.load();
    const auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(stream.enhance(mic, mic));
    }
    const double seconds = bench::secondsSince(start);
    const auto calls = static_cast<double>(state.iterations());
    state.counters["share_of_16ms_pct"] = seconds / calls / 0.016 * 100.0;
    state.counters["allocations_per_call"] =
        static_cast<double>(bench::allocationCount.load() - before) / calls;
    state.counters["input_arrays_made"] = static_cast<double>(free.seen->count);
}
BENCHMARK(BM_EnhanceOneLiveCall);

void BM_ProcessAnHour(benchmark::State& state) {
    FreeModel free(4096);
    sonavex::DovetoneManager manager(sonavex::DovetoneConfig{}, free.model);
    const std::vector<float> hour(std::size_t{3600} * 16000, 0.01f);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(manager.process(hour));
        seconds = bench::secondsSince(start);
    }
    state.counters["share_of_hour_pct"] = seconds / 3600.0 * 100.0;
}
BENCHMARK(BM_ProcessAnHour)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
