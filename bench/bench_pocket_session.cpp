// A Pocket streaming session's own costs around models that cost nothing, each against its peer
// from the same run:
// - a session speaking 100 queued pieces of five words (each one chunk decoding its estimate,
//   as the models never signal end of speech): the time between consecutive frames of a chunk
//   as a share of the frame's 80 ms (aim: under 0.1%), and the allocations between them, the
//   same in the last piece as in the first (the count is process-wide, so a log line delivered
//   meanwhile on another thread adds to it);
// - the copy of the voice's conditioned cache that starts every chunk, on the 6- and 24-layer
//   packs, as a share of the audio a full chunk speaks, about 14 s (50 English tokens are some
//   38 words, at 160 words a minute) (aim: under 1%): into the arrays the session keeps from
//   chunk to chunk, as it does, beside a fresh clone of the cache every chunk, its peer, which
//   pays for touching fresh pages each time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "FreePocketPack.h"
#include "RoundSpread.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/KVCacheState.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSessionFactory.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSynthesisContext.h"

namespace {

namespace pocket = sonavex::PocketTtsSynthesizer;
using bench::pocket::Clock;
using bench::pocket::FreePack;
using sonavex::PocketTtsLanguage;

constexpr double frameSeconds = 0.08;
constexpr double chunkAudioSeconds = 14.0;
constexpr int pieceCount = 100;

struct SessionFrameSeen {
    std::int64_t frameIndex = 0;
    std::int64_t utteranceIndex = 0;
};

void BM_SessionFrameShareOf80ms(benchmark::State& state) {
    FreePack pack;
    std::vector<double> percent;
    std::vector<double> firstPieceAllocations, lastPieceAllocations;
    for (auto _ : state) {
        pack.marks->times.clear();
        pack.marks->allocations.clear();
        std::vector<SessionFrameSeen> seen;
        seen.reserve(20000);
        {
            const pocket::Context::ScopedModelStore binding(*pack.store);
            const auto session = pocket::makeSession(pack.store->voiceData("alba"), 0.7F, 1,
                                                     PocketTtsLanguage::english);
            for (int piece = 0; piece < pieceCount; ++piece) {
                session->enqueue("A a a a a.");
            }
            session->finish();
            auto frames = session->frames();
            while (auto frame = frames.next()) {
                seen.push_back({frame->frameIndex, frame->utteranceIndex.value_or(-1)});
            }
        }
        const bench::pocket::FrameMarks& marks = *pack.marks;
        for (std::size_t k = 1; k < seen.size() && k < marks.times.size(); ++k) {
            // The first frame of a chunk follows the cache copy and the text prefill.
            if (seen[k].frameIndex == 0) {
                continue;
            }
            percent.push_back(
                std::chrono::duration<double>(marks.times[k] - marks.times[k - 1]).count() /
                frameSeconds * 100.0);
            const auto made = static_cast<double>(marks.allocations[k] - marks.allocations[k - 1]);
            if (seen[k].utteranceIndex == 0) {
                firstPieceAllocations.push_back(made);
            } else if (seen[k].utteranceIndex == pieceCount - 1) {
                lastPieceAllocations.push_back(made);
            }
        }
        state.counters["frames"] = static_cast<double>(seen.size());
    }
    bench::reportSpread(state, "percent_of_80ms", percent);
    bench::reportSpread(state, "first_piece_allocations", firstPieceAllocations);
    bench::reportSpread(state, "last_piece_allocations", lastPieceAllocations);
}
BENCHMARK(BM_SessionFrameShareOf80ms)->Unit(benchmark::kMillisecond)->Iterations(1);

double percentOfChunkAudio(Clock::time_point start) {
    return bench::secondsSince(start) / chunkAudioSeconds * 100.0;
}

void BM_VoiceCacheCopyShareOfChunkAudio(benchmark::State& state) {
    const pocket::KVCacheState voice = pocket::emptyKVCacheState(state.range(0), false);
    pocket::KVCacheState chunkCache;
    std::vector<double> reused, fresh;
    for (auto _ : state) {
        const auto copyStart = Clock::now();
        pocket::copyKVCacheState(voice, chunkCache);
        benchmark::DoNotOptimize(chunkCache);
        reused.push_back(percentOfChunkAudio(copyStart));

        const auto cloneStart = Clock::now();
        auto clone = pocket::cloneKVCacheState(voice);
        benchmark::DoNotOptimize(clone);
        fresh.push_back(percentOfChunkAudio(cloneStart));
    }
    bench::reportSpread(state, "reused_copy_percent_of_chunk_audio", reused);
    bench::reportSpread(state, "fresh_clone_percent_of_chunk_audio", fresh);
}
BENCHMARK(BM_VoiceCacheCopyShareOfChunkAudio)
    ->Arg(6)
    ->Arg(24)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
