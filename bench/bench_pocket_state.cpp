// The Pocket stateful engine's snapshots of a 24-layer pack (48 caches of 1 MiB of float16, 48 MiB)
// against their peer from the same round, one plain copy of the same bytes between buffers that
// already exist (aim: within 2 times):
// - reset(with:), writing a voice's snapshot into the model state before every chunk;
// - captureSnapshot, reading the state out into new buffers once per session.
// Freed memory is kept by the allocator instead of handed back to the system, as in a process
// that speaks for a while, so the capture's new buffers are not fresh pages every round (a page
// fault per 4 KiB would measure the system, not the copy).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ElapsedTime.h"
#include "Platform/DSP/Float16.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStateEngine.h"
#include "TestSupport/ScriptedPocketTtsModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

namespace ml = platform::ml;
using Clock = std::chrono::steady_clock;
using platform::dsp::HalfBits;
using sonavex::PocketTtsStateEngine;

constexpr std::int64_t benchLayers = 24;
constexpr std::size_t benchCacheValues = 524288;

std::shared_ptr<ml::MLModel> stateFunction(const std::filesystem::path& folder,
                                           const char* function) {
    ml::MLModelConfiguration configuration;
    configuration.functionName = function;
    return ml::MLModel::load(folder, configuration);
}

// An engine over the 24-layer stand-in's state; only its caches are used.
struct BenchEngine {
    testsupport::TemporaryDirectory folder;
    std::unique_ptr<PocketTtsStateEngine> engine;

    BenchEngine() {
        ml::registerProgrammaticModel("bench-pocket-state",
                                      testsupport::pocket::statePrefill(benchLayers), "prefill");
        ml::registerProgrammaticModel("bench-pocket-state",
                                      testsupport::pocket::stateGenerate(benchLayers), "generate");
        const auto modelFolder = folder.path() / "pocket_state.mlmodelc";
        ml::writeProgrammaticModelFolder(modelFolder, "bench-pocket-state");
        engine = std::make_unique<PocketTtsStateEngine>(
            sonavex::PocketTtsStateModels{stateFunction(modelFolder, "prefill"),
                                          stateFunction(modelFolder, "generate")},
            benchLayers);
    }
};

// A voice's snapshot: every value a different half-precision number.
PocketTtsStateEngine::Fp16Snapshot benchSnapshot() {
    PocketTtsStateEngine::Fp16Snapshot snapshot;
    for (std::int64_t layer = 0; layer < benchLayers; ++layer) {
        std::vector<HalfBits> keys(benchCacheValues);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            keys[i] = static_cast<HalfBits>((i + static_cast<std::size_t>(layer)) & 0x3BFF);
        }
        snapshot.vBuffers.push_back(keys);
        snapshot.kBuffers.push_back(std::move(keys));
    }
    snapshot.position = 125.0F;
    return snapshot;
}

// The peer: the snapshot's bytes copied once into buffers of the same sizes that already exist.
struct PeerCopy {
    std::vector<std::vector<HalfBits>> destinations;

    PeerCopy() : destinations(2 * benchLayers, std::vector<HalfBits>(benchCacheValues, 1)) {}

    double seconds(const PocketTtsStateEngine::Fp16Snapshot& snapshot) {
        const auto start = Clock::now();
        for (std::size_t layer = 0; layer < snapshot.kBuffers.size(); ++layer) {
            std::memcpy(destinations[2 * layer].data(), snapshot.kBuffers[layer].data(),
                        benchCacheValues * sizeof(HalfBits));
            std::memcpy(destinations[2 * layer + 1].data(), snapshot.vBuffers[layer].data(),
                        benchCacheValues * sizeof(HalfBits));
        }
        benchmark::ClobberMemory();
        return bench::secondsSince(start);
    }
};

void keepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
}

void BM_ResetWithSnapshotAgainstOneCopy(benchmark::State& state) {
    keepFreedMemory();
    BenchEngine bench;
    const auto snapshot = benchSnapshot();
    PeerCopy peer;
    bench.engine->reset(snapshot);
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto start = Clock::now();
        bench.engine->reset(snapshot);
        const double reset = bench::secondsSince(start);
        ratios.push_back(reset / peer.seconds(snapshot));
    }
    bench::reportSpread(state, "ratio_to_one_copy", ratios);
}
BENCHMARK(BM_ResetWithSnapshotAgainstOneCopy)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_CaptureSnapshotAgainstOneCopy(benchmark::State& state) {
    keepFreedMemory();
    BenchEngine bench;
    const auto snapshot = benchSnapshot();
    PeerCopy peer;
    bench.engine->reset(snapshot);
    // Once, so that the allocator holds the pages the captures reuse.
    benchmark::DoNotOptimize(bench.engine->captureSnapshot());
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto captured = bench.engine->captureSnapshot();
        const double capture = bench::secondsSince(start);
        benchmark::DoNotOptimize(captured.kBuffers.data());
        ratios.push_back(capture / peer.seconds(snapshot));
        if (captured != snapshot) {
            state.SkipWithError("the capture differs from the snapshot written");
            break;
        }
    }
    bench::reportSpread(state, "ratio_to_one_copy", ratios);
}
BENCHMARK(BM_CaptureSnapshotAgainstOneCopy)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
