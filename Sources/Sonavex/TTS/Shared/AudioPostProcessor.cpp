/*
 * Runs up to three recursive filters over one buffer, each reading what the one before it wrote.
 * Filter state lives only within a call, so a signal split over several calls is not filtered as
 * one continuous signal.
 */
#include "Sonavex/TTS/Shared/AudioPostProcessor.h"

#include <cmath>

#include "Platform/DSP/Biquad.h"

namespace sonavex::AudioPostProcessor {

namespace {

constexpr float twoPi = 6.283185f;

bool isFinitePositive(float value) {
    return std::isfinite(value) && value > 0.0f;
}

}  // namespace

void applyTtsPostProcessing(std::span<float> samples, float sampleRate, float deEssAmount,
                            bool smoothing) {
    removeRumble(samples, sampleRate, 80.0f);
    if (deEssAmount < 0.0f) {
        deEss(samples, sampleRate, 6000.0f, deEssAmount);
    }
    if (smoothing) {
        smoothHighFrequencies(samples, sampleRate, 10000.0f);
    }
}

void removeRumble(std::span<float> samples, float sampleRate, float cutoffHz) {
    if (samples.size() < 2 || !isFinitePositive(sampleRate) || !isFinitePositive(cutoffHz)) {
        return;
    }
    const float rc = 1.0f / (twoPi * cutoffHz);
    const float dt = 1.0f / sampleRate;
    // Close to 1 for a low cutoff: 80 Hz at 24000 Hz gives about 0.979.
    const float a = rc / (rc + dt);
    // The unfiltered input is kept apart because the loop overwrites the samples; a constant
    // signal becomes 0 from the second sample on.
    float previousInput = samples[0];
    float output = 0.0f;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const float input = samples[i];
        output = a * (output + input - previousInput);
        previousInput = input;
        samples[i] = output;
    }
}

void deEss(std::span<float> samples, float sampleRate, float cutoffHz, float reductionDb) {
    if (samples.size() < 3 || !isFinitePositive(sampleRate) || !isFinitePositive(cutoffHz) ||
        cutoffHz >= sampleRate / 2.0f || !std::isfinite(reductionDb)) {
        return;
    }
    // Dividing by 40 gives the square root of the amplitude ratio, as the shelf's full effect is
    // gain squared: -6 dB gives about 0.708, and 0.501 at the top of the spectrum.
    const float gain = std::pow(10.0f, reductionDb / 40.0f);
    const float w = twoPi * cutoffHz / sampleRate;
    const float c = std::cos(w);
    const float s = std::sin(w);
    // The sine over twice the quality factor, 2 * 0.707.
    const float alpha = s / 1.414f;
    const float q = 2.0f * std::sqrt(gain) * alpha;

    // Dividing the other five coefficients by a0 normalises it to 1, so it is not passed on.
    const float a0 = (gain + 1.0f) - (gain - 1.0f) * c + q;
    platform::dsp::filterBiquad(samples, {gain * ((gain + 1.0f) + (gain - 1.0f) * c + q) / a0,
                                          -2.0f * gain * ((gain - 1.0f) + (gain + 1.0f) * c) / a0,
                                          gain * ((gain + 1.0f) + (gain - 1.0f) * c - q) / a0,
                                          2.0f * ((gain - 1.0f) - (gain + 1.0f) * c) / a0,
                                          ((gain + 1.0f) - (gain - 1.0f) * c - q) / a0});
}

void smoothHighFrequencies(std::span<float> samples, float sampleRate, float cutoffHz) {
    if (samples.size() < 2 || !isFinitePositive(sampleRate) || !isFinitePositive(cutoffHz)) {
        return;
    }
    const float rc = 1.0f / (twoPi * cutoffHz);
    const float dt = 1.0f / sampleRate;
    // The weight of the new sample: 10000 Hz at 24000 Hz gives about 0.724.
    const float a = dt / (rc + dt);
    // Starting at the first sample instead of 0 avoids a ramp at the beginning, and a constant
    // signal passes unchanged.
    float output = samples[0];
    for (std::size_t i = 1; i < samples.size(); ++i) {
        output = (1.0f - a) * output + a * samples[i];
        samples[i] = output;
    }
}

}  // namespace sonavex::AudioPostProcessor
