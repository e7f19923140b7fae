#pragma once

// A signal with the energy of speech for front-end benchmarks: a 220 Hz tone in steady noise,
// the same samples on every run.

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace bench {

inline std::vector<float> speechLikeAudio(std::size_t seconds, std::size_t sampleRate = 16000) {
    std::mt19937 generator(7);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> audio(sampleRate * seconds);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        const float time = static_cast<float>(i) / static_cast<float>(sampleRate);
        audio[i] = 0.3f * std::sin(2.0f * 3.14159265f * 220.0f * time) + noise(generator);
    }
    return audio;
}

}  // namespace bench
