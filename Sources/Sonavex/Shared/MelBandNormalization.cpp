#include "Sonavex/Shared/MelBandNormalization.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/DSP/ColumnStatistics.h"
#include "Platform/DSP/Transpose.h"

namespace sonavex {

namespace {

// Frames normalised together before they are moved into the bands.
constexpr std::size_t blockFrames = 64;

}  // namespace

// The sums run along the frames as they lie in memory, across the bands in vector registers; a
// block of frames is normalised as it lies and then moved into the bands, so that no pass
// strides through the whole spectrogram once per band.
void normalizeMelBands(std::span<const float> frames, std::int64_t validFrames, double epsilon,
                       std::span<const std::span<float>> bands) {
    const auto bandCount = static_cast<std::int64_t>(bands.size());
    const bool bandsHoldValidFrames = std::ranges::all_of(bands, [&](std::span<float> band) {
        return static_cast<std::int64_t>(band.size()) >= validFrames;
    });
    if (validFrames < 0 || static_cast<std::int64_t>(frames.size()) < validFrames * bandCount ||
        !bandsHoldValidFrames) {
        throw std::invalid_argument("cannot normalise " + std::to_string(validFrames) +
                                    " frames of " + std::to_string(bandCount) + " mel bands");
    }
    const std::size_t width = bands.size();
    if (width == 0) {
        return;
    }
    const auto valid = static_cast<std::size_t>(validFrames);
    const auto validValues = frames.first(valid * width);
    std::vector<double> means(width, 0.0);
    platform::dsp::addColumns(validValues, width, means);
    for (double& mean : means) {
        mean = valid > 0 ? mean / static_cast<double>(valid) : 0.0;
    }
    std::vector<double> scales(width, 0.0);
    platform::dsp::addSquaredDeviations(validValues, width, means, scales);
    for (double& scale : scales) {
        const double variance = valid > 1 ? scale / static_cast<double>(valid - 1) : 0.0;
        double deviation = std::sqrt(variance);
        if (!std::isfinite(deviation)) {
            deviation = 0.0;
        }
        scale = 1.0 / (deviation + epsilon);
    }
    std::vector<float> normalised(blockFrames * width);
    std::vector<float> transposed(blockFrames * width);
    for (std::size_t first = 0; first < valid; first += blockFrames) {
        const std::size_t count = std::min(blockFrames, valid - first);
        platform::dsp::standardizeColumns(validValues.subspan(first * width, count * width), width,
                                          means, scales, normalised);
        platform::dsp::transpose(normalised, count, width, width, transposed, count);
        for (std::size_t b = 0; b < width; ++b) {
            std::copy_n(transposed.begin() + static_cast<std::ptrdiff_t>(b * count), count,
                        bands[b].begin() + static_cast<std::ptrdiff_t>(first));
        }
    }
    for (const auto band : bands) {
        std::fill(band.begin() + validFrames, band.end(), 0.0f);
    }
}

}  // namespace sonavex
