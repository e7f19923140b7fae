#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModel.h"
#include "Sonavex/Diarizer/PowersetDecoding.h"
#include "Sonavex/Shared/ANEMemoryOptimizer.h"

namespace sonavex {

// Per-frame activity of the three local speakers of one window: every value is 0 or 1, and
// speaker k of frame f sits at f × 3 + k. Frame f starts f × frameStepSeconds after the
// window's start.
struct DecodedSegmentation {
    std::vector<float> values;

    std::int64_t frameCount() const {
        return static_cast<std::int64_t>(values.size()) / localSpeakerCount;
    }
    float activity(std::int64_t frame, std::int64_t speaker) const {
        return values[static_cast<std::size_t>(frame * localSpeakerCount + speaker)];
    }
};

// Runs the pyannote segmentation model on one window of 16 kHz mono audio and decodes its
// powerset scores into the activity of three local speakers.
//
// The model takes "audio" float32 [1, 1, chunkSize] and gives "segments" [1, F, C]: C scores
// per frame, one per powerset class (at most 7), float32 or float16. Only batch 0 is read.
// No state of its own beyond its memory service; one call runs one prediction on the caller's
// thread.
class SegmentationProcessor {
  public:
    // The frame grid of the segmentation: 270 samples at 16 kHz between frame starts; a frame
    // spans 991 samples, a figure that travels with the grid but enters no time.
    static constexpr double frameStepSeconds = 0.016875;
    static constexpr double frameDurationSeconds = 0.0619375;

    struct Segments {
        DecodedSegmentation segmentation;
        // The model's outputs as they came.
        std::shared_ptr<platform::ml::MLFeatureProvider> output;
    };

    SegmentationProcessor();

    // Sends the first chunkSize samples of the slice, zero-padded when it is shorter, and
    // decodes each frame's winning class. Throws DiarizerError: processingFailed for a window
    // that is not positive, for a missing "segments" output ("Missing segments output from
    // segmentation model") and for one that is not [batch ≥ 1, frames ≥ 1, classes ≤ 7] (its
    // shape named); memoryAllocationFailed when the input cannot be had. Scores of another
    // element type are refused by the model layer's reader; prediction errors pass through.
    Segments getSegments(std::span<const float> audioChunk,
                         const platform::ml::MLModel& segmentationModel,
                         std::int64_t chunkSize) const;

  private:
    std::shared_ptr<const ANEMemoryOptimizer> memoryOptimizer_;
};

}  // namespace sonavex
