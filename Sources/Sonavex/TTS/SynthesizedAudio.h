#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace sonavex {

// What a synthesizer hands back for a whole text: mono samples and the rate they play at, in Hz.
// The rate is the one the synthesizer produced, which differs between families (24 kHz for most,
// 44.1 kHz for Supertonic-3, 48 kHz for LuxTTS), so there is no default: every synthesizer sets
// it, and an audio without a rate does not compile.
struct SynthesizedAudio {
    SynthesizedAudio(std::vector<float> samples, std::int64_t sampleRate)
        : samples(std::move(samples)), sampleRate(sampleRate) {}

    std::vector<float> samples;
    std::int64_t sampleRate;
};

}  // namespace sonavex
