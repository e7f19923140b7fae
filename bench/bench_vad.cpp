// The voice-activity detector around a model that costs nothing, so that what is measured is
// the detector's own work and the model runtime's call path:
// - one chunk: its time as a share of the 256 ms it covers (aim under 0.01%, about 25 µs),
//   its allocations, and how many distinct input arrays the model was handed over all the
//   chunks (3 means the pooled inputs were made once and reused);
// - segmenting an hour of results (14,063 chunks of speech broken by pauses), aim under 1 ms,
//   with its allocations beside those of the same segments and pauses among twice the chunks
//   (a ratio near 1: allocations grow with segments and pauses, not chunks);
// - segmenting an hour of samples: time as a share of the hour (aim under 0.01%) and the
//   process's peak resident memory above the hour of audio (aim under 1 MB);
// - a live stream: allocations per chunk at the tenth chunk and at the millionth.
//
// Allocations are counted by replacing the global operator new in this program.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Sonavex/Shared/SystemInfo.h"
#include "Sonavex/VAD/VadManager.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

#include "CountedAllocations.h"
#include "DistinctStorages.h"
#include "ElapsedTime.h"
#include "PeakMemory.h"

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t hourSamples = std::int64_t{3600} * 16000;
constexpr std::size_t hourChunks = (hourSamples + 4095) / 4096;

// Speech of 24 chunks (about 6 s) with a one-chunk pause in its middle, then silence to the
// end of a cycle of 30 chunks; `stretch` makes the cycles, and so the silences, that many times
// longer, with the same speech and pauses.
float patternProbability(std::size_t chunk, std::size_t stretch) {
    const std::size_t inCycle = chunk % (30 * stretch);
    if (inCycle >= 25) {
        return 0.05f;
    }
    return inCycle == 12 ? 0.2f : 0.95f;
}

// Answers at once from arrays it keeps, with the pattern's probability by call.
struct FreeVadModel {
    FreeVadModel() {
        const auto array = [](const char* name, std::int64_t length) {
            return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::float32,
                                                    {1, length});
        };
        auto probability = MLMultiArray::make({1, 1}, MLMultiArrayDataType::float32);
        auto hidden = MLMultiArray::make({1, 128}, MLMultiArrayDataType::float32);
        auto cell = MLMultiArray::make({1, 128}, MLMultiArrayDataType::float32);
        auto inputs = this->inputs;
        auto calls = this->calls;
        model = testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "free-vad",
            {MLModelDescription::withFeatures(
                 {array("audio_input", 4160), array("hidden_state", 128), array("cell_state", 128)},
                 {array("vad_output", 1), array("new_hidden_state", 128),
                  array("new_cell_state", 128)}),
             [=](const MLFeatureProvider& input, platform::ml::MLState*) {
                 for (const char* name : {"audio_input", "hidden_state", "cell_state"}) {
                     inputs->note(input.featureValue(name)->multiArrayValue()->dataPointer());
                 }
                 probability->data<float>()[0] = patternProbability((*calls)++, 1);
                 return MLFeatureDictionary{
                     {"vad_output", MLFeatureValue::fromMultiArray(probability)},
                     {"new_hidden_state", MLFeatureValue::fromMultiArray(hidden)},
                     {"new_cell_state", MLFeatureValue::fromMultiArray(cell)}};
             }});
    }

    testsupport::TemporaryDirectory folder;
    std::shared_ptr<bench::DistinctStorages> inputs = std::make_shared<bench::DistinctStorages>();
    std::shared_ptr<std::size_t> calls = std::make_shared<std::size_t>(0);
    std::shared_ptr<platform::ml::MLModel> model;
};

// First, while the process has made nothing else of size.
void BM_SegmentAnHourOfSamples(benchmark::State& state) {
    const std::vector<float> hour(static_cast<std::size_t>(hourSamples), 0.01f);
    FreeVadModel free;
    sonavex::VadManager manager({}, free.model);
    const double residentWithAudio =
        bench::megabytes(sonavex::SystemInfo::currentResidentMemoryBytes());
    double seconds = 0;
    std::size_t segments = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        segments = manager.segmentSpeech(hour).size();
        seconds = bench::secondsSince(start);
    }
    state.counters["share_of_hour_pct"] = seconds / 3600.0 * 100.0;
    state.counters["peak_above_audio_mb"] =
        bench::megabytes(sonavex::SystemInfo::peakResidentMemoryBytes()) - residentWithAudio;
    state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_SegmentAnHourOfSamples)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ProcessChunk(benchmark::State& state) {
    FreeVadModel free;
    sonavex::VadManager manager({}, free.model);
    const std::vector<float> chunk(4096, 0.01f);
    auto carried = manager.processChunk(chunk).outputState;
    const long allocationsBefore = bench::allocationCount.load();
    const auto start = Clock::now();
    for (auto _ : state) {
        auto result = manager.processChunk(chunk, carried);
        carried = std::move(result.outputState);
    }
    const double seconds = bench::secondsSince(start);
    const auto chunks = static_cast<double>(state.iterations());
    state.counters["share_of_256ms_pct"] = seconds / chunks / 0.256 * 100.0;
    state.counters["allocations_per_chunk"] =
        static_cast<double>(bench::allocationCount.load() - allocationsBefore) / chunks;
    state.counters["input_arrays_made"] = static_cast<double>(free.inputs->count);
}
BENCHMARK(BM_ProcessChunk);

struct HourOfResults {
    explicit HourOfResults(std::size_t stretch) {
        results.resize(hourChunks * stretch);
        for (std::size_t i = 0; i < results.size(); ++i) {
            results[i].probability = patternProbability(i, stretch);
        }
    }
    std::vector<sonavex::VadResult> results;
};

void BM_SegmentAnHourOfResults(benchmark::State& state) {
    const HourOfResults hour(1);
    const HourOfResults stretched(2);
    sonavex::VadManager manager({}, std::shared_ptr<platform::ml::MLModel>{});
    const auto total = static_cast<std::int64_t>(hour.results.size()) * 4096;
    std::size_t segments = 0;
    long allocations = 0;
    for (auto _ : state) {
        const long before = bench::allocationCount.load();
        segments = manager.segmentSpeech(hour.results, total).size();
        allocations = bench::allocationCount.load() - before;
    }
    const long before = bench::allocationCount.load();
    const auto stretchedSegments = manager.segmentSpeech(stretched.results, total * 2).size();
    const long stretchedAllocations = bench::allocationCount.load() - before;
    state.counters["segments"] = static_cast<double>(segments);
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["stretched_segments"] = static_cast<double>(stretchedSegments);
    state.counters["allocations_x_per_twice_the_chunks"] =
        static_cast<double>(stretchedAllocations) / static_cast<double>(allocations);
}
BENCHMARK(BM_SegmentAnHourOfResults)->Unit(benchmark::kMicrosecond);

void BM_StreamAMillionChunks(benchmark::State& state) {
    FreeVadModel free;
    sonavex::VadManager manager({}, free.model);
    const std::vector<float> chunk(4096, 0.01f);
    const sonavex::VadSegmentationConfig config;
    long atTenth = 0;
    long atMillionth = 0;
    std::size_t events = 0;
    for (auto _ : state) {
        auto stream = manager.makeStreamState();
        for (int i = 1; i <= 1'000'000; ++i) {
            const long before = bench::allocationCount.load();
            auto result = manager.processStreamingChunk(chunk, stream, config, true, 3);
            stream = std::move(result.state);
            const long made = bench::allocationCount.load() - before;
            events += result.event ? 1 : 0;
            if (i == 10) {
                atTenth = made;
            } else if (i == 1'000'000) {
                atMillionth = made;
            }
        }
    }
    state.counters["allocations_at_10th"] = static_cast<double>(atTenth);
    state.counters["allocations_at_1000000th"] = static_cast<double>(atMillionth);
    state.counters["millionth_x_tenth"] =
        static_cast<double>(atMillionth) / static_cast<double>(atTenth);
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_StreamAMillionChunks)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
