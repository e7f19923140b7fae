#pragma once

// Speaker scores for diarizer stand-ins: two speakers taking turns every 20 frames, so that the
// diarizer has turns to follow.

#include <cstddef>
#include <cstdint>
#include <span>

namespace bench {

// Fills frame-major `scores` of `speakers` columns: in frame f, speaker (f ÷ 20) mod 2 at 0.9
// and the others at 0.05.
inline void fillSpeakerTurns(std::span<float> scores, std::int64_t speakers) {
    const auto width = static_cast<std::size_t>(speakers);
    for (std::size_t f = 0; f < scores.size() / width; ++f) {
        for (std::size_t s = 0; s < width; ++s) {
            scores[f * width + s] = s == (f / 20) % 2 ? 0.9f : 0.05f;
        }
    }
}

}  // namespace bench
