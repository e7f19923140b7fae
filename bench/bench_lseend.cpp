// The LS-EEND diarizer around a model that costs nothing (it hands back arrays made once: two
// speakers taking turns and an untouched state), so that what is measured is the diarizer's
// own work. The geometry steps 100 ms per call and carries a state of about a megabyte.
//
// - A chunk in steady streaming: its cost as a share of the 100 ms of audio it brings (aim 1 %
//   or less), as a ratio to copying the state's bytes once in the same run, and its allocations
//   early and late in the stream (a fixed number).
// - The mel step (log10 and the running mean) against the bare log-mel of the same samples.
// - An hour through processComplete: the real-time factor, and the peak memory above the
//   samples as a multiple of the hour's mel frames (aim 1.2 or less). An hour in 20 ms pieces:
//   the real-time factor, and the resident memory after 10 minutes and after the hour (flat but
//   for the timeline).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "PeakMemory.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/System/ProcessMemory.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDDiarizer.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDFeatureProvider.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDState.h"
#include "Sonavex/Shared/LogMelFeatures.h"
#include "StreamedDiarizerHour.h"
#include "TestSupport/TemporaryDirectory.h"
#include "ToneAudio.h"

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using sonavex::LSEENDMetadata;
using Clock = std::chrono::steady_clock;

// One output frame per 100 ms call; 4 encoder and 2 decoder layers of 4 heads over 256 units:
// about 1.1 MB of state.
LSEENDMetadata hundredMillisecondGeometry() {
    LSEENDMetadata m;
    m.chunkSize = 1;
    m.frameDurationSeconds = 0.1f;
    m.maxSpeakers = 4;
    m.sampleRate = 16000;
    m.maxNspks = 6;
    m.hopLength = 160;
    m.winLength = 400;
    m.nMels = 23;
    m.contextSize = 7;
    m.subsampling = 10;
    m.convDelay = 9;
    m.nUnits = 256;
    m.nHeads = 4;
    m.encNLayers = 4;
    m.decNLayers = 2;
    m.convKernelSize = 15;
    return m;
}

std::shared_ptr<sonavex::LSEENDModel> freeModel(const LSEENDMetadata& m,
                                                const std::filesystem::path& folder) {
    const auto f32 = MLMultiArrayDataType::float32;
    const auto state = sonavex::LSEENDState::zeroed(m);
    const std::vector<std::pair<std::string, std::shared_ptr<MLMultiArray>>> states{
        {"enc_kv", state.encRetKv},
        {"enc_scale", state.encRetScale},
        {"enc_conv_cache", state.encConvCache},
        {"cnn_window", state.cnnWindow},
        {"dec_kv", state.decRetKv},
        {"dec_scale", state.decRetScale}};
    auto probs = MLMultiArray::make({1, m.chunkSize, m.maxSpeakers}, f32);
    std::vector<MLFeatureDescription> inputs{
        MLFeatureDescription::multiArray("features", f32, {1, m.melFrames(), m.nMels}),
        MLFeatureDescription::multiArray("valid_mask", f32, {m.chunkSize})};
    std::vector<MLFeatureDescription> outputs{
        MLFeatureDescription::multiArray("probs", f32, {1, m.chunkSize, m.maxSpeakers})};
    MLFeatureDictionary answer{{"probs", MLFeatureValue::fromMultiArray(probs)}};
    for (const auto& [name, array] : states) {
        inputs.push_back(MLFeatureDescription::multiArray(name, f32, array->shape()));
        outputs.push_back(MLFeatureDescription::multiArray(name + "_new", f32, array->shape()));
        answer.emplace(name + "_new", MLFeatureValue::fromMultiArray(array));
    }
    auto description = MLModelDescription::withFeatures(inputs, outputs);
    description.creatorDefinedMetadata["config"] = m.encode();
    const auto calls = std::make_shared<std::int64_t>(0);
    platform::ml::registerProgrammaticModel(
        "free-lseend",
        {description, [answer, probs, calls](const MLFeatureProvider&, platform::ml::MLState*) {
             // Two speakers taking turns every 20 frames.
             const std::int64_t turn = (*calls)++ / 20 % 2;
             float* values = probs->data<float>();
             for (std::int64_t s = 0; s < 4; ++s) {
                 values[s] = s == turn ? 0.9f : 0.05f;
             }
             return answer;
         }});
    const auto path = folder / "free-lseend.mlmodelc";
    platform::ml::writeProgrammaticModelFolder(path, "free-lseend");
    return std::make_shared<sonavex::LSEENDModel>(path, platform::ml::MLComputeUnits::cpuOnly);
}

std::size_t stateBytes(const sonavex::LSEENDState& state) {
    std::size_t bytes = 0;
    for (const auto& array : state.arrays()) {
        bytes += array->storageByteCount();
    }
    return bytes;
}

void BM_StreamingChunk(benchmark::State& state) {
    const auto m = hundredMillisecondGeometry();
    testsupport::TemporaryDirectory folder;
    const auto piece = bench::tone(1600);
    const std::size_t bytes = stateBytes(sonavex::LSEENDState::zeroed(m));
    const std::vector<char> source(bytes, 1);
    std::vector<char> destination(bytes);
    double chunkSeconds = 0;
    double copySeconds = 0;
    long earlyAllocations = 0;
    long lateAllocations = 0;
    constexpr int chunks = 3000;
    for (auto _ : state) {
        sonavex::LSEENDDiarizer diarizer(freeModel(m, folder.path()));
        diarizer.process(bench::tone(16000), std::nullopt);
        for (int chunk = 0; chunk < chunks; ++chunk) {
            const long before = bench::allocationCount.load();
            const auto start = Clock::now();
            benchmark::DoNotOptimize(diarizer.process(piece, std::nullopt));
            chunkSeconds += bench::secondsSince(start);
            const long allocations = bench::allocationCount.load() - before;
            if (chunk < 100) {
                earlyAllocations += allocations;
            } else if (chunk >= chunks - 100) {
                lateAllocations += allocations;
            }
            const auto copyStart = Clock::now();
            std::memcpy(destination.data(), source.data(), bytes);
            benchmark::DoNotOptimize(destination.data());
            copySeconds += bench::secondsSince(copyStart);
        }
    }
    const double runs = static_cast<double>(state.iterations());
    const double perChunk = chunkSeconds / (runs * chunks);
    state.counters["state_KiB"] = static_cast<double>(bytes) / 1024;
    state.counters["us_per_chunk"] = perChunk * 1e6;
    state.counters["share_of_audio_pct"] = perChunk / 0.1 * 100;
    state.counters["x_state_copy"] = chunkSeconds / copySeconds;
    state.counters["allocs_per_chunk_early"] = static_cast<double>(earlyAllocations) / (100 * runs);
    state.counters["allocs_per_chunk_late"] = static_cast<double>(lateAllocations) / (100 * runs);
}
BENCHMARK(BM_StreamingChunk)->Unit(benchmark::kMillisecond);

void BM_MelStep(benchmark::State& state) {
    const auto m = hundredMillisecondGeometry();
    const auto audio = bench::tone(60 * 16000);
    sonavex::AudioMelSpectrogram::Configuration settings;
    settings.nMels = m.nMels;
    settings.preemph = 0;
    settings.logFloor = 1e-10f;
    settings.logFloorMode = sonavex::AudioMelSpectrogram::LogFloorMode::clamped;
    settings.windowPeriodic = true;
    sonavex::AudioMelSpectrogram bare(settings);
    double stepSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
        sonavex::LSEENDFeatureProvider provider(m);
        auto start = Clock::now();
        provider.enqueueAudio(audio, std::nullopt, true);
        stepSeconds += bench::secondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(
            bare.computeFlatTransposed(audio, 0,
                                       sonavex::AudioMelSpectrogram::PaddingMode::prePadded)
                .mel.data());
        bareSeconds += bench::secondsSince(start);
    }
    state.counters["x_bare_mel"] = stepSeconds / bareSeconds;
}
BENCHMARK(BM_MelStep)->Unit(benchmark::kMillisecond);

void BM_WholeHour(benchmark::State& state) {
    const auto m = hundredMillisecondGeometry();
    testsupport::TemporaryDirectory folder;
    const auto audio = bench::tone(3600 * 16000);
    const double melBytes = 3600.0 * 100 * static_cast<double>(m.nMels) * sizeof(float);
    double seconds = 0;
    double peakAbove = 0;
    for (auto _ : state) {
        sonavex::LSEENDDiarizer diarizer(freeModel(m, folder.path()));
        ::malloc_trim(0);
        const auto before = platform::system::currentResidentBytes().value_or(0);
        bench::resetPeakResidentMemory();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(
            diarizer.processComplete(audio, std::nullopt, std::nullopt, true, {}));
        seconds += bench::secondsSince(start);
        peakAbove = static_cast<double>(platform::system::peakResidentBytes().value_or(0)) -
                    static_cast<double>(before);
    }
    state.counters["real_time_factor"] =
        seconds / (3600.0 * static_cast<double>(state.iterations()));
    state.counters["peak_above_samples_x_mel"] = peakAbove / melBytes;
}
BENCHMARK(BM_WholeHour)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StreamedHour(benchmark::State& state) {
    const auto m = hundredMillisecondGeometry();
    testsupport::TemporaryDirectory folder;
    const auto piece = bench::tone(320);  // 20 ms
    bench::StreamedHour hour;
    for (auto _ : state) {
        sonavex::LSEENDDiarizer diarizer(freeModel(m, folder.path()));
        hour = bench::streamHour(diarizer, piece);
    }
    bench::reportStreamedHour(state, hour);
}
BENCHMARK(BM_StreamedHour)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
