/*
 * Reduces a window's frame-by-speaker activity to one mask and one total per local speaker, in
 * passes over the frames.
 */
#include "Sonavex/Diarizer/Core/SpeakerMasks.h"

namespace sonavex {

void fillSpeakerMasks(const DecodedSegmentation& segmentation,
                      std::vector<std::vector<float>>& masks) {
    const auto frames = static_cast<std::size_t>(segmentation.frameCount());
    masks.resize(localSpeakerCount);
    // Resizing leaves old values in reused storage; the loop below overwrites every element, so
    // nothing stale survives.
    for (auto& mask : masks) {
        mask.resize(frames);
    }
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const auto f = static_cast<std::int64_t>(frame);
        float active = 0;
        for (std::int64_t speaker = 0; speaker < localSpeakerCount; ++speaker) {
            active += segmentation.activity(f, speaker);
        }
        // Activities 1, 0, 1 sum to 2 and zero all three masks in that frame; 0, 1, 0 is copied
        // unchanged.
        const float weight = active < 2 ? 1.0f : 0.0f;
        for (std::int64_t speaker = 0; speaker < localSpeakerCount; ++speaker) {
            masks[static_cast<std::size_t>(speaker)][frame] =
                weight * segmentation.activity(f, speaker);
        }
    }
}

std::array<float, localSpeakerCount> speakerActivities(const DecodedSegmentation& segmentation) {
    std::array<float, localSpeakerCount> activities{};
    for (std::int64_t frame = 0; frame < segmentation.frameCount(); ++frame) {
        for (std::int64_t speaker = 0; speaker < localSpeakerCount; ++speaker) {
            // Sums activity values, which equals a frame count when they are 0 or 1.
            activities[static_cast<std::size_t>(speaker)] += segmentation.activity(frame, speaker);
        }
    }
    return activities;
}

}  // namespace sonavex
