// The cost of the log-mel front end against the transforms inside it. The spectrogram should
// cost at most about 1.5 times the bare FFTs of the same frames: everything around the
// transform (pre-emphasis, window, power, filterbank, logarithm, placement) is meant to stay
// small.
//
// The peer is the transform the front end itself runs: the batched real-input DFT of the
// same number of frames, a block at a time, each frame's window of samples copied into it.
// For comparison with the complex transform the front end used to run, the complex DFT of the
// same frames (with its copies in and out) is timed too, as `complex_fft_ms`.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "BareTransforms.h"
#include "ElapsedTime.h"
#include "Platform/DSP/DFT.h"
#include "Sonavex/Shared/LogMelFeatures.h"
#include "SpeechLikeAudio.h"

namespace {

constexpr std::size_t seconds = 60;
constexpr std::size_t framesPerBlock = 32;

// The complex transform of the same frames, real parts in and all bins out.
class ComplexTransforms {
  public:
    explicit ComplexTransforms(const sonavex::AudioMelSpectrogram& spectrogram)
        : fftSize_(static_cast<std::size_t>(spectrogram.nFFT())),
          hop_(static_cast<std::size_t>(spectrogram.hopLength())),
          dft_(*platform::dsp::DFT::forward(fftSize_)),
          realIn_(fftSize_),
          imagIn_(fftSize_),
          realOut_(fftSize_),
          imagOut_(fftSize_) {}

    void run(const std::vector<float>& audio, std::size_t frames) {
        for (std::size_t t = 0; t < frames; ++t) {
            const std::size_t offset = std::min(t * hop_, audio.size() - fftSize_);
            std::copy_n(audio.begin() + static_cast<std::ptrdiff_t>(offset), fftSize_,
                        realIn_.begin());
            dft_.execute(realIn_, imagIn_, realOut_, imagOut_);
            benchmark::DoNotOptimize(realOut_.data());
        }
    }

  private:
    std::size_t fftSize_;
    std::size_t hop_;
    platform::dsp::DFT dft_;
    std::vector<float> realIn_, imagIn_, realOut_, imagOut_;
};

// Times the front end and its peers in turn within each iteration, so that all of them see
// the same state of the machine.
template <typename ComputeFeatures>
void compareWithBareTransforms(benchmark::State& state, ComputeFeatures computeFeatures) {
    const std::vector<float> audio = bench::speechLikeAudio(seconds);
    sonavex::AudioMelSpectrogram spectrogram;
    const auto frames = static_cast<std::size_t>(computeFeatures(spectrogram, audio).melLength);
    bench::BareTransforms bare(static_cast<std::size_t>(spectrogram.nFFT()),
                               static_cast<std::size_t>(spectrogram.winLength()),
                               static_cast<std::size_t>(spectrogram.hopLength()), framesPerBlock);
    ComplexTransforms complex(spectrogram);

    double melSeconds = 0;
    double fftSeconds = 0;
    double complexSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto features = computeFeatures(spectrogram, audio);
        benchmark::DoNotOptimize(features.mel.data());
        melSeconds += bench::secondsSince(start);

        start = std::chrono::steady_clock::now();
        bare.run(audio, frames);
        fftSeconds += bench::secondsSince(start);

        start = std::chrono::steady_clock::now();
        complex.run(audio, frames);
        complexSeconds += bench::secondsSince(start);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["mel_ms"] = melSeconds / iterations * 1e3;
    state.counters["fft_ms"] = fftSeconds / iterations * 1e3;
    state.counters["complex_fft_ms"] = complexSeconds / iterations * 1e3;
    state.counters["ratio"] = melSeconds / fftSeconds;
}

void BM_LogMelAgainstBareFFTs(benchmark::State& state) {
    compareWithBareTransforms(
        state, [](sonavex::AudioMelSpectrogram& spectrogram, const std::vector<float>& audio) {
            return spectrogram.computeFlat(audio);
        });
}

void BM_FrameMajorLogMelAgainstBareFFTs(benchmark::State& state) {
    compareWithBareTransforms(
        state, [](sonavex::AudioMelSpectrogram& spectrogram, const std::vector<float>& audio) {
            return spectrogram.computeFlatTransposed(audio);
        });
}

BENCHMARK(BM_LogMelAgainstBareFFTs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameMajorLogMelAgainstBareFFTs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
