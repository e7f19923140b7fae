#pragma once

#include <map>
#include <string>

namespace sonavex {

// Seconds spent per stage of a diarization run. The two totals are computed when the value is
// made from its six stages; a decoded value keeps the totals it was stored with.
class PipelineTimings {
  public:
    PipelineTimings() = default;
    PipelineTimings(double modelCompilationSeconds, double audioLoadingSeconds,
                    double segmentationSeconds, double embeddingExtractionSeconds,
                    double speakerClusteringSeconds, double postProcessingSeconds);

    // The eight figures as they were stored, totals included.
    static PipelineTimings stored(double modelCompilationSeconds, double audioLoadingSeconds,
                                  double segmentationSeconds, double embeddingExtractionSeconds,
                                  double speakerClusteringSeconds, double postProcessingSeconds,
                                  double totalInferenceSeconds, double totalProcessingSeconds);

    double modelCompilationSeconds() const { return modelCompilationSeconds_; }
    double audioLoadingSeconds() const { return audioLoadingSeconds_; }
    double segmentationSeconds() const { return segmentationSeconds_; }
    double embeddingExtractionSeconds() const { return embeddingExtractionSeconds_; }
    double speakerClusteringSeconds() const { return speakerClusteringSeconds_; }
    double postProcessingSeconds() const { return postProcessingSeconds_; }
    // Segmentation, embedding extraction and speaker clustering.
    double totalInferenceSeconds() const { return totalInferenceSeconds_; }
    // All six stages.
    double totalProcessingSeconds() const { return totalProcessingSeconds_; }

    // Each stage's display name ("Model Compilation", "Audio Loading", "Segmentation",
    // "Embedding Extraction", "Speaker Clustering", "Post Processing") to its share of the
    // total in percent; empty unless the total is above 0 (a NaN total gives none).
    std::map<std::string, double> stagePercentages() const;
    // The name of the stage that took longest; ties go to the earlier stage, so all zeros
    // give "Model Compilation".
    std::string bottleneckStage() const;

  private:
    double modelCompilationSeconds_ = 0;
    double audioLoadingSeconds_ = 0;
    double segmentationSeconds_ = 0;
    double embeddingExtractionSeconds_ = 0;
    double speakerClusteringSeconds_ = 0;
    double postProcessingSeconds_ = 0;
    double totalInferenceSeconds_ = 0;
    double totalProcessingSeconds_ = 0;
};

}  // namespace sonavex
