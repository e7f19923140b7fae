// Converting a ten-minute 44.1 kHz stereo recording to the engine's 16 kHz mono through the
// file path every recognizer uses (the first channel, one very-high-quality resampling pass),
// measured two ways:
//
// - as whole processes against sox converting the same file in the same run
//   (`sox in.wav -t f32 out.raw remix 1 rate -v -s 16000`, the first channel with sox's
//   very-high-quality steep resampler): this program runs itself in its "convert one file"
//   mode, which reads the file, converts it and writes the raw floats like sox does. Each
//   round runs both, taking turns at going first; reported are the median times, the median
//   of the rounds' time ratios (ours ÷ sox, below 1 when we are faster), the median system
//   time and page faults of each, the largest peak resident memory of each (the kernel's own
//   accounting of the finished child), the size of the converted audio and its pages for
//   comparison, and how far our samples lie from sox's. A peak below what this program held
//   when starting the children (reported as the floor) reads as that floor. Aim: a ratio at
//   or below 1, and page faults within twice sox's plus the converted audio's own pages;
// - the same beside a load of our own: one busy thread per processor for the whole run, so
//   that both processes compete for the processors as on a loaded machine, where the time
//   the kernel spends on page faults tells;
// - in this process, as times faster than real time.
//
// `bench_audio_conversion --convert IN.wav OUT.raw` is the child mode.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Audio/AudioFileWriter.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "TestSupport/TemporaryDirectory.h"

#include "ChildProcess.h"
#include "RoundSpread.h"

extern char** environ;

namespace {

constexpr double kSampleRate = 44100;
constexpr double kSeconds = 600;
constexpr double kMegabyte = 1024.0 * 1024.0;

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

// The child mode: the file converted the engine's way, written as raw native floats.
int convertOneFile(const char* input, const char* output) {
    try {
        const auto samples = sonavex::AudioConverter().resampleAudioFile(input);
        std::FILE* file = std::fopen(output, "wb");
        if (file == nullptr ||
            std::fwrite(samples.data(), sizeof(float), samples.size(), file) != samples.size() ||
            std::fclose(file) != 0) {
            std::cerr << "cannot write " << output << "\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}

std::vector<float> readRawFloats(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::vector<float> samples(std::filesystem::file_size(path) / sizeof(float));
    stream.read(reinterpret_cast<char*>(samples.data()),
                static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}

struct Files {
    std::filesystem::path recording;
    std::filesystem::path folder;
};

// One thread per processor spinning until the object goes.
class BusyLoad {
  public:
    BusyLoad() {
        for (unsigned thread = 0; thread < std::max(1u, std::thread::hardware_concurrency());
             ++thread) {
            threads_.emplace_back([this] {
                std::uint64_t spins = 0;
                while (!stop_.load(std::memory_order_relaxed)) {
                    benchmark::DoNotOptimize(++spins);
                }
            });
        }
    }
    ~BusyLoad() {
        stop_ = true;
        for (auto& thread : threads_) {
            thread.join();
        }
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

void BM_WholeProcessConversionAgainstSox(benchmark::State& state, const Files* files,
                                         bool underLoad) {
    const std::unique_ptr<BusyLoad> load = underLoad ? std::make_unique<BusyLoad>() : nullptr;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto oursOutput = files->folder / "ours.raw";
    const auto soxOutput = files->folder / "sox.raw";
    const std::vector<std::string> ours{self, "--convert", files->recording.string(),
                                        oursOutput.string()};
    const std::vector<std::string> sox{"sox",
                                       files->recording.string(),
                                       "-t",
                                       "f32",
                                       soxOutput.string(),
                                       "remix",
                                       "1",
                                       "rate",
                                       "-v",
                                       "-s",
                                       "16000"};

    std::vector<double> oursSeconds;
    std::vector<double> soxSeconds;
    std::vector<double> ratios;
    std::vector<double> oursSystem;
    std::vector<double> soxSystem;
    std::vector<double> oursFaults;
    std::vector<double> soxFaults;
    double oursPeak = 0;
    double soxPeak = 0;
    double peakFloor = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        try {
            bench::ChildRun oursRun{};
            bench::ChildRun soxRun{};
            if (oursFirst) {
                oursRun = bench::runChild(ours);
                soxRun = bench::runChild(sox);
            } else {
                soxRun = bench::runChild(sox);
                oursRun = bench::runChild(ours);
            }
            oursFirst = !oursFirst;
            oursSeconds.push_back(oursRun.wallSeconds);
            soxSeconds.push_back(soxRun.wallSeconds);
            ratios.push_back(oursRun.wallSeconds / soxRun.wallSeconds);
            oursSystem.push_back(oursRun.systemSeconds);
            soxSystem.push_back(soxRun.systemSeconds);
            oursFaults.push_back(oursRun.pageFaults);
            soxFaults.push_back(soxRun.pageFaults);
            oursPeak = std::max(oursPeak, oursRun.peakMegabytes);
            soxPeak = std::max(soxPeak, soxRun.peakMegabytes);
            peakFloor =
                std::max({peakFloor, oursRun.peakFloorMegabytes, soxRun.peakFloorMegabytes});
            state.SetIterationTime(oursRun.wallSeconds);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
    }

    const auto oursSamples = readRawFloats(oursOutput);
    const auto soxSamples = readRawFloats(soxOutput);
    const std::size_t common = std::min(oursSamples.size(), soxSamples.size());
    double largestDifference = 0;
    for (std::size_t index = 0; index < common; ++index) {
        largestDifference =
            std::max(largestDifference,
                     static_cast<double>(std::fabs(oursSamples[index] - soxSamples[index])));
    }

    state.counters["ours_s"] = bench::median(oursSeconds);
    state.counters["sox_s"] = bench::median(soxSeconds);
    state.counters["time_ratio_to_sox"] = bench::median(ratios);
    state.counters["ours_system_s"] = bench::median(oursSystem);
    state.counters["sox_system_s"] = bench::median(soxSystem);
    state.counters["ours_page_faults"] = bench::median(oursFaults);
    state.counters["sox_page_faults"] = bench::median(soxFaults);
    state.counters["output_pages"] =
        std::ceil(static_cast<double>(oursSamples.size() * sizeof(float)) /
                  static_cast<double>(::sysconf(_SC_PAGESIZE)));
    state.counters["ours_peak_MB"] = oursPeak;
    state.counters["sox_peak_MB"] = soxPeak;
    state.counters["peak_floor_MB"] = peakFloor;
    state.counters["output_MB"] =
        static_cast<double>(oursSamples.size() * sizeof(float)) / kMegabyte;
    state.counters["samples_more_than_sox"] =
        static_cast<double>(oursSamples.size()) - static_cast<double>(soxSamples.size());
    state.counters["largest_difference_to_sox"] = largestDifference;
}

void BM_ResampleTenMinuteFileToSixteenKilohertzMono(benchmark::State& state, const Files* files) {
    const sonavex::AudioConverter converter;
    std::chrono::duration<double> spent{0};
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto samples = converter.resampleAudioFile(files->recording);
        benchmark::DoNotOptimize(samples.data());
        spent += std::chrono::steady_clock::now() - started;
    }
    state.counters["times faster than real time"] =
        kSeconds * static_cast<double>(state.iterations()) / spent.count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--convert") {
        return convertOneFile(argv[2], argv[3]);
    }
    benchmark::Initialize(&argc, argv);
    const testsupport::TemporaryDirectory folder;
    const Files files{folder / "ten-minutes.wav", folder.path()};
    writeRecording(files.recording);
    benchmark::RegisterBenchmark("BM_WholeProcessConversionAgainstSox",
                                 BM_WholeProcessConversionAgainstSox, &files, false)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(6);
    benchmark::RegisterBenchmark("BM_WholeProcessConversionAgainstSoxUnderLoad",
                                 BM_WholeProcessConversionAgainstSox, &files, true)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(6);
    benchmark::RegisterBenchmark("BM_ResampleTenMinuteFileToSixteenKilohertzMono",
                                 BM_ResampleTenMinuteFileToSixteenKilohertzMono, &files)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
