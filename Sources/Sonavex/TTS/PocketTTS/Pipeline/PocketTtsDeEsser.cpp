#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsDeEsser.h"

namespace sonavex::PocketTtsSynthesizer {

namespace {

// RC / (RC + 1/24000) for RC = 1 / (2π · 80), in single precision.
constexpr float highPassCoefficient = 0.9794857F;

// The shelf's difference equation y[n] = b0·x[n] + b1·x[n−1] + b2·x[n−2] − a1·y[n−1] − a2·y[n−2].
constexpr float shelfB0 = 0.84139514F;
constexpr float shelfB1 = 0.085031606F;
constexpr float shelfB2 = 0.14581876F;
constexpr float shelfA1 = -0.10106043F;
constexpr float shelfA2 = 0.17330593F;

void highPass(std::span<float> x) {
    float previousInput = x[0];
    float previousOutput = 0.0F;
    for (std::size_t n = 1; n < x.size(); ++n) {
        const float y = highPassCoefficient * (previousOutput + x[n] - previousInput);
        previousInput = x[n];
        x[n] = y;
        previousOutput = y;
    }
}

void highShelf(std::span<float> x) {
    float z1 = 0.0F;
    float z2 = 0.0F;
    for (float& sample : x) {
        const float v = sample;
        const float y = shelfB0 * v + z1;
        z1 = shelfB1 * v - shelfA1 * y + z2;
        z2 = shelfB2 * v - shelfA2 * y;
        sample = y;
    }
}

}  // namespace

void deEss(std::span<float> samples) {
    if (samples.size() >= 2) {
        highPass(samples);
    }
    if (samples.size() >= 3) {
        highShelf(samples);
    }
}

}  // namespace sonavex::PocketTtsSynthesizer
