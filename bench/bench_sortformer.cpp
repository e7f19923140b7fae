// The Sortformer diarizers around main models that cost nothing (they hand back arrays made once:
// two speakers taking turns), so that what is measured is the diarizer's own work.
//
// - A chunk in steady streaming, default and efficient geometries: its cost as a share of the
//   audio it brings (480 ms, 2 s; aim 1 % or less), as a ratio to the bare log-mel of the same
//   samples in the same run, and its allocations early and late in the stream (fixed).
// - The state update over a long stream (default, and high-context where every chunk
//   compresses the cache) against copying the bytes it moves: the chunk's core into the FIFO
//   and, when it moves frames, the FIFO and the cache once over (aim within 4 times).
// - An hour offline: time against the bare log-mel of the hour, and the peak memory above the
//   samples as a multiple of the hour's mel (aim 1.2 or less). An hour streamed in 20 ms
//   pieces: the real-time factor, and the resident memory after 10 minutes and after the hour.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "OfflineDiarizerHour.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Sonavex/Diarizer/Sortformer/Offline/OfflineSortformerDiarizer.h"
#include "Sonavex/Diarizer/Sortformer/SortformerDiarizer.h"
#include "Sonavex/Diarizer/Sortformer/SortformerStateUpdater.h"
#include "Sonavex/Shared/LogMelFeatures.h"
#include "SpeakerTurns.h"
#include "StreamedDiarizerHour.h"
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
using sonavex::SortformerConfig;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t N = 4;
constexpr std::int64_t D = 512;

sonavex::SortformerModels freeMainModel(const SortformerConfig& config,
                                        const std::filesystem::path& folder) {
    const std::int64_t chunkFrames =
        config.chunkLen + config.chunkLeftContext + config.chunkRightContext;
    const std::int64_t rows = config.spkcacheLen + config.fifoLen + chunkFrames;
    auto preds = MLMultiArray::make({1, rows, N}, MLMultiArrayDataType::float32);
    bench::fillSpeakerTurns({preds->data<float>(), static_cast<std::size_t>(preds->count())}, N);
    auto embs = MLMultiArray::make({1, chunkFrames, D}, MLMultiArrayDataType::float32);
    std::fill_n(embs->data<float>(), chunkFrames * D, 0.1f);
    // The first chunk of a stream has no left context, so one frame fewer.
    auto first = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    first->data<std::int32_t>()[0] =
        static_cast<std::int32_t>(chunkFrames - config.chunkLeftContext);
    auto later = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    later->data<std::int32_t>()[0] = static_cast<std::int32_t>(chunkFrames);
    const auto f32 = MLMultiArrayDataType::float32;
    const auto i32 = MLMultiArrayDataType::int32;
    auto model = testsupport::parakeet::loadProgrammaticModel(
        folder, "free-sortformer-" + std::to_string(config.chunkLen),
        {MLModelDescription::withFeatures(
             {MLFeatureDescription::multiArray("chunk", f32, {1, config.chunkMelFrames(), 128}),
              MLFeatureDescription::multiArray("chunk_lengths", i32, {1}),
              MLFeatureDescription::multiArray("spkcache", f32, {1, config.spkcacheLen, D}),
              MLFeatureDescription::multiArray("spkcache_lengths", i32, {1}),
              MLFeatureDescription::multiArray("fifo", f32, {1, config.fifoLen, D}),
              MLFeatureDescription::multiArray("fifo_lengths", i32, {1})},
             {MLFeatureDescription::multiArray("speaker_preds_out", f32, {}),
              MLFeatureDescription::multiArray("chunk_pre_encoder_lengths_out", i32, {}),
              MLFeatureDescription::multiArray("chunk_pre_encoder_embs_out", f32, {})}),
         [preds, embs, first, later, config](const MLFeatureProvider& input,
                                             platform::ml::MLState*) {
             const auto length = input.featureValue("chunk_lengths")->multiArrayValue();
             const bool isFirst = length->data<std::int32_t>()[0] < config.chunkMelFrames();
             return MLFeatureDictionary{
                 {"speaker_preds_out", MLFeatureValue::fromMultiArray(preds)},
                 {"chunk_pre_encoder_lengths_out",
                  MLFeatureValue::fromMultiArray(isFirst ? first : later)},
                 {"chunk_pre_encoder_embs_out", MLFeatureValue::fromMultiArray(embs)}};
         }});
    return {config, model, 0};
}

void BM_StreamingChunk(benchmark::State& state) {
    const auto& config =
        state.range(0) == 0 ? SortformerConfig::fastV2_1() : SortformerConfig::efficientV2_1();
    testsupport::TemporaryDirectory folder;
    const auto piece = static_cast<std::size_t>(config.chunkLen * 8 * 160);
    const auto audio = tone(piece);
    sonavex::AudioMelSpectrogram bareMel;
    double chunkSeconds = 0;
    double melSeconds = 0;
    long earlyAllocations = 0;
    long lateAllocations = 0;
    constexpr int chunks = 400;
    for (auto _ : state) {
        sonavex::SortformerDiarizer diarizer(config);
        diarizer.initialize(freeMainModel(config, folder.path()));
        diarizer.process(tone(piece * 3), std::nullopt);
        for (int chunk = 0; chunk < chunks; ++chunk) {
            const long before = bench::allocationCount.load();
            const auto start = Clock::now();
            benchmark::DoNotOptimize(diarizer.process(audio, std::nullopt));
            chunkSeconds += bench::secondsSince(start);
            const long allocations = bench::allocationCount.load() - before;
            (chunk < 100 ? earlyAllocations : lateAllocations) +=
                chunk < 100 || chunk >= chunks - 100 ? allocations : 0;
            const auto melStart = Clock::now();
            benchmark::DoNotOptimize(bareMel.computeFlatTransposed(audio).mel.data());
            melSeconds += bench::secondsSince(melStart);
        }
    }
    const double perChunk = chunkSeconds / (static_cast<double>(state.iterations()) * chunks);
    state.counters["us_per_chunk"] = perChunk * 1e6;
    state.counters["share_of_audio_pct"] = perChunk / (static_cast<double>(piece) / 16000.0) * 100;
    state.counters["x_bare_mel"] = chunkSeconds / melSeconds;
    state.counters["allocs_per_chunk_early"] =
        static_cast<double>(earlyAllocations) / (100.0 * static_cast<double>(state.iterations()));
    state.counters["allocs_per_chunk_late"] =
        static_cast<double>(lateAllocations) / (100.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_StreamingChunk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StateUpdate(benchmark::State& state) {
    const auto& config =
        state.range(0) == 0 ? SortformerConfig::fastV2_1() : SortformerConfig::highContextV2_1();
    const sonavex::SortformerStateUpdater updater(config);
    const std::int64_t chunkFrames =
        config.chunkLeftContext + config.chunkLen + config.chunkRightContext;
    const std::vector<float> chunk(static_cast<std::size_t>(chunkFrames * D), 0.1f);
    std::vector<float> preds(static_cast<std::size_t>(
        (config.spkcacheLen + config.fifoLen + chunkFrames + config.spkcacheUpdatePeriod) * N));
    bench::fillSpeakerTurns(preds, N);
    // Room for the most an update can move: the whole cache between compressions and the FIFO.
    const auto most = static_cast<std::size_t>(
        (config.spkcacheLen + config.spkcacheUpdatePeriod + config.fifoLen + chunkFrames) * D);
    const std::vector<float> source(most, 0.2f);
    std::vector<float> destination(most);
    double updateSeconds = 0;
    double copySeconds = 0;
    constexpr int updates = 300;
    for (auto _ : state) {
        sonavex::SortformerStreamingState streaming(config);
        for (int i = 0; i < updates; ++i) {
            const auto fifoBefore = streaming.fifoLength;
            const auto start = Clock::now();
            benchmark::DoNotOptimize(updater.streamingUpdate(streaming, chunk, preds,
                                                             i == 0 ? 0 : config.chunkLeftContext,
                                                             config.chunkRightContext));
            updateSeconds += bench::secondsSince(start);
            // The floor: the core into the FIFO and, when frames moved, the FIFO and the cache.
            const auto copyStart = Clock::now();
            std::size_t values = static_cast<std::size_t>(config.chunkLen * D);
            if (streaming.fifoLength <= fifoBefore) {
                values += streaming.fifo.size() + streaming.spkcache.size();
            }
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

sonavex::OfflineSortformerModels freeOfflineModel(const std::filesystem::path& folder) {
    auto preds = MLMultiArray::make({1, 384, N}, MLMultiArrayDataType::float32);
    bench::fillSpeakerTurns({preds->data<float>(), static_cast<std::size_t>(preds->count())}, N);
    auto model = testsupport::parakeet::loadProgrammaticModel(
        folder, "free-offline-sortformer",
        {MLModelDescription::withFeatures(
             {MLFeatureDescription::multiArray("mel", MLMultiArrayDataType::float32,
                                               {1, 128, 3072}),
              MLFeatureDescription::multiArray("mel_length", MLMultiArrayDataType::int32, {1})},
             {MLFeatureDescription::multiArray("speaker_preds", MLMultiArrayDataType::float32,
                                               {})}),
         [preds](const MLFeatureProvider&, platform::ml::MLState*) {
             return MLFeatureDictionary{{"speaker_preds", MLFeatureValue::fromMultiArray(preds)}};
         }});
    return {sonavex::OfflineSortformerConfig::offlineV2_1(), model, 0};
}

void BM_OfflineHour(benchmark::State& state) {
    testsupport::TemporaryDirectory folder;
    const auto audio = tone(3600 * 16000);
    bench::reportOfflineHour(
        state, audio,
        [&] {
            auto offline = std::make_unique<sonavex::OfflineSortformerDiarizer>();
            offline->initialize(freeOfflineModel(folder.path()));
            return offline;
        },
        [&](const auto& offline) {
            benchmark::DoNotOptimize(offline->processComplete(audio, std::nullopt));
        });
}
BENCHMARK(BM_OfflineHour)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StreamedHour(benchmark::State& state) {
    testsupport::TemporaryDirectory folder;
    const auto piece = tone(320);  // 20 ms
    bench::StreamedHour hour;
    for (auto _ : state) {
        sonavex::SortformerDiarizer diarizer;
        diarizer.initialize(freeMainModel(SortformerConfig::fastV2_1(), folder.path()));
        hour = bench::streamHour(diarizer, piece);
    }
    bench::reportStreamedHour(state, hour);
}
BENCHMARK(BM_StreamedHour)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
