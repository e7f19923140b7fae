// A four-slot diarization timeline in steady streaming: every chunk brings 8 finalized and 60
// tentative frames, and at most 10,000 finalized frames are kept. One stream of 100,000 chunks
// is timed over the 100 chunks from the 100th and over the 100 chunks up to the 100,000th, with
// the allocations of each window counted: both should be the same per chunk. The slots take
// turns speaking in runs of 40 frames, so segments open, close and are finalized throughout.
// The stream runs twice and the second run is reported, past the process's first touches.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "CountedAllocations.h"
#include "Sonavex/Diarizer/DiarizerTimeline.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t slots = 4;
constexpr std::int64_t finalizedPerChunk = 8;
constexpr std::int64_t tentativePerChunk = 60;
constexpr std::int64_t chunks = 100'000;
constexpr std::int64_t window = 100;

// The probabilities of `count` frames from absolute frame `first`: slot (frame ÷ 40) mod 4 speaks.
void fillFrames(std::vector<float>& values, std::int64_t first, std::int64_t count) {
    values.resize(static_cast<std::size_t>(count * slots));
    for (std::int64_t frame = 0; frame < count; ++frame) {
        const std::int64_t speaking = ((first + frame) / 40) % slots;
        for (std::int64_t slot = 0; slot < slots; ++slot) {
            values[static_cast<std::size_t>(frame * slots + slot)] =
                slot == speaking ? 0.85f : 0.05f;
        }
    }
}

struct Window {
    double seconds = 0;
    long allocations = 0;
};

void BM_TimelineSteadyStreaming(benchmark::State& state) {
    Window early;
    Window late;
    std::int64_t segments = 0;
    for (auto _ : state) {
        auto config = sonavex::DiarizerTimelineConfig::sortformerDefault();
        config.maxStoredFrames = 10'000;
        sonavex::DiarizerTimeline timeline(config);
        std::vector<float> finalized;
        std::vector<float> tentative;
        early = {};
        late = {};
        for (std::int64_t chunk = 1; chunk <= chunks; ++chunk) {
            const std::int64_t first = (chunk - 1) * finalizedPerChunk;
            fillFrames(finalized, first, finalizedPerChunk);
            fillFrames(tentative, first + finalizedPerChunk, tentativePerChunk);
            Window* measured = chunk >= 100 && chunk < 100 + window         ? &early
                               : chunk > chunks - window && chunk <= chunks ? &late
                                                                            : nullptr;
            const long allocationsBefore = bench::allocationCount.load();
            const auto start = Clock::now();
            const auto update = timeline.addPredictions(finalized, tentative);
            const auto end = Clock::now();
            benchmark::DoNotOptimize(update.tentativeSegments.data());
            if (measured != nullptr) {
                measured->seconds += std::chrono::duration<double>(end - start).count();
                measured->allocations += bench::allocationCount.load() - allocationsBefore;
            }
        }
        segments = 0;
        for (const auto& [slot, speaker] : timeline.speakers()) {
            segments += speaker->finalizedSegmentCount();
        }
    }
    state.counters["us_per_chunk_at_100"] = early.seconds / window * 1e6;
    state.counters["us_per_chunk_at_100000"] = late.seconds / window * 1e6;
    state.counters["late_x_early"] = late.seconds / early.seconds;
    state.counters["allocs_per_chunk_at_100"] = static_cast<double>(early.allocations) / window;
    state.counters["allocs_per_chunk_at_100000"] = static_cast<double>(late.allocations) / window;
    state.counters["finalized_segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_TimelineSteadyStreaming)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
