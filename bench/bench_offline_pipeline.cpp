// The offline diarizer's whole pipeline over an hour of audio around models that cost nothing:
// what the manager itself spends (segmentation feeding the extractor, clustering, assignment,
// reconstruction) beside the models. Embeddings cycle through four voices with noise, so that
// clustering has a realistic amount of work (5,400 embeddings for the hour). Reported: the
// time as a share of the hour (aim under 0.3%, 10.8 s), the clustering's share apart, the ratio
// of the rest to the front end alone run on the same recording in the same run, and the peak
// memory the run adds above the mapped audio (aim under 300 MB).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ElapsedTime.h"
#include "FreeOfflineDiarizerModels.h"
#include "PeakMemory.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerManager.h"
#include "Sonavex/Shared/AudioSourceFactory.h"
#include "Sonavex/Shared/AudioWAV.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double hourSeconds = 3600;
constexpr int voices = 4;

// The recording written as a WAV file and decoded into a mapped temporary file, as the
// manager reads files.
sonavex::DiskBackedAudioSampleSource mappedRecording(const testsupport::TemporaryDirectory& folder,
                                                     double seconds) {
    const auto path = folder.path() / "recording.wav";
    {
        const auto samples = bench::noise(static_cast<std::int64_t>(seconds * 16000));
        const auto bytes = sonavex::AudioWAV::data(samples, 16000, false);
        platform::files::writeAtomically(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    auto decoded = sonavex::AudioSourceFactory().makeDiskBackedSource(path, 16000);
    platform::files::removeItem(path);
    return std::move(decoded.source);
}

void BM_OfflinePipeline(benchmark::State& state) {
    const auto seconds = static_cast<double>(state.range(0));
    const bench::FreeOfflineModels free(voices);
    const testsupport::TemporaryDirectory folder;
    const auto source =
        std::make_shared<sonavex::DiskBackedAudioSampleSource>(mappedRecording(folder, seconds));
    sonavex::OfflineDiarizerManager manager;
    manager.initialize(free.models);
    bench::resetPeakResidentMemory();
    const double memoryBefore = bench::peakResidentMegabytes();

    double pipeline = 0;
    double clustering = 0;
    double frontEnd = 0;
    std::size_t speakers = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto result = manager.process(source, 0);
        pipeline += bench::secondsSince(start);
        clustering += result.timings->speakerClusteringSeconds();
        speakers = result.speakerDatabase->size();
        const auto frontEndStart = Clock::now();
        benchmark::DoNotOptimize(bench::runOfflineFrontEnd(free.models, *source));
        frontEnd += bench::secondsSince(frontEndStart);
    }
    source->cleanup();
    const auto runs = static_cast<double>(state.iterations());
    state.counters["share_of_hour_pct"] = pipeline / runs / hourSeconds * 100;
    state.counters["clustering_share_of_hour_pct"] = clustering / runs / hourSeconds * 100;
    state.counters["rest_to_front_end_ratio"] = (pipeline - clustering) / frontEnd;
    state.counters["peak_above_audio_MB"] = bench::peakResidentMegabytes() - memoryBefore;
    state.counters["speakers"] = static_cast<double>(speakers);
}
BENCHMARK(BM_OfflinePipeline)->Arg(3600)->Arg(360)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
