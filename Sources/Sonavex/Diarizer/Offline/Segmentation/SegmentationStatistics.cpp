/*
 * Gathers counts and probability sums frame by frame and formats them as log lines. addFrame
 * updates running totals in place, so no frame is stored and averages are worked out when the
 * lines are built. summaryLines combines those totals with figures the caller passes in, so it
 * belongs after the last frame has been added.
 */
#include "Sonavex/Diarizer/Offline/Segmentation/SegmentationStatistics.h"

#include <algorithm>
#include <numeric>

#include "Platform/Text/NumberFormatting.h"

namespace sonavex {

namespace {

using platform::text::fixedDecimal;

std::string three(double value) {
    return fixedDecimal(value, 3);
}

}  // namespace

SegmentationStatistics::SegmentationStatistics(float speechOnsetThreshold)
    : speechOnsetThreshold_(speechOnsetThreshold) {}

void SegmentationStatistics::addFrame(std::span<const float> probabilities,
                                      std::int64_t winningClass, std::int64_t usedClass) {
    if (winningClass < static_cast<std::int64_t>(tableEntries)) {
        ++classFrames_[static_cast<std::size_t>(winningClass)];
    }
    for (std::size_t k = 0; k < std::min(probabilities.size(), tableEntries); ++k) {
        classProbabilitySums_[k] += probabilities[k];
    }
    const double empty = probabilities.empty() ? 0.0 : probabilities[0];
    // The mask count depends on probability alone, not on the class chosen: with a threshold of
    // 0.5, an empty-class probability of 0.4 leaves 0.6 and the frame counts.
    if (std::clamp(1.0 - empty, 0.0, 1.0) >= speechOnsetThreshold_) {
        ++maskSpeechFrames_;
    }
    // Entry 0 is the empty class. The figures above also take in frames decoded as empty; those
    // below describe speech frames alone, and usedClass must then be a valid index into
    // probabilities.
    if (usedClass == 0) {
        return;
    }
    const double winning = probabilities[static_cast<std::size_t>(usedClass)];
    ++speechFrames_;
    winningSum_ += winning;
    winningMinimum_ = std::min(winningMinimum_, winning);
    winningMaximum_ = std::max(winningMaximum_, winning);
    emptyClassOnSpeechSum_ += empty;
    // These counts are cumulative, not bins: a winning probability of 0.96 raises the entries for
    // 0.5, 0.7, 0.8, 0.9 and 0.95.
    for (std::size_t t = 0; t < winningThresholds.size(); ++t) {
        if (winning >= winningThresholds[t]) {
            ++reachingThreshold_[t];
        }
    }
}

// Works from the given matrix and the threshold, not from the running totals. With a threshold of
// 0.5, weights of 0.2, 0.5 and 0.9 give a count of 2.
std::string SegmentationStatistics::speakerFrameCountsLine(
    const FrameMatrix& speakerWeights) const {
    std::string line = "Chunk 0 speaker frame counts: [";
    for (std::int64_t speaker = 0; speaker < speakerWeights.columns; ++speaker) {
        std::int64_t frames = 0;
        for (std::int64_t frame = 0; frame < speakerWeights.frames; ++frame) {
            frames += speakerWeights.at(frame, speaker) >= speechOnsetThreshold_ ? 1 : 0;
        }
        line += (speaker > 0 ? ", " : "") + std::to_string(frames);
    }
    return line + "]";
}

std::vector<std::string> SegmentationStatistics::summaryLines(
    std::int64_t numChunks, std::int64_t numFrames, double frameDuration, std::int64_t windows,
    double prepareMilliseconds, double predictionMilliseconds) const {
    std::vector<std::string> lines;
    const std::int64_t counted =
        std::accumulate(classFrames_.begin(), classFrames_.end(), std::int64_t{0});
    if (counted >= 1) {
        // Speech here follows winningClass, while speechFrames_ follows usedClass, so the two can
        // differ.
        const auto speech = counted - classFrames_[0];
        lines.push_back(
            "Segmentation histogram: speechFrames=" + std::to_string(speech) +
            " totalFrames=" + std::to_string(counted) +
            " speechRatio=" + three(static_cast<double>(speech) / static_cast<double>(counted)) +
            " avgNonSpeechProb=" + three(classProbabilitySums_[0] / static_cast<double>(counted)));
    }
    // The denominator comes from the caller's figures, not from the frames added: 500 mask frames
    // over 4 chunks of 500 frames give a ratio of 0.250.
    const std::int64_t maskFrames = numChunks * numFrames;
    if (maskFrames >= 1) {
        lines.push_back(
            "Segmentation mask speech frames = " + std::to_string(maskSpeechFrames_) + " / " +
            std::to_string(maskFrames) + " (ratio=" +
            three(static_cast<double>(maskSpeechFrames_) / static_cast<double>(maskFrames)) +
            ", speechSeconds\u2248" +
            fixedDecimal(static_cast<double>(maskSpeechFrames_) * frameDuration, 1) + "s)");
    }
    // Skipping this block when there were no speech frames avoids a division by zero and keeps the
    // starting minimum of 1.0 and maximum of 0.0 out of the log.
    if (speechFrames_ >= 1) {
        const auto n = static_cast<double>(speechFrames_);
        lines.push_back("Winning speaker probability stats: count=" +
                        std::to_string(speechFrames_) + ", avg=" + three(winningSum_ / n) +
                        ", min=" + three(winningMinimum_) + ", max=" + three(winningMaximum_));
        std::string distribution = "Winning probability distribution ";
        for (std::size_t t = 0; t < winningThresholds.size(); ++t) {
            distribution += (t > 0 ? ", " : "") + std::string("\u2265") +
                            three(winningThresholds[t]) + ":" +
                            std::to_string(reachingThreshold_[t]);
        }
        lines.push_back(distribution);
        lines.push_back("Empty-class probability on speech frames: avg=" +
                        three(emptyClassOnSpeechSum_ / n));
    }
    if (auto timings = timingsLine(windows, prepareMilliseconds, predictionMilliseconds);
        !timings.empty()) {
        lines.push_back(std::move(timings));
    }
    return lines;
}

std::string SegmentationStatistics::timingsLine(std::int64_t windows, double prepareMilliseconds,
                                                double predictionMilliseconds) const {
    // The per-window figures divide by this count. 50 ms over 200 windows reads 0.2500, and
    // summaryLines leaves out an empty result.
    if (windows < 1) {
        return {};
    }
    const auto count = static_cast<double>(windows);
    return "Segmentation timings: windows=" + std::to_string(windows) +
           " prepareTotal=" + fixedDecimal(prepareMilliseconds, 2) +
           "ms (perWindow=" + fixedDecimal(prepareMilliseconds / count, 4) +
           "ms) predictionTotal=" + fixedDecimal(predictionMilliseconds, 2) +
           "ms (perWindow=" + fixedDecimal(predictionMilliseconds / count, 4) + "ms)";
}

}  // namespace sonavex
