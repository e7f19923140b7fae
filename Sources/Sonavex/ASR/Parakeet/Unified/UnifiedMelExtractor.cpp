/*
 * Turns one window of audio into the mel features and length that an encoder takes. The front end
 * delivers the features frame by frame; the statistics of each band are gathered in that order,
 * over real frames only. The features are then transposed into the output array, where each band
 * is contiguous and can be normalised in place. The constructor fixes the output size, so windows
 * with less audio differ only in their length value and zeroed tail.
 */
#include "Sonavex/ASR/Parakeet/Unified/UnifiedMelExtractor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/DSP/Transpose.h"
#include "Platform/DSP/VectorArithmetic.h"
#include "Sonavex/ASR/Parakeet/Streaming/NemotronMelExtractor.h"
#include "Sonavex/Shared/Int32Input.h"

namespace sonavex {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Each band's mean and deviation over the first `valid` frames of frame-major features. The
// sums of a band run over its frames in order; walking frame by frame keeps the bands side by
// side, so that they are summed as vectors.
struct BandStatistics {
    std::vector<float> mean;
    std::vector<float> deviation;
};

// Needs `valid` of at least 1, since the mean divides by it; features() returns early when there
// are no real frames.
BandStatistics bandStatistics(std::span<const float> flat, std::size_t bands, std::size_t valid) {
    BandStatistics statistics{std::vector<float>(bands, 0.0f), std::vector<float>(bands, 0.0f)};
    for (std::size_t t = 0; t < valid; ++t) {
        platform::dsp::accumulate(flat.subspan(t * bands, bands), statistics.mean);
    }
    for (float& value : statistics.mean) {
        value /= static_cast<float>(valid);
    }
    // This second pass needs the finished means, so it cannot be merged with the first.
    for (std::size_t t = 0; t < valid; ++t) {
        platform::dsp::accumulateSquaredDifferences(flat.subspan(t * bands, bands), statistics.mean,
                                                    statistics.deviation);
    }
    // Five frames divide by 4. A single frame divides by 1 instead of 0, and its deviation becomes
    // just 0.00001.
    const auto divisor = static_cast<float>(std::max<std::size_t>(valid, 2) - 1);
    for (float& value : statistics.deviation) {
        // The added constant keeps a band that never changes from being divided by zero.
        value = std::sqrt(value / divisor) + 0.00001f;
    }
    return statistics;
}

}  // namespace

// A window of 239,360 samples gives 1,496 + 1 = 1,497 frames.
UnifiedMelExtractor::UnifiedMelExtractor(std::int64_t nMels, std::int64_t windowSamples)
    : mel_(NemotronMelExtractor::frontEnd(nMels)),
      nMels_(nMels),
      windowSamples_(windowSamples),
      totalFrames_(windowSamples / hopLength + 1) {}

UnifiedMelExtractor::Features UnifiedMelExtractor::features(std::span<const float> window,
                                                            std::int64_t validCount) {
    auto mel = MLMultiArray::make({1, nMels_, totalFrames_}, MLMultiArrayDataType::float32);
    // A full window of 239,360 real samples counts 1,496 valid frames, so the last of its 1,497
    // frames is zeroed below. The clamp also turns a negative count into 0.
    const std::int64_t validFrames =
        std::clamp<std::int64_t>(validCount / hopLength, 0, totalFrames_);
    auto length = int32Input({1}, validFrames);
    if (validFrames == 0) {
        return {std::move(mel), std::move(length)};
    }
    const auto flat = mel_.computeFlatTransposed(
        window, 0.0f, AudioMelSpectrogram::PaddingMode::center, totalFrames_);
    const auto frames = static_cast<std::size_t>(totalFrames_);
    const auto bands = static_cast<std::size_t>(nMels_);
    const auto valid = static_cast<std::size_t>(validFrames);
    const auto statistics = bandStatistics(flat.mel, bands, valid);
    // This is a view of the output array's own storage, so the writes below fill the returned
    // features.
    const std::span<float> values(mel->data<float>(), frames * bands);
    // After this, band m occupies the `frames` values from m * frames on.
    platform::dsp::transpose(flat.mel, frames, bands, bands, values, frames);
    for (std::size_t m = 0; m < bands; ++m) {
        const auto band = values.subspan(m * frames, frames);
        platform::dsp::subtractThenDivide(band.first(valid), statistics.mean[m],
                                          statistics.deviation[m]);
        // The tail was left out of the statistics. Zero is also the mean of a normalised band, so
        // the padding sits at its average level.
        std::fill(band.begin() + static_cast<std::ptrdiff_t>(valid), band.end(), 0.0f);
    }
    return {std::move(mel), std::move(length)};
}

}  // namespace sonavex
