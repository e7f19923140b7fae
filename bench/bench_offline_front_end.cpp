// The offline diarizer's front end over an hour of audio (1,800 windows of 10 s every 2 s)
// around models that cost nothing: segmentation feeding the embedding extractor through a
// stream, as both run in the pipeline. Reported: the time as a share of the hour (aim under
// 0.05%, 1.8 s) and its ratio to a floor from the same run, reading the audio once and copying
// every window into a model input once (aim within 10 times); the allocations per window, which
// must not grow with the length of the recording (a tenth of the hour beside the whole of it);
// and the peak memory the run adds above the audio (aim under 150 MB).
//
// The segmentation model scores every frame for one local speaker in turn, so each window
// gives three embeddings; the other models hand back arrays they keep.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "FreeOfflineDiarizerModels.h"
#include "PeakMemory.h"
#include "Sonavex/Shared/ANEMemoryOptimizer.h"

namespace {

using bench::offlineStep;
using bench::offlineWindow;
using platform::ml::MLMultiArrayDataType;
using Clock = std::chrono::steady_clock;

constexpr double hourSeconds = 3600;

// Reads every window of the recording once and copies it into a model input once.
double floorSeconds(const sonavex::AudioSampleSource& source) {
    const sonavex::ANEMemoryOptimizer memory;
    std::vector<float> buffer(offlineWindow);
    const auto input =
        memory.createAlignedArray({1, 1, offlineWindow}, MLMultiArrayDataType::float32);
    const auto start = Clock::now();
    for (std::int64_t first = 0; first < source.sampleCount(); first += offlineStep) {
        source.copySamples(buffer.data(), first,
                           std::min(offlineWindow, source.sampleCount() - first));
        memory.optimizedCopy(buffer, *input, 0, false);
        benchmark::DoNotOptimize(input->data<float>()[offlineWindow - 1]);
    }
    return bench::secondsSince(start);
}

void BM_OfflineFrontEnd(benchmark::State& state) {
    const auto seconds = static_cast<double>(state.range(0));
    const bench::FreeOfflineModels free;
    const auto& models = free.models;
    const sonavex::ArrayAudioSampleSource source(
        bench::noise(static_cast<std::int64_t>(seconds * 16000)));
    const auto windows =
        static_cast<double>((source.sampleCount() + offlineStep - 1) / offlineStep);
    const double memoryBefore = bench::peakResidentMegabytes();

    double frontEnd = 0;
    double floor = 0;
    long allocations = 0;
    std::size_t embeddings = 0;
    for (auto _ : state) {
        const long before = bench::allocationCount.load();
        const auto start = Clock::now();
        embeddings = bench::runOfflineFrontEnd(models, source);
        frontEnd += bench::secondsSince(start);
        allocations += bench::allocationCount.load() - before;
        floor += floorSeconds(source);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["share_of_audio_pct"] = frontEnd / runs / seconds * 100;
    state.counters["share_of_hour_pct"] = frontEnd / runs / hourSeconds * 100;
    state.counters["ratio_to_floor"] = frontEnd / floor;
    state.counters["allocations_per_window"] = static_cast<double>(allocations) / runs / windows;
    state.counters["peak_above_audio_MB"] = bench::peakResidentMegabytes() - memoryBefore;
    state.counters["embeddings"] = static_cast<double>(embeddings);
}
BENCHMARK(BM_OfflineFrontEnd)->Arg(3600)->Arg(360)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
