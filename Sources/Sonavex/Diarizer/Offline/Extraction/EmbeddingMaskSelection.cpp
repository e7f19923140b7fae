#include "Sonavex/Diarizer/Offline/Extraction/EmbeddingMaskSelection.h"

#include <cmath>

#include "Platform/DSP/VectorProducts.h"
#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex::EmbeddingMaskSelection {

namespace {

float sumOf(std::span<const float> values) {
    float sum = 0;
    for (const float value : values) {
        sum += value;
    }
    return sum;
}

}  // namespace

std::vector<bool> overlappedFrames(std::span<const float> weights, std::int64_t frames,
                                   std::int64_t speakers) {
    std::vector<bool> overlapped(static_cast<std::size_t>(frames));
    for (std::int64_t f = 0; f < frames; ++f) {
        int active = 0;
        for (std::int64_t s = 0; s < speakers; ++s) {
            active += weights[static_cast<std::size_t>(f * speakers + s)] > activeWeight ? 1 : 0;
        }
        overlapped[static_cast<std::size_t>(f)] = active >= 2;
    }
    return overlapped;
}

std::int64_t minimumFrames(double minimumSeconds, double frameDuration) {
    if (!(frameDuration > 0)) {
        return 1;
    }
    const double frames = std::ceil(minimumSeconds / frameDuration);
    if (!(frames >= 1)) {
        return 1;
    }
    return ConfigChecks::saturatingInt64(frames);
}

Selection select(std::span<const float> mask, const std::vector<bool>& overlapped,
                 std::int64_t minFrames) {
    const float fullSum = sumOf(mask);
    if (!(fullSum > 0)) {
        return {};
    }
    std::vector<float> clean(mask.begin(), mask.end());
    if (!overlapped.empty()) {
        for (std::size_t f = 0; f < clean.size(); ++f) {
            if (overlapped[f]) {
                clean[f] = 0;
            }
        }
    }
    const float cleanSum = sumOf(clean);
    if (cleanSum < 0.2f * static_cast<float>(mask.size())) {
        return {};
    }
    if (cleanSum >= static_cast<float>(minFrames)) {
        return {Outcome::clean, std::move(clean), cleanSum};
    }
    return {Outcome::fallback, std::vector<float>(mask.begin(), mask.end()), fullSum};
}

float maskCosineSimilarity(std::span<const float> a, std::span<const float> b) {
    if (a.empty() || a.size() != b.size()) {
        return 0;
    }
    const float denominator =
        std::sqrt(platform::dsp::sumOfSquares(a)) * std::sqrt(platform::dsp::sumOfSquares(b));
    return denominator > 0 ? platform::dsp::dotProduct(a, b) / denominator : 0;
}

FrameRange activeFrameRange(std::span<const float> mask) {
    FrameRange range;
    bool found = false;
    for (std::size_t f = 0; f < mask.size(); ++f) {
        if (mask[f] > activeWeight) {
            if (!found) {
                range.startFrame = static_cast<std::int64_t>(f);
                found = true;
            }
            range.endFrame = static_cast<std::int64_t>(f);
        }
    }
    return range;
}

}  // namespace sonavex::EmbeddingMaskSelection
