// The shared chunk loop's own work, around a step that costs only its audio.
//
// A plan of 200 chunks of 5 s at 24 kHz (1000 s of audio), each chunk's samples made afresh by
// the step, joined end to end: by the shared loop (cancellation check, step, join into one
// recording sized from the plan, progress) and by the loop the chunking synthesizers ran before
// it (a cancellation check, the step, the chunk appended to a growing vector), in the same
// round. The steps alone are timed too, so that each loop's own time is its time less theirs.
// Aims: the whole call within 5 % of the old loop's, and the loop's own time under 0.1 % of the
// audio it joins.

#include "ElapsedTime.h"
#include "RoundSpread.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Sonavex/TTS/Shared/ChunkedSynthesis.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t chunkSamples = 5 * 24'000;
constexpr std::size_t chunkCount = 200;
constexpr double audioSeconds = static_cast<double>(chunkSamples * chunkCount) / 24'000.0;

// A chunk's audio as a model would hand it over: fresh samples of its own.
std::vector<float> chunkSpeech(std::size_t chunk) {
    return std::vector<float>(chunkSamples, 0.25f + static_cast<float>(chunk % 7) / 100.0f);
}

std::vector<float> sharedLoop(const sonavex::ChunkPlan<std::size_t>& plan) {
    std::size_t reports = 0;
    const auto step = [](std::size_t chunk, int state) {
        return sonavex::ChunkStepResult<int>{sonavex::ChunkAudio{chunkSpeech(chunk)}, state};
    };
    auto spoken = sonavex::synthesizeChunks(
        plan, 0, step, sonavex::AudioJoin{},
        {.progress = [&](const sonavex::SynthesisProgress&) { ++reports; }});
    benchmark::DoNotOptimize(reports);
    return std::move(spoken.samples);
}

// The loop each chunking synthesizer wrote for itself before the shared one.
std::vector<float> oldLoop(const sonavex::ChunkPlan<std::size_t>& plan) {
    std::vector<float> audio;
    for (const std::size_t chunk : plan.chunks) {
        platform::concurrency::checkCancellation();
        const std::vector<float> samples = chunkSpeech(chunk);
        audio.insert(audio.end(), samples.begin(), samples.end());
    }
    return audio;
}

void BM_ChunkedSynthesisLoopAgainstTheOldLoop(benchmark::State& state) {
    sonavex::ChunkPlan<std::size_t> plan;
    for (std::size_t chunk = 0; chunk < chunkCount; ++chunk) {
        plan.chunks.push_back(chunk);
        plan.weights.push_back(100);
    }
    std::vector<double> callRatios;
    std::vector<double> ownPercents;
    std::vector<double> ownPerChunkMicroseconds;
    int round = 0;
    for (auto _ : state) {
        double shared = 0;
        double old = 0;
        // The order alternates from round to round, so that neither loop always runs first.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn + round) % 2 == 0) {
                const auto start = Clock::now();
                const auto audio = sharedLoop(plan);
                benchmark::DoNotOptimize(audio.data());
                shared = bench::secondsSince(start);
            } else {
                const auto start = Clock::now();
                const auto audio = oldLoop(plan);
                benchmark::DoNotOptimize(audio.data());
                old = bench::secondsSince(start);
            }
        }
        const auto start = Clock::now();
        for (const std::size_t chunk : plan.chunks) {
            const auto samples = chunkSpeech(chunk);
            benchmark::DoNotOptimize(samples.data());
        }
        const double steps = bench::secondsSince(start);
        callRatios.push_back(shared / old);
        const double own = std::max(shared - steps, 0.0);
        ownPercents.push_back(own / audioSeconds * 100.0);
        ownPerChunkMicroseconds.push_back(own / static_cast<double>(chunkCount) * 1e6);
        ++round;
    }
    bench::reportSpread(state, "shared_over_old", callRatios);
    bench::reportSpread(state, "own_percent_of_audio", ownPercents);
    bench::reportSpread(state, "own_us_per_chunk", ownPerChunkMicroseconds);
}
BENCHMARK(BM_ChunkedSynthesisLoopAgainstTheOldLoop)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
