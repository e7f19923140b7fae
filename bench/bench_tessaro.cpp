// Tessaro's own work around models that cost nothing.
//
// One chunk of the largest bucket (512 ids of 4 frames each: 2,048 frames, 21.8 s of audio) for
// the micro variant (C = 192) through an encoder and a synthesizer that answer with ready-made
// arrays: the synthesizer's time (the inputs, frame counts, 393,216 noise values drawn into the
// latent, the output read, cut, faded and clamped) as a share of the chunk's audio, aim under
// 1 %; and the allocations of every chunk, aim the same at the hundredth as at the second.
// (The manager's peak memory is measured with the other synthesizers' in
// bench_synthesis_peak_memory.)

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "FreeTessaroModels.h"
#include "RoundSpread.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "Sonavex/TTS/Tessaro/Assets/TessaroModelStore.h"
#include "Sonavex/TTS/Tessaro/Pipeline/TessaroSynthesizer.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::tessaro::tokens;
using bench::tessaro::writeFreeTessaroModels;

constexpr std::int64_t frames = 2048;
constexpr double audioSeconds = static_cast<double>(frames * 256) / 24000.0;

void BM_TessaroChunkOf2048Frames(benchmark::State& state) {
    testsupport::TemporaryDirectory root;
    writeFreeTessaroModels(root.path());
    auto store = std::make_shared<sonavex::TessaroModelStore>(
        sonavex::TessaroVariant::micro, root.path(), platform::ml::MLComputeUnits::cpuOnly);
    store->loadIfNeeded();
    const sonavex::TessaroSynthesizer synthesizer(store, sonavex::TessaroVariant::micro);
    const std::vector<std::int32_t> ids(tokens, 5);

    std::vector<double> ownPercents;
    long secondAllocations = 0;
    long hundredthAllocations = 0;
    for (auto _ : state) {
        for (int chunk = 1; chunk <= 100; ++chunk) {
            const long allocationsBefore = bench::allocationCount.load();
            const auto start = Clock::now();
            const auto audio = synthesizer.synthesize(ids, 0.667f, 1.0f, chunk);
            const double seconds = bench::secondsSince(start);
            const long allocations = bench::allocationCount.load() - allocationsBefore;
            benchmark::DoNotOptimize(audio.data());
            if (audio.size() != static_cast<std::size_t>(frames * 256)) {
                state.SkipWithError("the chunk is not 2048 frames long");
                return;
            }
            // The first chunk loads the bucket model.
            if (chunk > 1) {
                ownPercents.push_back(seconds / audioSeconds * 100.0);
            }
            if (chunk == 2) {
                secondAllocations = allocations;
            }
            hundredthAllocations = allocations;
        }
    }
    bench::reportSpread(state, "own_percent_of_audio", ownPercents);
    state.counters["allocations_second"] = static_cast<double>(secondAllocations);
    state.counters["allocations_hundredth_x_second"] =
        static_cast<double>(hundredthAllocations) / static_cast<double>(secondAllocations);
}
BENCHMARK(BM_TessaroChunkOf2048Frames)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
