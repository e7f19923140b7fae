#pragma once

#include <cstdint>
#include <vector>

namespace sonavex {

// What a synthesizer hands back for a whole text: mono samples and the rate they play at, in
// Hz (24 kHz, the rate of every synthesizer that returns it).
struct SynthesizedAudio {
    std::vector<float> samples;
    std::int64_t sampleRate = 24000;
};

}  // namespace sonavex
