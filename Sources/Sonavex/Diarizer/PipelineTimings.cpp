/*
 * Keeps the stage durations of one run together with two totals and derives percentages and the
 * slowest stage from them. The public constructor sums the totals itself, while stored() goes
 * through that constructor and then replaces both sums with the given ones. stagePercentages and
 * bottleneckStage walk the same ordered stage table, so they agree on names and order. A new stage
 * has to be added both to that table and to the constructor's sums.
 */
#include "Sonavex/Diarizer/PipelineTimings.h"

#include <array>
#include <utility>

namespace sonavex {

namespace {

// The stages in their fixed order, with their display names.
std::array<std::pair<const char*, double>, 6> stages(const PipelineTimings& timings) {
    return {{
        {"Model Compilation", timings.modelCompilationSeconds()},
        {"Audio Loading", timings.audioLoadingSeconds()},
        {"Segmentation", timings.segmentationSeconds()},
        {"Embedding Extraction", timings.embeddingExtractionSeconds()},
        {"Speaker Clustering", timings.speakerClusteringSeconds()},
        {"Post Processing", timings.postProcessingSeconds()},
    }};
}

}  // namespace

PipelineTimings::PipelineTimings(double modelCompilationSeconds, double audioLoadingSeconds,
                                 double segmentationSeconds, double embeddingExtractionSeconds,
                                 double speakerClusteringSeconds, double postProcessingSeconds)
    : modelCompilationSeconds_(modelCompilationSeconds),
      audioLoadingSeconds_(audioLoadingSeconds),
      segmentationSeconds_(segmentationSeconds),
      embeddingExtractionSeconds_(embeddingExtractionSeconds),
      speakerClusteringSeconds_(speakerClusteringSeconds),
      postProcessingSeconds_(postProcessingSeconds),
      totalInferenceSeconds_(segmentationSeconds + embeddingExtractionSeconds +
                             speakerClusteringSeconds),
      totalProcessingSeconds_(modelCompilationSeconds + audioLoadingSeconds + segmentationSeconds +
                              embeddingExtractionSeconds + speakerClusteringSeconds +
                              postProcessingSeconds) {}

PipelineTimings PipelineTimings::stored(double modelCompilationSeconds, double audioLoadingSeconds,
                                        double segmentationSeconds,
                                        double embeddingExtractionSeconds,
                                        double speakerClusteringSeconds,
                                        double postProcessingSeconds, double totalInferenceSeconds,
                                        double totalProcessingSeconds) {
    PipelineTimings timings(modelCompilationSeconds, audioLoadingSeconds, segmentationSeconds,
                            embeddingExtractionSeconds, speakerClusteringSeconds,
                            postProcessingSeconds);
    // Replaces the sums the constructor has just made, so a stored total is kept even where it
    // differs from the sum of the stages.
    timings.totalInferenceSeconds_ = totalInferenceSeconds;
    timings.totalProcessingSeconds_ = totalProcessingSeconds;
    return timings;
}

std::map<std::string, double> PipelineTimings::stagePercentages() const {
    std::map<std::string, double> percentages;
    // The negated comparison also catches NaN, since NaN > 0 is false; zero, negative and NaN
    // totals all leave here before the division.
    if (!(totalProcessingSeconds_ > 0)) {
        return percentages;
    }
    for (const auto& [name, seconds] : stages(*this)) {
        // A stage of 2 s in a total of 8 s gives 25. The shares add up to about 100 only when the
        // total is the sum of the stages, which stored() does not enforce. The map sorts by name,
        // so the stage order is lost in the result.
        percentages.emplace(name, seconds / totalProcessingSeconds_ * 100);
    }
    return percentages;
}

std::string PipelineTimings::bottleneckStage() const {
    const auto all = stages(*this);
    auto best = all.front();
    for (const auto& stage : all) {
        // Strictly greater, so an equal later stage does not displace an earlier one: 3, 5, 5
        // keeps the second.
        if (stage.second > best.second) {
            best = stage;
        }
    }
    return best.first;
}

}  // namespace sonavex
