#include "Sonavex/ASR/Parakeet/Unified/UnifiedMelExtractor.h"

#include <algorithm>
#include <cmath>

#include "Platform/DSP/Transpose.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMelExtractor.h"

namespace sonavex {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Normalises the first `valid` values of one band and zeroes the rest.
void normaliseBand(std::span<float> band, std::int64_t valid) {
    const auto head = band.first(static_cast<std::size_t>(valid));
    float total = 0;
    for (const float value : head) {
        total += value;
    }
    const float mean = total / static_cast<float>(valid);
    float squares = 0;
    for (const float value : head) {
        squares += (value - mean) * (value - mean);
    }
    const float variance = squares / static_cast<float>(std::max<std::int64_t>(valid - 1, 1));
    const float deviation = std::sqrt(variance) + 0.00001f;
    for (float& value : head) {
        value = (value - mean) / deviation;
    }
    std::fill(band.begin() + valid, band.end(), 0.0f);
}

}  // namespace

UnifiedMelExtractor::UnifiedMelExtractor(std::int64_t nMels, std::int64_t windowSamples)
    : mel_(NemotronMelExtractor::frontEnd(nMels)),
      nMels_(nMels),
      windowSamples_(windowSamples),
      totalFrames_(windowSamples / hopLength + 1) {}

UnifiedMelExtractor::Features UnifiedMelExtractor::features(std::span<const float> window,
                                                            std::int64_t validCount) {
    auto mel = MLMultiArray::make({1, nMels_, totalFrames_}, MLMultiArrayDataType::float32);
    const std::int64_t validFrames =
        std::clamp<std::int64_t>(validCount / hopLength, 0, totalFrames_);
    auto length = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    length->data<std::int32_t>()[0] = static_cast<std::int32_t>(validFrames);
    if (validFrames == 0) {
        return {std::move(mel), std::move(length)};
    }
    const auto flat = mel_.computeFlatTransposed(
        window, 0.0f, AudioMelSpectrogram::PaddingMode::center, totalFrames_);
    const auto frames = static_cast<std::size_t>(totalFrames_);
    const auto bands = static_cast<std::size_t>(nMels_);
    const std::span<float> values(mel->data<float>(), frames * bands);
    platform::dsp::transpose(flat.mel, frames, bands, bands, values, frames);
    for (std::size_t m = 0; m < bands; ++m) {
        normaliseBand(values.subspan(m * frames, frames), validFrames);
    }
    return {std::move(mel), std::move(length)};
}

}  // namespace sonavex
