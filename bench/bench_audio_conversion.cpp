// Converting a ten-minute 44.1 kHz stereo recording to the engine's 16 kHz mono through the
// file path every recognizer uses: decoding in one-second pieces, first-channel extraction
// and one very-high-quality resampling pass. Reported as times faster than real time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "Platform/Audio/AudioFileWriter.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

constexpr double kSampleRate = 44100;
constexpr double kSeconds = 600;

// A 16-bit stereo WAV: a slow tone sweep on the left, a modulated tone on the right.
void writeRecording(const std::filesystem::path& path) {
    using platform::audio::PCMBuffer;
    auto writer = platform::audio::AudioFileWriter::createWAV(
        path, {kSampleRate, 2, platform::audio::WAVSampleEncoding::pcm16});
    const auto framesPerPiece = static_cast<std::uint32_t>(kSampleRate);
    auto piece = PCMBuffer::make(writer.processingFormat(), framesPerPiece).value();
    double phase = 0;
    for (int second = 0; second < static_cast<int>(kSeconds); ++second) {
        for (std::uint32_t frame = 0; frame < framesPerPiece; ++frame) {
            const double time = second + frame / kSampleRate;
            phase += 2 * std::numbers::pi * (200 + 3 * time) / kSampleRate;
            piece.floatChannelData(0)[frame] = 0.5f * static_cast<float>(std::sin(phase));
            piece.floatChannelData(1)[frame] =
                0.25f * static_cast<float>(std::sin(phase * 7.3) * std::cos(phase * 0.11));
        }
        piece.setFrameLength(framesPerPiece);
        writer.write(piece);
    }
    writer.close();
}

void BM_ResampleTenMinuteFileToSixteenKilohertzMono(benchmark::State& state,
                                                    const std::filesystem::path* path) {
    const sonavex::AudioConverter converter;
    std::chrono::duration<double> spent{0};
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto samples = converter.resampleAudioFile(*path);
        benchmark::DoNotOptimize(samples.data());
        spent += std::chrono::steady_clock::now() - started;
    }
    state.counters["times faster than real time"] =
        kSeconds * static_cast<double>(state.iterations()) / spent.count();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const testsupport::TemporaryDirectory folder;
    const auto path = folder / "ten-minutes.wav";
    writeRecording(path);
    benchmark::RegisterBenchmark("BM_ResampleTenMinuteFileToSixteenKilohertzMono",
                                 BM_ResampleTenMinuteFileToSixteenKilohertzMono, &path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
