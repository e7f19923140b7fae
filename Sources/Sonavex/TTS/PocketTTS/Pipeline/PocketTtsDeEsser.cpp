/*
 * Filters speech samples in place in two passes, the second reading what the first wrote. The
 * high-pass starts afresh on each call, so one signal split over several calls differs at the
 * joins.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsDeEsser.h"

#include "Platform/DSP/Biquad.h"

namespace sonavex::PocketTtsSynthesizer {

namespace {

// RC / (RC + 1/24000) for RC = 1 / (2π · 80), in single precision.
constexpr float highPassCoefficient = 0.9794857F;

// The high shelf's section.
constexpr platform::dsp::BiquadCoefficients deEsserHighShelf{0.84139514F, 0.085031606F, 0.14581876F,
                                                             -0.10106043F, 0.17330593F};

void highPass(std::span<float> x) {
    float previousInput = x[0];
    float previousOutput = 0.0F;
    for (std::size_t n = 1; n < x.size(); ++n) {
        const float y = highPassCoefficient * (previousOutput + x[n] - previousInput);
        // The raw sample must be saved before its slot is overwritten, since the next difference
        // needs it. The input 1, 1, 2 becomes 1, 0, 0.979.
        previousInput = x[n];
        x[n] = y;
        previousOutput = y;
    }
}

}  // namespace

void deEss(std::span<float> samples) {
    if (samples.size() >= 2) {
        highPass(samples);
    }
    if (samples.size() >= 3) {
        platform::dsp::filterBiquad(samples, deEsserHighShelf);
    }
}

}  // namespace sonavex::PocketTtsSynthesizer
