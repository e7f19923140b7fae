// The multilingual stream's own cost per 1.12 s chunk at the real sizes (mel [1, 128, 121],
// caches [1, 24, 56, 1024] and [1, 24, 1024, 8], 14 encoder frames, 13,088 logits), through
// process() on scripted models that do next to nothing: the encoder writes its frames and hands
// its caches back, the bare decoder and joint answer the blank. What is measured is the mel
// front end, the chunk pipeline (gate, mel cache, encoder inputs and outputs, the next chunk
// computed ahead, the decoding, the state kept for undoing a failed chunk) and the model
// runtime's call path. Each iteration streams 8 chunks in one call, 7 of them computed ahead.
// The chunks are decoded frame by frame, or speculatively in windows of 8 frames when the
// variant also has the batched joint and the encoder gives its projected frames.
//
// Reported, from one run, per encoder kind and decoding:
//   chunk_us: one chunk's time; share_pct: that time as a share of the chunk's 1.12 s of audio
//     (aim: under 1 %).
// And an hour's stream fed in 1.12 s pieces, speculative, stateless encoder: resident memory at
// ten minutes and at the hour (aim: flat apart from the token lists, which grow with the
// text), the tokens held, and the allocations per chunk over the first ten minutes and over the
// rest (aim: a fixed count, not growing with the stream; the model runtime's and the stand-in
// encoder's own included: it reads the mel one value at a time, about 14,300 allocations).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "Platform/System/ProcessMemory.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronMultilingualAsrManager.h"
#include "TestSupport/ScriptedMultilingualModels.h"
#include "TestSupport/TemporaryDirectory.h"
#include "ToneAudio.h"

namespace {

namespace ml = testsupport::multilingual;
using Clock = std::chrono::steady_clock;

constexpr std::size_t chunkSamples = 17920;
constexpr int chunksPerIteration = 8;
constexpr double chunkSeconds = 1.12;

ml::MultilingualVariantOptions variantOptions(bool stateful, bool speculative) {
    ml::MultilingualVariantOptions options{.geometry = ml::realGeometry()};
    options.encoder.stateful = stateful;
    if (speculative) {
        options.encoder.projected = true;
        options.assets.emplace("joint_noencproj_batched", ml::AssetForm::compiled);
    }
    return options;
}

void streamChunks(benchmark::State& state, bool stateful, bool speculative) {
    testsupport::TemporaryDirectory folder;
    const auto variant = folder.path() / (stateful ? "stateful" : "stateless");
    ml::writeMultilingualVariant(variant, variantOptions(stateful, speculative));
    sonavex::StreamingNemotronMultilingualAsrManager recognizer;
    recognizer.loadModels(variant);
    const auto audio = bench::tone(chunkSamples * chunksPerIteration);
    // First use of every path.
    recognizer.process(audio);
    recognizer.reset();

    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        recognizer.process(audio);
        seconds += bench::secondsSince(start);
        state.PauseTiming();
        recognizer.reset();
        state.ResumeTiming();
    }
    const double chunkTime = seconds / static_cast<double>(state.iterations() * chunksPerIteration);
    state.counters["chunk_us"] = chunkTime * 1e6;
    state.counters["share_pct"] = 100 * chunkTime / chunkSeconds;
}

void BM_StatelessEncoderStream(benchmark::State& state) {
    streamChunks(state, false, false);
}

void BM_StatefulEncoderStream(benchmark::State& state) {
    streamChunks(state, true, false);
}

void BM_StatelessEncoderSpeculativeStream(benchmark::State& state) {
    streamChunks(state, false, true);
}

void BM_StatefulEncoderSpeculativeStream(benchmark::State& state) {
    streamChunks(state, true, true);
}

double residentMegabytes() {
    return static_cast<double>(platform::system::currentResidentBytes().value_or(0)) /
           (1024.0 * 1024.0);
}

void BM_HourStream(benchmark::State& state) {
    testsupport::TemporaryDirectory folder;
    const auto variant = folder.path() / "speculative";
    auto options = variantOptions(false, true);
    // A word at the first frame of every chunk, alternating so that each one is new.
    options.decode.script = [](const ml::JointQuery& query) {
        const int word = query.window % 2 == 0 ? ml::bonjourToken : ml::helloToken;
        const bool emits = query.frame == 0 && query.lastToken != word;
        return ml::JointAnswer{.token = emits ? word : ml::realGeometry().blank};
    };
    ml::writeMultilingualVariant(variant, options);
    const auto piece = bench::tone(chunkSamples);
    constexpr int chunksPerHour = 3600 * 16000 / chunkSamples;
    constexpr int chunksPerTenMinutes = chunksPerHour / 6;
    for (auto _ : state) {
        sonavex::StreamingNemotronMultilingualAsrManager recognizer;
        recognizer.loadModels(variant);
        double atTenMinutes = 0;
        long allocationsEarly = 0;
        const long start = bench::allocationCount.load();
        for (int chunk = 0; chunk < chunksPerHour; ++chunk) {
            recognizer.process(piece);
            if (chunk + 1 == chunksPerTenMinutes) {
                atTenMinutes = residentMegabytes();
                allocationsEarly = bench::allocationCount.load() - start;
            }
        }
        const long allocationsLate = bench::allocationCount.load() - start - allocationsEarly;
        state.counters["allocs_per_chunk_first_10min"] =
            static_cast<double>(allocationsEarly) / chunksPerTenMinutes;
        state.counters["allocs_per_chunk_after"] =
            static_cast<double>(allocationsLate) / (chunksPerHour - chunksPerTenMinutes);
        state.counters["resident_10min_MiB"] = atTenMinutes;
        state.counters["resident_hour_MiB"] = residentMegabytes();
        state.counters["tokens"] = static_cast<double>(recognizer.getTokenTimings().size());
    }
}

BENCHMARK(BM_StatelessEncoderStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatefulEncoderStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatelessEncoderSpeculativeStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatefulEncoderSpeculativeStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HourStream)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
