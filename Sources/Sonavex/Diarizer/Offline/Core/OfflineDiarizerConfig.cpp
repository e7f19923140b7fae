#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerConfig.h"

#include <cmath>
#include <limits>

#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"

namespace sonavex {

namespace {

using platform::text::shortestDecimal;

// 2^63: the first double past the range of a 64-bit integer.
constexpr double int64Limit = 9223372036854775808.0;

// The value truncated towards zero, saturated at the ends of 64 bits, NaN giving 0: a
// conversion that is always defined.
std::int64_t truncatedToInt64(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= int64Limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value < -int64Limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

void require(bool passes, const std::string& message) {
    if (!passes) {
        throw OfflineDiarizationError::invalidConfiguration(message);
    }
}

}  // namespace

OfflineDiarizerConfig OfflineDiarizerConfig::flat(const FlatSettings& settings) {
    OfflineDiarizerConfig config;
    config.clustering.threshold = settings.clusteringThreshold;
    config.clustering.warmStartFa = settings.Fa;
    config.clustering.warmStartFb = settings.Fb;
    config.segmentation.windowDurationSeconds = settings.windowDuration;
    config.segmentation.sampleRate = settings.sampleRate;
    config.segmentation.stepRatio = settings.segmentationStepRatio;
    config.embedding.batchSize = settings.embeddingBatchSize;
    config.embedding.excludeOverlap = settings.embeddingExcludeOverlap;
    config.embedding.skipStrategy = settings.embeddingSkipStrategy;
    config.embedding.minSegmentDurationSeconds = settings.minSegmentDuration;
    config.postProcessing.minGapDurationSeconds = settings.minGapDuration;
    config.postProcessing.exclusiveSegments = settings.exclusiveSegments;
    config.segmentation.speechOnsetThreshold = settings.speechOnsetThreshold;
    config.segmentation.speechOffsetThreshold = settings.speechOffsetThreshold;
    config.segmentation.minDurationOn = settings.segmentationMinDurationOn;
    config.segmentation.minDurationOff = settings.segmentationMinDurationOff;
    config.vbx.maxIterations = settings.maxVBxIterations;
    config.vbx.convergenceTolerance = settings.convergenceTolerance;
    config.exportSettings.embeddingsPath = settings.embeddingExportPath;
    return config;
}

OfflineDiarizerConfig OfflineDiarizerConfig::withSpeakers(std::optional<int> min,
                                                          std::optional<int> max) const {
    auto copy = *this;
    copy.clustering.minSpeakers = min;
    copy.clustering.maxSpeakers = max;
    copy.clustering.numSpeakers.reset();
    return copy;
}

OfflineDiarizerConfig OfflineDiarizerConfig::withSpeakers(int exactly) const {
    auto copy = *this;
    copy.clustering.numSpeakers = exactly;
    copy.clustering.minSpeakers.reset();
    copy.clustering.maxSpeakers.reset();
    return copy;
}

std::int64_t OfflineDiarizerConfig::samplesPerWindow() const {
    return truncatedToInt64(segmentation.windowDurationSeconds *
                            static_cast<double>(segmentation.sampleRate));
}

std::int64_t OfflineDiarizerConfig::samplesPerStep() const {
    const auto step =
        truncatedToInt64(segmentation.stepRatio * static_cast<double>(samplesPerWindow()));
    return step < 1 ? 1 : step;
}

void OfflineDiarizerConfig::validate() const {
    const auto& c = clustering;
    const auto& s = segmentation;
    require(c.threshold > 0 && c.threshold <= 2,
            "clustering.threshold must be within (0, 2], got " + shortestDecimal(c.threshold));
    require(c.warmStartFa > 0 && c.warmStartFb > 0,
            "clustering warm-start Fa/Fb must be positive (Fa=" + shortestDecimal(c.warmStartFa) +
                ", Fb=" + shortestDecimal(c.warmStartFb) + ")");
    require(s.windowDurationSeconds > 0,
            "segmentation.windowDurationSeconds must be positive, got " +
                shortestDecimal(s.windowDurationSeconds));
    require(s.sampleRate >= 1, "sampleRate must be positive");
    require(s.stepRatio > 0 && s.stepRatio <= 1,
            "segmentation.stepRatio must be within (0, 1], got " + shortestDecimal(s.stepRatio));
    // Every stage reads whole samples: a window must hold one, and its count must be a number.
    const double windowSamples = s.windowDurationSeconds * static_cast<double>(s.sampleRate);
    require(windowSamples >= 1 && windowSamples < int64Limit,
            "segmentation.windowDurationSeconds must give a window of at least one sample that "
            "fits in 64 bits, got " +
                shortestDecimal(s.windowDurationSeconds));
    if (embedding.batchSize < 1) {
        throw OfflineDiarizationError::invalidBatchSize("embeddingBatchSize must be > 0");
    }
    if (embedding.batchSize > 32) {
        throw OfflineDiarizationError::invalidBatchSize(
            "embeddingBatchSize must be <= 32 to fit PLDA batch limits");
    }
    require(vbx.maxIterations >= 1,
            "maxVBxIterations must be > 0, got " + std::to_string(vbx.maxIterations));
    require(vbx.convergenceTolerance > 0, "convergenceTolerance must be positive");
    require(embedding.minSegmentDurationSeconds >= 0, "embedding.minSegmentDuration must be >= 0");
    require(postProcessing.minGapDurationSeconds >= 0, "minGapDuration must be >= 0");
    require(zeroVoteReembed.minDurationSeconds >= 0,
            "zeroVoteReembed.minDurationSeconds must be >= 0, got " +
                shortestDecimal(zeroVoteReembed.minDurationSeconds));
    require(s.minDurationOn >= 0, "segmentation.minDurationOn must be >= 0");
    require(s.minDurationOff >= 0, "segmentation.minDurationOff must be >= 0");
    require(s.speechOnsetThreshold >= 0 && s.speechOnsetThreshold <= 1,
            "speechOnsetThreshold must be within [0, 1], got " +
                shortestDecimal(s.speechOnsetThreshold));
    require(s.speechOffsetThreshold >= 0 && s.speechOffsetThreshold <= s.speechOnsetThreshold,
            "speechOffsetThreshold must be within [0, speechOnsetThreshold], got " +
                shortestDecimal(s.speechOffsetThreshold));
}

}  // namespace sonavex
