// The recorder's tap path for a 48 kHz stereo microphone: what one 1,024-frame buffer costs
// on the capture thread while recording (the lock, the mix to mono, the resampling to 16 kHz,
// the output buffer, the append and the level), as a share of the 21.3 ms the buffer lasts,
// and how many allocations it makes.
//
// Buffers reach the recorder through the simulated sound system, as a device would deliver
// them. Its own delivery is measured in the same run on a bare engine whose tap does nothing
// (the peer), so that the recorder's share is the difference. Each recording is stopped after
// 1,000 buffers (21 s) and a new one started, outside the timing, like dictations of that
// length; the allocations counted include the growth of the recording's sample list.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/AudioCapture/SimulatedAudioCapture.h"
#include "TalvoroKit/AudioRecorder.h"
#include "TestSupport/AudioTestSignals.h"

#include "CountedAllocations.h"

namespace {

using platform::audio::PCMBuffer;
using platform::audiocapture::DeviceFormat;
using platform::audiocapture::SimulatedAudioCapture;
using platform::audiocapture::TransportKind;

constexpr double kDeviceRate = 48000;
constexpr std::uint32_t kFrames = 1024;
constexpr double kPeriodSeconds = kFrames / kDeviceRate;
constexpr int kBuffersPerRecording = 1000;

// A second of a 440 Hz tone on the left and 660 Hz on the right, cut into device buffers.
std::vector<PCMBuffer> deviceBuffers() {
    const auto left = audiotest::sine(440, kDeviceRate, 47 * kFrames, 0.4f);
    const auto right = audiotest::sine(660, kDeviceRate, 47 * kFrames, 0.3f);
    std::vector<PCMBuffer> buffers;
    for (std::size_t start = 0; start + kFrames <= left.size(); start += kFrames) {
        buffers.push_back(audiotest::floatBuffer(
            kDeviceRate, {{left.begin() + start, left.begin() + start + kFrames},
                          {right.begin() + start, right.begin() + start + kFrames}}));
    }
    return buffers;
}

std::shared_ptr<SimulatedAudioCapture> stereoDevice() {
    return std::make_shared<SimulatedAudioCapture>(
        SimulatedAudioCapture::Device{1, DeviceFormat{kDeviceRate, 2}, TransportKind::builtIn});
}

void BM_RecorderTapFor48kHzStereo(benchmark::State& state) {
    const auto buffers = deviceBuffers();

    auto recorded = stereoDevice();
    auto mainQueue = std::make_shared<platform::concurrency::MainQueue>();
    talvoro::kit::AudioRecorder recorder(recorded, mainQueue);
    float lastLevel = 0;
    recorder.onLevel = [&lastLevel](float level) { lastLevel = level; };
    recorder.start();
    recorder.drainQueue();

    // The peer: the same delivery to a tap that does nothing.
    auto bare = stereoDevice();
    auto engine = bare->makeEngine();
    engine->installTap(
        kFrames, [](const PCMBuffer& buffer) { benchmark::DoNotOptimize(buffer.frameLength()); });
    engine->start();

    // The first buffers of a recording set the converter up; measure its running state.
    for (int i = 0; i < 10; ++i) {
        recorded->deliver(buffers[static_cast<std::size_t>(i)]);
    }

    std::chrono::duration<double> tapTime{0};
    std::chrono::duration<double> peerTime{0};
    long tapAllocations = 0;
    long peerAllocations = 0;
    long delivered = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& buffer = buffers[next];
        next = (next + 1) % buffers.size();

        const long beforeTap = bench::allocationCount.load();
        const auto tapStart = std::chrono::steady_clock::now();
        recorded->deliver(buffer);
        const auto tapEnd = std::chrono::steady_clock::now();
        tapAllocations += bench::allocationCount.load() - beforeTap;

        const long beforePeer = bench::allocationCount.load();
        const auto peerStart = std::chrono::steady_clock::now();
        bare->deliver(buffer);
        const auto peerEnd = std::chrono::steady_clock::now();
        peerAllocations += bench::allocationCount.load() - beforePeer;

        tapTime += tapEnd - tapStart;
        peerTime += peerEnd - peerStart;
        state.SetIterationTime(std::chrono::duration<double>(tapEnd - tapStart).count());
        if (++delivered % kBuffersPerRecording == 0) {
            benchmark::DoNotOptimize(recorder.stop().samples.data());
            recorder.start();
            recorder.drainQueue();
        }
    }
    benchmark::DoNotOptimize(lastLevel);

    const double buffersRun = static_cast<double>(state.iterations());
    const double recorderSeconds = (tapTime - peerTime).count() / buffersRun;
    state.counters["tap_us_per_buffer"] = tapTime.count() / buffersRun * 1e6;
    state.counters["device_us_per_buffer"] = peerTime.count() / buffersRun * 1e6;
    state.counters["recorder_us_per_buffer"] = recorderSeconds * 1e6;
    state.counters["recorder_share_of_period_%"] = recorderSeconds / kPeriodSeconds * 100;
    state.counters["recorder_allocations_per_buffer"] =
        static_cast<double>(tapAllocations - peerAllocations) / buffersRun;
}

}  // namespace

BENCHMARK(BM_RecorderTapFor48kHzStereo)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
