/*
 * Judges audio by its length and level, collecting every issue found, and judges embeddings by
 * finiteness and norm with a plain yes or no.
 */
#include "Sonavex/Diarizer/Segmentation/AudioValidation.h"

#include <algorithm>
#include <cmath>

#include "Platform/DSP/VectorRMS.h"

namespace sonavex {

namespace {

constexpr float sampleRate = 16000;

}  // namespace

AudioValidationResult AudioValidation::validateAudio(std::span<const float> samples) {
    AudioValidationResult result;
    result.durationSeconds = static_cast<float>(samples.size()) / sampleRate;
    if (result.durationSeconds < 1.0f) {
        result.issues.emplace_back("Audio too short (minimum 1 second)");
    }
    // Not an alternative to the length check: empty input has a duration of 0 s and so collects
    // both issues.
    if (samples.empty()) {
        result.issues.emplace_back("No audio data");
    }
    if (platform::dsp::rootMeanSquare(samples) < 0.01f) {
        result.issues.emplace_back("Audio too quiet or silent");
    }
    result.isValid = result.issues.empty();
    return result;
}

bool AudioValidation::validateEmbedding(std::span<const float> embedding) {
    // Finiteness is checked before the norm because an infinite value would give an infinite norm,
    // which passes the threshold below.
    if (embedding.empty() || !std::all_of(embedding.begin(), embedding.end(),
                                          [](float v) { return std::isfinite(v); })) {
        return false;
    }
    // Summed in double so that large finite floats do not overflow: 1e30 squared is 1e60, far
    // beyond the range of float.
    double squares = 0;
    for (const float value : embedding) {
        squares += static_cast<double>(value) * value;
    }
    // Compared in single precision, so that a norm of exactly 0.1f is not above 0.1.
    return static_cast<float>(std::sqrt(squares)) > 0.1f;
}

}  // namespace sonavex
