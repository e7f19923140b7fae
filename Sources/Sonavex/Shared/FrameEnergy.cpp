/*
 * Sums the squares of each frame's samples, over a whole buffer or as samples arrive in pieces.
 * The meter gathers samples until a block of eight frames is full, measures it with sumsOfSquares
 * and appends the results to its sums. finish() measures the whole frames left over and hands the
 * sums out.
 */
#include "Sonavex/Shared/FrameEnergy.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace sonavex {

namespace {

// Frames whose sums run side by side.
constexpr std::int64_t framesSideBySide = 8;

}  // namespace

void sumsOfSquares(const float* samples, std::int64_t frameSamples, std::int64_t count,
                   float* sums) {
    std::int64_t frame = 0;
    for (; frame + framesSideBySide <= count; frame += framesSideBySide) {
        const float* first = samples + frame * frameSamples;
        float partial[framesSideBySide] = {};
        for (std::int64_t i = 0; i < frameSamples; ++i) {
            for (std::int64_t lane = 0; lane < framesSideBySide; ++lane) {
                // With 160-sample frames, sample 3 of lane 2 is first[323].
                const float sample = first[lane * frameSamples + i];
                partial[lane] += sample * sample;
            }
        }
        std::copy(std::begin(partial), std::end(partial), sums + frame);
    }
    // Up to seven frames remain; they add their samples in the same order as the lanes above.
    for (; frame < count; ++frame) {
        const float* first = samples + frame * frameSamples;
        float sum = 0;
        for (std::int64_t i = 0; i < frameSamples; ++i) {
            sum += first[i] * first[i];
        }
        sums[frame] = sum;
    }
}

// `frameSamples` must be at least 1, since measurePending divides by it.
FrameEnergyMeter::FrameEnergyMeter(std::int64_t frameSamples) : frameSamples_(frameSamples) {
    pending_.reserve(static_cast<std::size_t>(framesSideBySide * frameSamples_));
}

void FrameEnergyMeter::add(std::span<const float> samples) {
    const auto block = static_cast<std::size_t>(framesSideBySide * frameSamples_);
    while (!samples.empty()) {
        // Takes no more than fills the block, so the reserved capacity is enough. With 160-sample
        // frames a block is 1,280: if 1,000 are pending and 500 arrive, 280 complete the block and
        // 220 wait.
        const std::size_t taken = std::min(samples.size(), block - pending_.size());
        pending_.insert(pending_.end(), samples.begin(),
                        samples.begin() + static_cast<std::ptrdiff_t>(taken));
        samples = samples.subspan(taken);
        if (pending_.size() == block) {
            measurePending();
        }
    }
}

FrameEnergy FrameEnergyMeter::finish() {
    measurePending();
    // Drops the partial frame, which would otherwise run into the next recording.
    pending_.clear();
    return {frameSamples_, std::exchange(sums_, {})};
}

void FrameEnergyMeter::measurePending() {
    const auto frames = static_cast<std::int64_t>(pending_.size()) / frameSamples_;
    if (frames == 0) {
        return;
    }
    const auto measured = sums_.size();
    sums_.resize(measured + static_cast<std::size_t>(frames));
    sumsOfSquares(pending_.data(), frameSamples_, frames, sums_.data() + measured);
    pending_.erase(pending_.begin(), pending_.begin() + frames * frameSamples_);
}

}  // namespace sonavex
