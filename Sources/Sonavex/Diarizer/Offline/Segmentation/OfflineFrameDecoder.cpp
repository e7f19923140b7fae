/*
 * Decodes segmentation scores frame by frame: the winning class picks a row of fixed speaker
 * activities, and the log-sum-exp of the same scores turns them into log-probabilities. Both
 * results go to the caller's matrices, while the probabilities, the winner and the table entry
 * feed statistics that the caller owns.
 */
#include "Sonavex/Diarizer/Offline/Segmentation/OfflineFrameDecoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Sonavex/Diarizer/PowersetDecoding.h"
#include "Sonavex/Diarizer/VDSPOperations.h"

namespace sonavex {

namespace {

// The streaming model's seven classes, then all three speakers at once.
constexpr std::array<float, OfflineFrameDecoder::localSpeakers> everySpeaker{1, 1, 1};

}  // namespace

std::int64_t OfflineFrameDecoder::winningClass(std::span<const float> scores) {
    std::int64_t best = 0;
    float bestScore = std::numeric_limits<float>::lowest();
    for (std::size_t k = 0; k < scores.size(); ++k) {
        if (scores[k] > bestScore) {
            best = static_cast<std::int64_t>(k);
            bestScore = scores[k];
        }
    }
    return best;
}

const std::array<float, OfflineFrameDecoder::localSpeakers>& OfflineFrameDecoder::speakersOfEntry(
    std::int64_t entry) {
    return entry == powersetEntries - 1 ? everySpeaker : powersetSpeakers(entry);
}

void OfflineFrameDecoder::decodeWindow(std::span<const float> scores, std::int64_t frames,
                                       std::int64_t classes, FrameMatrix& logProbs,
                                       FrameMatrix& speakerWeights,
                                       SegmentationStatistics& statistics) {
    logProbs = FrameMatrix(frames, classes);
    speakerWeights = FrameMatrix(frames, localSpeakers);
    probabilities_.resize(static_cast<std::size_t>(classes));
    const auto width = static_cast<std::size_t>(classes);
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        const auto row = scores.subspan(static_cast<std::size_t>(frame) * width, width);
        const auto winner = winningClass(row);
        const float normaliser = VDSPOperations::logSumExp(row);
        auto logRow = logProbs.row(frame);
        for (std::size_t k = 0; k < width; ++k) {
            // Makes the exponentials of a row add up to 1: two scores of 0 have the normaliser ln
            // 2 ≈ 0.693, so each becomes −0.693, a probability of 0.5.
            logRow[k] = row[k] - normaliser;
            probabilities_[k] = std::exp(logRow[k]);
        }
        // Keeps the table lookup in range: class 9 of 10 would use entry 7, all three speakers.
        // The statistics still receive the unclamped winner beside the entry used.
        const auto used = std::min(winner, powersetEntries - 1);
        const auto& speakers = speakersOfEntry(used);
        std::copy(speakers.begin(), speakers.end(), speakerWeights.row(frame).begin());
        statistics.addFrame(probabilities_, winner, used);
    }
}

}  // namespace sonavex
