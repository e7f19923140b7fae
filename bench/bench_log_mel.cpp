// The cost of the log-mel front end against the transforms inside it. The spectrogram should
// cost at most about 1.5 times the bare FFTs of the same frames: everything around the
// transform (window, power, filterbank, logarithm, placement) is meant to stay small.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "Platform/DSP/DFT.h"
#include "Sonavex/Shared/LogMelFeatures.h"

namespace {

constexpr std::size_t sampleRate = 16000;
constexpr std::size_t seconds = 60;

std::vector<float> speechLikeAudio() {
    std::mt19937 generator(7);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> audio(sampleRate * seconds);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        const float time = static_cast<float>(i) / sampleRate;
        audio[i] = 0.3f * std::sin(2.0f * 3.14159265f * 220.0f * time) + noise(generator);
    }
    return audio;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_LogMelAgainstBareFFTs(benchmark::State& state) {
    const std::vector<float> audio = speechLikeAudio();
    sonavex::AudioMelSpectrogram spectrogram;
    const std::size_t fftSize = static_cast<std::size_t>(spectrogram.nFFT());
    const std::size_t frames = spectrogram.computeFlat(audio).melLength;

    auto dft = platform::dsp::DFT::forward(fftSize);
    std::vector<float> realIn(fftSize), imagIn(fftSize), realOut(fftSize), imagOut(fftSize);

    double melSeconds = 0;
    double fftSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto features = spectrogram.computeFlat(audio);
        benchmark::DoNotOptimize(features.mel.data());
        melSeconds += secondsSince(start);

        start = std::chrono::steady_clock::now();
        for (std::size_t t = 0; t < frames; ++t) {
            const std::size_t offset = t * static_cast<std::size_t>(spectrogram.hopLength());
            std::copy_n(audio.begin() +
                            static_cast<std::ptrdiff_t>(std::min(offset, audio.size() - fftSize)),
                        fftSize, realIn.begin());
            dft->execute(realIn, imagIn, realOut, imagOut);
            benchmark::DoNotOptimize(realOut.data());
        }
        fftSeconds += secondsSince(start);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["mel_ms"] = melSeconds / iterations * 1e3;
    state.counters["fft_ms"] = fftSeconds / iterations * 1e3;
    state.counters["ratio"] = melSeconds / fftSeconds;
}

BENCHMARK(BM_LogMelAgainstBareFFTs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
