// The Kokoro manager's text requests around stage models that cost nothing, loaded by the store
// from a repository folder on disk. The Japanese variant passes text that already is Kokoro IPA
// through, so the text is the phoneme string and no front end runs.
//
// - Own time per chunk: the request less its model calls, as a share of the audio, with the
//   models answering about 2,000 samples per phoneme, and what it adds beyond the seven-stage
//   chain's own work (its peer, run over the same chunks); aim under 0.1 %.
// - Peak memory of a 10,000-scalar text against its joined audio, and beyond the peak of one
//   chunk's request (its peer); aim under 2 times.
// - Allocations per chunk with a tail answering four samples: 1,000 chunks against 10; aim 1
//   (flat).
// - Chunking a 1 MB phoneme string against 100 KB, per byte; aim 1 (linear).
// - initialize of a loaded manager with its voice cached; aim under 1 ms (no request: the hub
//   address leads nowhere).

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "FreeKokoroRepository.h"
#include "PeakMemory.h"
#include "RoundSpread.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/ModelNames/ModelNamesKokoro.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudStageTypes.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudSynthesizer.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudManager.h"
#include "Sonavex/TTS/Shared/PhonemeChunker.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using bench::kokoro::FreeRepository;
using bench::kokoro::japaneseManager;
using bench::kokoro::phonemeText;

// Requests of 20 chunks (about 40 s of audio each): the request less its model calls (routing,
// chunking, encoding, the chain's own conversions and the join), as a share of the audio; and
// its peer, the chain alone over the same chunks, so that what the manager adds shows apart.
void BM_OwnTimePerChunk(benchmark::State& state) {
    ::setenv("REGISTRY_URL", "http://127.0.0.1:9", 1);
    FreeRepository repository(std::nullopt);
    auto manager = japaneseManager(repository);
    const std::string text = phonemeText(20 * 500);
    manager.synthesizeDetailed(text, std::nullopt, 1.0F);
    const auto vocabulary = manager.store()->vocabulary();
    std::vector<std::vector<std::int32_t>> chunkIds;
    for (const std::string& chunk : sonavex::PhonemeChunker::chunk(
             text, 510, sonavex::PhonemeChunker::defaultBoundaryPunctuation(), true)) {
        chunkIds.push_back(vocabulary.encode(chunk));
    }
    const std::vector<float> style(128, 0.0F);
    std::vector<double> ownPercents;
    std::vector<double> beyondChainPercents;
    for (auto _ : state) {
        for (int request = 0; request < 5; ++request) {
            sonavex::RovizeRudSynthesisResult result;
            const double seconds = bench::secondsOf(
                [&] { result = manager.synthesizeDetailed(text, std::nullopt, 1.0F); });
            const double audioSeconds = result.durationSeconds();
            const double ownSeconds = seconds - result.timings.totalMs() / 1000.0;
            double chainOwnSeconds = 0;
            for (const auto& ids : chunkIds) {
                sonavex::RovizeRudSynthesisResult chunk;
                const double chunkSeconds = bench::secondsOf([&] {
                    chunk = sonavex::RovizeRudSynthesizer::synthesize(ids, style, style, 1.0F,
                                                                      *manager.store());
                });
                chainOwnSeconds += chunkSeconds - chunk.timings.totalMs() / 1000.0;
            }
            ownPercents.push_back(ownSeconds / audioSeconds * 100.0);
            beyondChainPercents.push_back((ownSeconds - chainOwnSeconds) / audioSeconds * 100.0);
        }
    }
    bench::reportSpread(state, "own_percent_of_audio", ownPercents);
    bench::reportSpread(state, "beyond_chain_percent_of_audio", beyondChainPercents);
}
BENCHMARK(BM_OwnTimePerChunk)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peak resident memory a 10,000-scalar request adds, over the joined audio it returns; and
// the same less its peer, the peak of one chunk's request (the chain's working memory, which a
// long request needs once), so that what the join holds shows apart.
void BM_PeakMemoryOfALongText(benchmark::State& state) {
    ::setenv("REGISTRY_URL", "http://127.0.0.1:9", 1);
    FreeRepository repository(std::nullopt);
    auto manager = japaneseManager(repository);
    const std::string text = phonemeText(10'000);
    const std::string oneChunk = phonemeText(500);
    // The models' answers for every chunk size, the peer's too, are made before the measured
    // runs.
    manager.synthesizeDetailed(text, std::nullopt, 1.0F);
    manager.synthesizeDetailed(oneChunk, std::nullopt, 1.0F);
    const auto peakMegabytesOf = [&](const std::string& request) {
        // What earlier runs freed goes back to the system, so the run's own peak shows.
        ::malloc_trim(0);
        bench::resetPeakResidentMemory();
        const double before = bench::peakResidentMegabytes();
        benchmark::DoNotOptimize(manager.synthesizeDetailed(request, std::nullopt, 1.0F));
        return bench::peakResidentMegabytes() - before;
    };
    const double audioMegabytes =
        static_cast<double>(manager.synthesizeDetailed(text, std::nullopt, 1.0F).samples.size() *
                            sizeof(float)) /
        (1024 * 1024);
    std::vector<double> ratios;
    std::vector<double> beyondChunkRatios;
    for (auto _ : state) {
        for (int request = 0; request < 3; ++request) {
            const double chunkPeak = peakMegabytesOf(oneChunk);
            const double peak = peakMegabytesOf(text);
            ratios.push_back(peak / audioMegabytes);
            beyondChunkRatios.push_back((peak - chunkPeak) / audioMegabytes);
        }
    }
    bench::reportSpread(state, "peak_x_audio", ratios);
    bench::reportSpread(state, "peak_beyond_one_chunk_x_audio", beyondChunkRatios);
}
BENCHMARK(BM_PeakMemoryOfALongText)->Unit(benchmark::kMillisecond)->Iterations(1);

// Allocations per chunk of a 1,000-chunk request over those of a 10-chunk one, with a tail of
// four samples.
void BM_AllocationsPerChunk(benchmark::State& state) {
    ::setenv("REGISTRY_URL", "http://127.0.0.1:9", 1);
    FreeRepository repository(std::int64_t{4});
    auto manager = japaneseManager(repository);
    const std::string shortText = phonemeText(10 * 500);
    const std::string longText = phonemeText(1000 * 500);
    const auto chunksOf = [](const std::string& text) {
        return static_cast<double>(
            sonavex::PhonemeChunker::chunk(
                text, 510, sonavex::PhonemeChunker::defaultBoundaryPunctuation(), true)
                .size());
    };
    const auto allocationsPerChunk = [&](const std::string& text) {
        const long before = bench::allocationCount.load();
        benchmark::DoNotOptimize(manager.synthesizeDetailed(text, std::nullopt, 1.0F));
        return static_cast<double>(bench::allocationCount.load() - before) / chunksOf(text);
    };
    allocationsPerChunk(shortText);
    std::vector<double> ratios;
    double perChunk = 0;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            perChunk = allocationsPerChunk(shortText);
            ratios.push_back(allocationsPerChunk(longText) / perChunk);
        }
    }
    state.counters["allocations_per_chunk_of_10"] = perChunk;
    bench::reportSpread(state, "per_chunk_1000_x_10", ratios);
}
BENCHMARK(BM_AllocationsPerChunk)->Unit(benchmark::kMillisecond)->Iterations(1);

// Chunking time per byte of 1 MB over that of 100 KB.
void BM_ChunkingAMegabyte(benchmark::State& state) {
    const std::string small = phonemeText(100'000);
    const std::string large = phonemeText(1'000'000);
    const auto chunkSeconds = [](const std::string& text) {
        return bench::secondsOf([&] {
            benchmark::DoNotOptimize(sonavex::PhonemeChunker::chunk(
                text, 510, sonavex::PhonemeChunker::defaultBoundaryPunctuation(), true));
        });
    };
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int round = 0; round < 9; ++round) {
            const double smallSeconds = chunkSeconds(small);
            const double largeSeconds = chunkSeconds(large);
            ratios.push_back(largeSeconds / smallSeconds / 10.0);
        }
    }
    bench::reportSpread(state, "per_byte_1mb_x_100kb", ratios);
}
BENCHMARK(BM_ChunkingAMegabyte)->Unit(benchmark::kMillisecond)->Iterations(1);

// initialize of a manager whose store is loaded and whose voice is cached.
void BM_InitializeWhenLoaded(benchmark::State& state) {
    ::setenv("REGISTRY_URL", "http://127.0.0.1:9", 1);
    FreeRepository repository(std::int64_t{4});
    auto manager = japaneseManager(repository);
    const std::set<std::string> voices{"jf_alpha"};
    manager.initialize(voices);
    std::vector<double> milliseconds;
    for (auto _ : state) {
        for (int round = 0; round < 99; ++round) {
            milliseconds.push_back(bench::secondsOf([&] { manager.initialize(voices); }) * 1000.0);
        }
    }
    bench::reportSpread(state, "initialize_ms", milliseconds);
}
BENCHMARK(BM_InitializeWhenLoaded)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
