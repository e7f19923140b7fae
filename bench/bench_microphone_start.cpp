// A cold microphone's start: from the recorder's start() to the first samples it delivers,
// on a private sound server whose null sink's monitor is the microphone (as the tests have
// it), and in the same run the same start on a bare capture engine, from its start request to
// its first 1,024-frame buffer (the peer: what the sound server itself takes). Beyond the
// peer, the recorder waits for its resampler's first block of output (about two buffers in
// its low-latency mode, four otherwise).
//
// Each start is a cold one: the input is not kept warm, so every recording opens a new record
// stream, and is stopped (outside the timing) before the next.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/AudioCapture/PulseAudioCaptureSystem.h"
#include "TalvoroKit/AudioRecorder.h"
#include "TestSupport/SoundServer.h"

namespace {

using Seconds = std::chrono::duration<double>;

// Waits, without sleeping, until `ready` says yes; false after 10 s.
template <typename Ready>
bool waitUntil(Ready ready) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

void BM_ColdMicrophoneStart(benchmark::State& state) {
    testsupport::SoundServer server;
    if (!server.start()) {
        state.SkipWithError(("no sound server: " + server.failure()).c_str());
        return;
    }
    auto system = std::make_shared<platform::audiocapture::PulseAudioCaptureSystem>();
    auto mainQueue = std::make_shared<platform::concurrency::MainQueue>();

    // The bare engine's first buffer from the freshly started server: its sink renders its
    // first block at the latency it had before any stream asked for less, which dwarfs
    // everything else. It is reported on its own; the timed starts come after it.
    const auto timeBareStart = [&system]() -> std::optional<Seconds> {
        auto engine = system->makeEngine();
        std::atomic<bool> delivered{false};
        engine->installTap(
            1024, [&delivered](const platform::audio::PCMBuffer&) { delivered.store(true); });
        const auto start = std::chrono::steady_clock::now();
        engine->prepare();
        engine->start();
        if (!waitUntil([&] { return delivered.load(); })) {
            return std::nullopt;
        }
        const Seconds took = std::chrono::steady_clock::now() - start;
        engine->stop();
        engine->removeTap();
        return took;
    };
    const auto firstStart = timeBareStart();
    if (!firstStart) {
        state.SkipWithError("the sound server delivered nothing");
        return;
    }

    talvoro::kit::AudioRecorder recorder(system, mainQueue);

    Seconds recorderTime{0};
    Seconds engineTime{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        recorder.start();
        if (!waitUntil([&] { return recorder.capturedSampleCount() > 0; })) {
            state.SkipWithError("the recorder delivered nothing");
            return;
        }
        const Seconds took = std::chrono::steady_clock::now() - start;
        recorderTime += took;
        state.SetIterationTime(took.count());
        recorder.stop();
        recorder.drainQueue();

        // The peer: a bare engine's stream, from the start request to its first buffer.
        const auto bare = timeBareStart();
        if (!bare) {
            state.SkipWithError("the bare engine delivered nothing");
            return;
        }
        engineTime += *bare;
        mainQueue->runUntilIdle();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["recorder_ms_to_first_samples"] = recorderTime.count() / runs * 1e3;
    state.counters["engine_ms_to_first_buffer"] = engineTime.count() / runs * 1e3;
    state.counters["ratio_to_engine"] = recorderTime.count() / engineTime.count();
    state.counters["fresh_server_first_buffer_ms"] = firstStart->count() * 1e3;
}

}  // namespace

BENCHMARK(BM_ColdMicrophoneStart)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
