/*
 * Builds, adapts and checks the settings of the offline pipeline. flat() spreads one flat record
 * over the nested groups, the withSpeakers() overloads return changed copies, and the window and
 * hop in samples are derived from seconds, rate and ratio. None of these refuses a bad value;
 * validate() does, throwing at the first violation, so the derived counts are meaningful only for
 * a configuration that has passed it.
 */
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerConfig.h"

#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"
#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

using platform::text::shortestDecimal;

// The refusal of a configuration, worded by `message`.
auto invalid(std::string message) {
    // Gives require() a callable that makes the error, not the error itself. The lambda owns its
    // message, though the text is still put together at each check, whether or not the check
    // holds.
    return [message = std::move(message)] {
        return OfflineDiarizationError::invalidConfiguration(message);
    };
}

}  // namespace

OfflineDiarizerConfig OfflineDiarizerConfig::flat(const FlatSettings& settings) {
    // Starts from the defaults, so nested fields without a flat counterpart keep theirs. A setting
    // added to FlatSettings has no effect until it is copied here.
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
    // Both bounds are overwritten, even by an absent one: a minimum of 2 with no maximum, applied
    // to a configuration whose maximum was 4, leaves no maximum. Clearing the exact count keeps
    // the two kinds of constraint from standing together.
    copy.clustering.minSpeakers = min;
    copy.clustering.maxSpeakers = max;
    copy.clustering.numSpeakers.reset();
    return copy;
}

OfflineDiarizerConfig OfflineDiarizerConfig::withSpeakers(int exactly) const {
    auto copy = *this;
    // The reverse of the other overload: the bounds go, so whichever overload was applied last
    // decides the constraint.
    copy.clustering.numSpeakers = exactly;
    copy.clustering.minSpeakers.reset();
    copy.clustering.maxSpeakers.reset();
    return copy;
}

std::int64_t OfflineDiarizerConfig::samplesPerWindow() const {
    // The product is formed in double, so a long window cannot overflow an int on the way. The
    // defaults give 10.0 × 16000 = 160000 samples.
    return ConfigChecks::saturatingInt64(segmentation.windowDurationSeconds *
                                         static_cast<double>(segmentation.sampleRate));
}

std::int64_t OfflineDiarizerConfig::samplesPerStep() const {
    const auto step = ConfigChecks::saturatingInt64(segmentation.stepRatio *
                                                    static_cast<double>(samplesPerWindow()));
    // The defaults give 0.2 × 160000 = 32000. A ratio of 0.2 on a window of 4 samples gives 0.8,
    // truncated to 0; raising it to 1 keeps successive window starts apart.
    return step < 1 ? 1 : step;
}

void OfflineDiarizerConfig::validate() const {
    const auto& c = clustering;
    const auto& s = segmentation;
    // The require() tests state the accepted range, which is what makes NaN fail; a test for the
    // refused range would let it pass.
    ConfigChecks::require(
        c.threshold > 0 && c.threshold <= 2,
        invalid("clustering.threshold must be within (0, 2], got " + shortestDecimal(c.threshold)));
    ConfigChecks::require(
        c.warmStartFa > 0 && c.warmStartFb > 0,
        invalid("clustering warm-start Fa/Fb must be positive (Fa=" +
                shortestDecimal(c.warmStartFa) + ", Fb=" + shortestDecimal(c.warmStartFb) + ")"));
    ConfigChecks::require(s.windowDurationSeconds > 0,
                          invalid("segmentation.windowDurationSeconds must be positive, got " +
                                  shortestDecimal(s.windowDurationSeconds)));
    ConfigChecks::require(s.sampleRate >= 1, invalid("sampleRate must be positive"));
    ConfigChecks::require(s.stepRatio > 0 && s.stepRatio <= 1,
                          invalid("segmentation.stepRatio must be within (0, 1], got " +
                                  shortestDecimal(s.stepRatio)));
    // Every stage reads whole samples: a window must hold one, and its count must be a number.
    const double windowSamples = s.windowDurationSeconds * static_cast<double>(s.sampleRate);
    // The tests above bound the factors but not their product: 0.00001 s at 16000 Hz is positive,
    // yet gives only 0.16 of a sample. The upper limit keeps samplesPerWindow() from saturating.
    ConfigChecks::require(
        windowSamples >= 1 && ConfigChecks::fitsInt64(windowSamples),
        invalid("segmentation.windowDurationSeconds must give a window of at least one sample that "
                "fits in 64 bits, got " +
                shortestDecimal(s.windowDurationSeconds)));
    // Thrown directly because invalid() can only produce invalidConfiguration, and the batch size
    // has an error case of its own.
    if (embedding.batchSize < 1) {
        throw OfflineDiarizationError::invalidBatchSize("embeddingBatchSize must be > 0");
    }
    if (embedding.batchSize > 32) {
        throw OfflineDiarizationError::invalidBatchSize(
            "embeddingBatchSize must be <= 32 to fit PLDA batch limits");
    }
    ConfigChecks::require(vbx.maxIterations >= 1, invalid("maxVBxIterations must be > 0, got " +
                                                          std::to_string(vbx.maxIterations)));
    ConfigChecks::require(vbx.convergenceTolerance > 0,
                          invalid("convergenceTolerance must be positive"));
    ConfigChecks::require(embedding.minSegmentDurationSeconds >= 0,
                          invalid("embedding.minSegmentDuration must be >= 0"));
    ConfigChecks::require(postProcessing.minGapDurationSeconds >= 0,
                          invalid("minGapDuration must be >= 0"));
    // Checked even while zeroVoteReembed.enabled is false, so a negative duration is refused
    // either way.
    ConfigChecks::require(zeroVoteReembed.minDurationSeconds >= 0,
                          invalid("zeroVoteReembed.minDurationSeconds must be >= 0, got " +
                                  shortestDecimal(zeroVoteReembed.minDurationSeconds)));
    ConfigChecks::require(s.minDurationOn >= 0, invalid("segmentation.minDurationOn must be >= 0"));
    ConfigChecks::require(s.minDurationOff >= 0,
                          invalid("segmentation.minDurationOff must be >= 0"));
    ConfigChecks::require(s.speechOnsetThreshold >= 0 && s.speechOnsetThreshold <= 1,
                          invalid("speechOnsetThreshold must be within [0, 1], got " +
                                  shortestDecimal(s.speechOnsetThreshold)));
    // The onset threshold is the upper limit here, and the test before has already held it to at
    // most 1. With an onset of 0.5, an offset of 0.5 passes and 0.6 is refused.
    ConfigChecks::require(
        s.speechOffsetThreshold >= 0 && s.speechOffsetThreshold <= s.speechOnsetThreshold,
        invalid("speechOffsetThreshold must be within [0, speechOnsetThreshold], got " +
                shortestDecimal(s.speechOffsetThreshold)));
}

}  // namespace sonavex
