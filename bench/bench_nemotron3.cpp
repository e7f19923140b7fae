// The Nemotron 3 diarizer around networks that cost nothing (they hand back arrays made once:
// two speakers taking turns), so that what is measured is the diarizer's own work.
//
// - A chunk in steady streaming (ultra, fast and the fast32 split graph): its cost as a share
//   of the new audio it brings (240 ms for ultra; aim 1 % or less), and its allocations early
//   and late in the stream.
// - The split graph's projection and packing against a bare single-precision product of the
//   same shapes (aim 1.1 times or less); reading an output back against copying its bytes; the
//   state update against copying the rows it moves (aim within 4 times).
// - An hour through the offline preset: time against the bare log-mel of the hour, and the
//   peak memory above the samples as a multiple of the hour's mel (aim 1.2 or less). An hour
//   streamed in 20 ms pieces: the real-time factor, and the resident memory after 10 minutes
//   and after the hour.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "OfflineDiarizerHour.h"
#include "Platform/DSP/Blas.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/System/ProcessMemory.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Diarizer.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3OutputArrays.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3StateUpdater.h"
#include "SpeakerTurns.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"
#include "ToneAudio.h"

namespace {

using bench::tone;
using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using sonavex::Nemotron3Config;
using Clock = std::chrono::steady_clock;

// Columns of a speaker prediction row (S) and floats in an embedding row (D); the array shapes,
// the flat buffer sizes and the copy floors below are all computed from these two.
constexpr std::int64_t S = 8;
constexpr std::int64_t D = 512;

// The last dimension of the shape has to be S, because the fill sees one flat span and cuts it
// into rows of S values itself.
std::shared_ptr<MLMultiArray> turns(platform::ml::MLShape shape) {
    auto array = MLMultiArray::make(shape, MLMultiArrayDataType::float32);
    bench::fillSpeakerTurns({array->data<float>(), static_cast<std::size_t>(array->count())}, S);
    return array;
}

// Builds a model bundle whose network ignores its inputs. The output arrays are made here once and
// captured by shared pointer, so a prediction costs only the feature dictionary it builds and the
// runtime around it. The config decides which of the two graph layouts is declared, and the
// declared features must match what the callback returns.
sonavex::Nemotron3Models freeModels(const Nemotron3Config& config,
                                    const std::filesystem::path& folder) {
    const auto f32 = MLMultiArrayDataType::float32;
    const auto i32 = MLMultiArrayDataType::int32;
    const std::int64_t packed = config.packedFrames();
    const std::int64_t E = config.chunkEncFrames();
    // One row per packed frame here, and eight per packed frame in the 10 ms array below: 100
    // packed frames would give 100 and 800 rows of S values.
    auto preds = turns({1, packed, S});
    auto hires = turns({1, packed * 8, S});
    auto embs = MLMultiArray::make({1, E, D}, f32);
    std::fill_n(embs->data<float>(), E * D, 0.1f);
    std::vector<MLFeatureDescription> inputs;
    std::vector<MLFeatureDescription> outputs = {
        MLFeatureDescription::multiArray("speaker_preds", f32, {}),
        MLFeatureDescription::multiArray("speaker_preds_10ms", f32, {})};
    // The split graph receives rows that are already projected and packed, with a bias and a mask.
    // The other layout receives the mel chunk, the cache and the FIFO separately, each with its
    // length, and has to hand the chunk's embeddings back as a third output.
    if (config.splitGraph) {
        inputs = {MLFeatureDescription::multiArray("packed", f32, {1, packed, D}),
                  MLFeatureDescription::multiArray("attn_bias", f32, {1, 1, 1, packed}),
                  MLFeatureDescription::multiArray("output_mask", f32, {1, packed, 1})};
    } else {
        inputs = {MLFeatureDescription::multiArray("chunk", f32, {1, config.chunkMelFrames(), 128}),
                  MLFeatureDescription::multiArray("chunk_lengths", i32, {1}),
                  MLFeatureDescription::multiArray("spkcache", f32, {1, config.spkcacheLen, D}),
                  MLFeatureDescription::multiArray("spkcache_lengths", i32, {1}),
                  MLFeatureDescription::multiArray("fifo", f32, {1, config.fifoLen, D}),
                  MLFeatureDescription::multiArray("fifo_lengths", i32, {1})};
        outputs.push_back(MLFeatureDescription::multiArray("chunk_pre_encode_embs", f32, {}));
    }
    const bool split = config.splitGraph;
    auto model = testsupport::parakeet::loadProgrammaticModel(
        folder, "free-nemotron3-" + config.modelFileName,
        {MLModelDescription::withFeatures(inputs, outputs),
         [preds, hires, embs, split](const MLFeatureProvider&, platform::ml::MLState*) {
             MLFeatureDictionary result{
                 {"speaker_preds", MLFeatureValue::fromMultiArray(preds)},
                 {"speaker_preds_10ms", MLFeatureValue::fromMultiArray(hires)}};
             // Added only for the layout that declared this output above; the two conditions must
             // stay in step.
             if (!split) {
                 result.emplace("chunk_pre_encode_embs", MLFeatureValue::fromMultiArray(embs));
             }
             return result;
         }});
    // Only the split layout carries projection weights, 1024 inputs by D outputs.
    // BM_SplitProjection multiplies by a matrix of the same shape and values, so a change here
    // belongs there too.
    std::optional<std::vector<float>> projection;
    if (split) {
        projection.emplace(static_cast<std::size_t>(1024 * D), 0.001f);
    }
    return {config, model, std::vector<float>(D, -1.0f), std::move(projection), 0};
}

// Maps a benchmark argument to a preset; any value other than 0 and 1 selects the split graph. The
// lookup by name is dereferenced directly, so the name must be one that preset() knows.
Nemotron3Config benchConfig(std::int64_t which) {
    switch (which) {
        case 0:
            return Nemotron3Config::ultraLow();
        case 1:
            return Nemotron3Config::fast();
        default:
            return *Nemotron3Config::preset("fast32-split");
    }
}

// Takes its figures from its own clock and allocation counter around each measured chunk. Building
// the diarizer and its models happens inside the benchmark loop, so the time the framework prints
// includes that set-up; the counters do not.
void BM_StreamingChunk(benchmark::State& state) {
    const auto config = benchConfig(state.range(0));
    testsupport::TemporaryDirectory folder;
    // New samples per chunk: chunkLen encoder frames of 8 mel frames, each 160 samples (10 ms at
    // 16 kHz). The 240 ms of the ultra preset are 3 * 8 * 160 = 3840 samples.
    const auto piece = static_cast<std::size_t>(config.chunkLen * 8 * 160);
    const auto audio = tone(piece);
    double chunkSeconds = 0;
    long earlyAllocations = 0;
    long lateAllocations = 0;
    constexpr int chunks = 400;
    for (auto _ : state) {
        sonavex::Nemotron3Diarizer diarizer(config, freeModels(config, folder.path()));
        // Three chunks' worth of audio is processed before anything is counted, which keeps the
        // first-call work out of the early allocation figure.
        diarizer.appendAudio(tone(piece * 3));
        diarizer.processBufferedAudio();
        for (int chunk = 0; chunk < chunks; ++chunk) {
            // The counter is read before the clock starts and again after it stops, so reading it
            // is not part of the measured time.
            const long before = bench::allocationCount.load();
            const auto start = Clock::now();
            diarizer.appendAudio(audio);
            benchmark::DoNotOptimize(diarizer.processBufferedAudio());
            chunkSeconds += bench::secondsSince(start);
            const long allocations = bench::allocationCount.load() - before;
            // Compares the first 100 chunks with the last 100 and leaves the 200 between them out.
            // Work that grows with the length of the stream shows up as a late figure above the
            // early one.
            if (chunk < 100) {
                earlyAllocations += allocations;
            } else if (chunk >= chunks - 100) {
                lateAllocations += allocations;
            }
        }
    }
    // The peer of the allocation counts: one warm run of the bundle alone (the model
    // runtime's prediction with its feature dictionaries).
    const auto models = freeModels(config, folder.path());
    const sonavex::Nemotron3StreamingState empty(config);
    // Zeros, 128 values per mel frame. The split graph reads the same layout as rows of 1024,
    // which is 8 mel frames of 128.
    const std::vector<float> features(static_cast<std::size_t>(config.chunkMelFrames() * 128));
    // By reference: the bundle's output record, not a copy of it, as the diarizer reads it.
    const auto run = [&]() -> const sonavex::Nemotron3Models::Output& {
        return config.splitGraph ? models.runSplit(features, config.chunkMelFrames(), empty)
                                 : models.run(features, config.chunkMelFrames(), empty);
    };
    // An unmeasured first run, so that one-time allocations do not enter the count taken around
    // the second.
    run();
    const long beforeRun = bench::allocationCount.load();
    benchmark::DoNotOptimize(run());
    state.counters["allocs_per_bundle_run"] =
        static_cast<double>(bench::allocationCount.load() - beforeRun);
    const double perChunk = chunkSeconds / (static_cast<double>(state.iterations()) * chunks);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["us_per_chunk"] = perChunk * 1e6;
    // Processing time over the duration of the new audio: 2.4 ms spent on a 0.24 s chunk gives 1
    // %.
    state.counters["share_of_audio_pct"] = perChunk / (static_cast<double>(piece) / 16000.0) * 100;
    state.counters["allocs_per_chunk_early"] =
        static_cast<double>(earlyAllocations) / (100 * iterations);
    state.counters["allocs_per_chunk_late"] =
        static_cast<double>(lateAllocations) / (100 * iterations);
}
BENCHMARK(BM_StreamingChunk)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Compares the preparation time that runSplit reports about itself with a bare matrix product of
// the same size. Because that reported time is used rather than a clock around the call, the
// prediction call does not have to be subtracted.
void BM_SplitProjection(benchmark::State& state) {
    const auto config =
        *Nemotron3Config::preset(state.range(0) == 0 ? "fast32-split" : "c256-split");
    testsupport::TemporaryDirectory folder;
    const auto models = freeModels(config, folder.path());
    const std::int64_t E = config.chunkEncFrames();
    const std::vector<float> chunk(static_cast<std::size_t>(E * 1024), 0.5f);
    const std::vector<float> projection(static_cast<std::size_t>(1024 * D), 0.001f);
    std::vector<float> product(static_cast<std::size_t>(E * D));
    sonavex::Nemotron3StreamingState streaming(config);
    // Declares the cache and the FIFO full, so that packing is measured with all their rows
    // present instead of on an empty state.
    streaming.spkcacheLength = config.spkcacheLen;
    streaming.fifoLength = config.fifoLen;
    double prepareSeconds = 0;
    double sgemmSeconds = 0;
    for (auto _ : state) {
        prepareSeconds += models.runSplit(chunk, E * 8, streaming).inputPrepSeconds;
        const auto start = Clock::now();
        // Row-major (E x 1024) times (1024 x D) into E x D, hence the leading dimensions 1024, D
        // and D. The zero beta overwrites the product, so iterations do not accumulate into one
        // another.
        platform::dsp::blas::sgemm(
            platform::dsp::blas::Transpose::none, platform::dsp::blas::Transpose::none,
            static_cast<int>(E), static_cast<int>(D), 1024, 1.0f, chunk.data(), 1024,
            projection.data(), static_cast<int>(D), 0.0f, product.data(), static_cast<int>(D));
        benchmark::DoNotOptimize(product.data());
        sgemmSeconds += bench::secondsSince(start);
    }
    state.counters["us_projection_and_packing"] =
        prepareSeconds / static_cast<double>(state.iterations()) * 1e6;
    // Both sums cover the same iterations, so their ratio needs no division by the iteration
    // count.
    state.counters["x_bare_sgemm"] = prepareSeconds / sgemmSeconds;
}
BENCHMARK(BM_SplitProjection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadBack(benchmark::State& state) {
    // The offline preset's 10 ms output, float32 or float16, with rows padded to 16.
    const bool half = state.range(0) == 1;
    const std::int64_t rows = Nemotron3Config::offline().packedFrames() * 8;
    // Each row takes 16 elements in storage although only S of them are values; the view below
    // exposes just those.
    auto storage = MLMultiArray::make(
        {1, rows, 16}, half ? MLMultiArrayDataType::float16 : MLMultiArrayDataType::float32);
    // The stride of 16 makes the reader step over the padding: element (0, 2, 3) lies at 2 * 16 +
    // 3 = 35, where the dense array has it at 2 * 8 + 3 = 19.
    const auto padded = MLMultiArray::view(*storage, 0, {1, rows, S}, {rows * 16, 16, 1});
    // The yardstick for the copy holds the values without padding and in the same element type. In
    // the float16 case it is therefore half as many bytes as the floats that are read out.
    const auto dense = MLMultiArray::make({1, rows, S}, storage->dataType());
    std::vector<float> values;
    std::vector<char> copy(dense->storageByteCount());
    double readSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        sonavex::Nemotron3OutputArrays::readFloats(*padded, values);
        benchmark::DoNotOptimize(values.data());
        readSeconds += bench::secondsSince(start);
        start = Clock::now();
        std::memcpy(copy.data(), dense->dataPointer(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        copySeconds += bench::secondsSince(start);
    }
    state.counters["x_copy_of_bytes"] = readSeconds / copySeconds;
}
BENCHMARK(BM_ReadBack)->Arg(0)->Arg(1);

// Runs 300 updates from an empty state in each iteration, so the figure mixes the filling of the
// FIFO and cache with the updates that follow. After each update a plain memcpy of the rows it had
// to move is timed as the floor.
void BM_StateUpdate(benchmark::State& state) {
    const auto config = state.range(0) == 0 ? Nemotron3Config::fast() : Nemotron3Config::offline();
    const sonavex::Nemotron3StateUpdater updater(config, std::vector<float>(D, -1.0f));
    const std::int64_t W = config.chunkEncFrames();
    const std::int64_t packed = config.packedFrames();
    std::vector<float> preds(static_cast<std::size_t>(packed * S));
    std::vector<float> hires(static_cast<std::size_t>(packed * 8 * S));
    bench::fillSpeakerTurns(preds, S);
    bench::fillSpeakerTurns(hires, S);
    const std::vector<float> embs(static_cast<std::size_t>(W * D), 0.1f);
    // Room for the largest copy below: full cache, full FIFO and a whole chunk window of embedding
    // and prediction rows, plus the window's 10 ms rows.
    const auto most =
        static_cast<std::size_t>((config.spkcacheLen + config.fifoLen + W) * (D + S) + W * 8 * S);
    const std::vector<float> source(most, 0.2f);
    std::vector<float> destination(most);
    double updateSeconds = 0;
    double copySeconds = 0;
    constexpr int updates = 300;
    for (auto _ : state) {
        sonavex::Nemotron3StreamingState streaming(config);
        for (int i = 0; i < updates; ++i) {
            // Taken before the call because update changes the state in place, and the floor
            // depends on what changed.
            const bool compressedBefore = streaming.spkcacheCompressed;
            const auto cacheBefore = streaming.spkcacheLength;
            const auto start = Clock::now();
            benchmark::DoNotOptimize(
                updater.update(streaming, embs, W, preds, hires, 0, config.chunkRightContext));
            // Stopped before the floor is worked out, so the bookkeeping is charged to neither
            // side.
            updateSeconds += bench::secondsSince(start);
            // The floor: the result rows, the core into the FIFO, the FIFO rows moved, and the
            // cache rows rewritten (all of them when it compresses).
            std::size_t values = static_cast<std::size_t>(config.chunkLen * (8 * S + D + S)) +
                                 static_cast<std::size_t>(config.fifoLen * (D + S));
            // The cache rows count only if the cache was already compressed or has just grown; an
            // update that leaves it alone is not credited with them. A cache row is D + S = 520
            // floats, so 100 rows would add 52,000.
            if (compressedBefore || streaming.spkcacheLength > cacheBefore) {
                values += static_cast<std::size_t>(streaming.spkcacheLength * (D + S));
            }
            const auto copyStart = Clock::now();
            // The cap keeps the copy inside the two buffers, whatever the lengths in the state
            // say.
            std::memcpy(destination.data(), source.data(), std::min(values, most) * sizeof(float));
            benchmark::DoNotOptimize(destination.data());
            copySeconds += bench::secondsSince(copyStart);
        }
    }
    state.counters["us_per_update"] =
        updateSeconds / (static_cast<double>(state.iterations()) * updates) * 1e6;
    state.counters["x_copy"] = updateSeconds / copySeconds;
}
BENCHMARK(BM_StateUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The hour of samples is made before the reporting helper is entered, and the helper receives
// construction and processing as separate callbacks.
void BM_OfflineHour(benchmark::State& state) {
    testsupport::TemporaryDirectory folder;
    const auto audio = tone(3600 * 16000);
    const auto config = Nemotron3Config::offline();
    bench::reportOfflineHour(
        state, audio,
        [&] {
            return std::make_unique<sonavex::Nemotron3Diarizer>(config,
                                                                freeModels(config, folder.path()));
        },
        [&](const auto& diarizer) {
            benchmark::DoNotOptimize(diarizer->processComplete(audio).probabilities.data());
        });
}
// One iteration, since a single pass already covers an hour of audio.
BENCHMARK(BM_OfflineHour)->Iterations(1)->Unit(benchmark::kMillisecond);

// Feeds the hour through one diarizer in pieces far smaller than a chunk. A chunk is a multiple of
// 1280 samples, so at least four pieces of 320 are needed to fill one, and the cost of calls that
// find too little audio is part of the result.
void BM_StreamedHour(benchmark::State& state) {
    testsupport::TemporaryDirectory folder;
    const auto piece = tone(320);  // 20 ms
    const auto config = Nemotron3Config::fast();
    double seconds = 0;
    double residentAt10Minutes = 0;
    double residentAtHour = 0;
    for (auto _ : state) {
        sonavex::Nemotron3Diarizer diarizer(config, freeModels(config, folder.path()));
        const auto start = Clock::now();
        // 50 pieces of 20 ms make a second, so the hour is 180,000 calls.
        for (int i = 0; i < 3600 * 50; ++i) {
            diarizer.appendAudio(piece);
            benchmark::DoNotOptimize(diarizer.processBufferedAudio());
            // Piece 30,000, just past the ten-minute mark. A platform that gives no resident size
            // leaves the counter at 0.
            if (i == 600 * 50) {
                residentAt10Minutes =
                    static_cast<double>(platform::system::currentResidentBytes().value_or(0));
            }
        }
        // The end of the stream is inside the clock, so the real-time factor includes flushing
        // what was still buffered.
        benchmark::DoNotOptimize(diarizer.finishStream());
        seconds += bench::secondsSince(start);
        // Read while the diarizer is still alive, so that what it holds after the hour is included
        // and the reading is comparable with the one at ten minutes.
        residentAtHour = static_cast<double>(platform::system::currentResidentBytes().value_or(0));
    }
    // Processing seconds per second of audio: 36 s for the hour would give 0.01, and lower is
    // faster.
    state.counters["real_time_factor"] =
        seconds / (3600.0 * static_cast<double>(state.iterations()));
    state.counters["resident_MiB_at_10_min"] = residentAt10Minutes / 1048576;
    state.counters["resident_MiB_at_hour"] = residentAtHour / 1048576;
}
BENCHMARK(BM_StreamedHour)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
