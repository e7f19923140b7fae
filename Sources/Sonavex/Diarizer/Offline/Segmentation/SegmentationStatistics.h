#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Sonavex/Diarizer/Offline/Core/FrameMatrix.h"

namespace sonavex {

// What the offline segmentation saw, frame by frame, for its summary log lines; it changes
// nothing in the output. Not thread-safe: one run feeds one instance.
class SegmentationStatistics {
  public:
    // Entries of the powerset table the classes decode through.
    static constexpr std::size_t tableEntries = 8;
    static constexpr std::array<double, 9> winningThresholds{0.5,  0.7,  0.8,   0.9,  0.95,
                                                             0.98, 0.99, 0.995, 0.999};

    explicit SegmentationStatistics(float speechOnsetThreshold);

    // One frame: its class probabilities, the class of its largest score and the table entry
    // it was decoded through.
    void addFrame(std::span<const float> probabilities, std::int64_t winningClass,
                  std::int64_t usedClass);

    // "Chunk 0 speaker frame counts: [a, b, c]": per local speaker, the frames whose weight
    // reaches the onset threshold.
    std::string speakerFrameCountsLine(const FrameMatrix& speakerWeights) const;

    // The debug lines after the last batch, each only when its count is at least 1, in order:
    // histogram, mask speech frames, winning probability stats and distribution, empty-class
    // probability and timings. The timings line is the last when present.
    std::vector<std::string> summaryLines(std::int64_t numChunks, std::int64_t numFrames,
                                          double frameDuration, std::int64_t windows,
                                          double prepareMilliseconds,
                                          double predictionMilliseconds) const;
    // The timings line alone, for the profiling log; empty when no window was sent.
    std::string timingsLine(std::int64_t windows, double prepareMilliseconds,
                            double predictionMilliseconds) const;

  private:
    float speechOnsetThreshold_;
    std::array<std::int64_t, tableEntries> classFrames_{};
    std::array<double, tableEntries> classProbabilitySums_{};
    std::int64_t speechFrames_ = 0;
    double winningSum_ = 0;
    double winningMinimum_ = 1.0;
    double winningMaximum_ = 0.0;
    double emptyClassOnSpeechSum_ = 0;
    std::array<std::int64_t, winningThresholds.size()> reachingThreshold_{};
    std::int64_t maskSpeechFrames_ = 0;
};

}  // namespace sonavex
