#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sonavex {

// Which frames of a local speaker's activity the embedding extractor embeds. Pure functions
// over one window's masks; safe from any thread.
namespace EmbeddingMaskSelection {

// A weight above this counts a frame as active.
inline constexpr float activeWeight = 0.001f;

enum class Outcome {
    // Nothing usable: no activity, too little without overlap, or a mask summing to nothing.
    empty,
    // The mask without overlapped frames.
    clean,
    // The full mask, because the clean one held fewer than the minimum frames.
    fallback,
};

struct Selection {
    Outcome outcome = Outcome::empty;
    // The mask to embed (F values); empty for Outcome::empty.
    std::vector<float> mask;
    float sum = 0;
};

// Per frame of a window's weights (frames rows of `speakers` values), whether at least two
// speakers are active in it.
std::vector<bool> overlappedFrames(std::span<const float> weights, std::int64_t frames,
                                   std::int64_t speakers);

// Frames a clean mask needs: ⌈minimum seconds ÷ frame duration⌉, at least 1; 1 when the frame
// duration is not positive. Saturates instead of overflowing.
std::int64_t minimumFrames(double minimumSeconds, double frameDuration);

// Chooses the mask of one speaker: nothing when its sum is not positive; with the overlapped
// frames removed (none when `overlapped` is empty), nothing when what is left sums below
// 0.2 × F; that clean mask when it sums to at least `minFrames`, else the full mask; nothing
// when the chosen sum is not positive.
Selection select(std::span<const float> mask, const std::vector<bool>& overlapped,
                 std::int64_t minFrames);

// dot(a, b) ÷ (‖a‖ ‖b‖) in Float; 0 when a is empty, the lengths differ or a norm is 0.
float maskCosineSimilarity(std::span<const float> a, std::span<const float> b);

// The first and last frame whose weight is above activeWeight; (0, 0) when there is none.
struct FrameRange {
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
};
FrameRange activeFrameRange(std::span<const float> mask);

}  // namespace EmbeddingMaskSelection

}  // namespace sonavex
