#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sonavex {

// Every setting of the offline (whole-recording) diarization pipeline, grouped by stage. A
// default-constructed record holds the "community" settings. A plain value: no stage changes
// it, and validate() checks it before every run.
struct OfflineDiarizerConfig {
    // Sliding-window segmentation.
    struct Segmentation {
        double windowDurationSeconds = 10.0;
        // Hz of the audio the pipeline works on; files are decoded to it.
        int sampleRate = 16000;
        // Shortest output segment, seconds.
        double minDurationOn = 0.0;
        // Pause, seconds, up to which two segments of one speaker merge.
        double minDurationOff = 0.0;
        // Hop between window starts as a fraction of the window.
        double stepRatio = 0.2;
        float speechOnsetThreshold = 0.5f;
        // Never above the onset threshold.
        float speechOffsetThreshold = 0.5f;

        static Segmentation community() { return {}; }
        bool operator==(const Segmentation&) const = default;
    };

    // Whether an earlier embedding of the same local speaker may be reused for a similar mask.
    struct EmbeddingSkipStrategy {
        // The cosine similarity of two masks at which the earlier embedding is reused; absent:
        // never reuse.
        std::optional<float> maskSimilarityThreshold;

        static EmbeddingSkipStrategy maskSimilarity(float threshold) { return {threshold}; }
        static EmbeddingSkipStrategy none() { return {}; }
        bool isNone() const { return !maskSimilarityThreshold.has_value(); }
        bool operator==(const EmbeddingSkipStrategy&) const = default;
    };

    // Embedding extraction.
    struct Embedding {
        // Embeddings per model batch, 1 to 32 (the PLDA transform's batch limit).
        int batchSize = 32;
        // Frames where two or more local speakers are active are left out of a mask.
        bool excludeOverlap = true;
        // Seconds of speech an overlap-free mask needs to be used instead of the full mask;
        // reconstruction also drops shorter output segments.
        double minSegmentDurationSeconds = 1.0;
        EmbeddingSkipStrategy skipStrategy = EmbeddingSkipStrategy::none();

        static Embedding community() { return {}; }
        bool operator==(const Embedding&) const = default;
    };

    // Clustering, VBx's warm start and the speaker-count constraints.
    struct Clustering {
        // Distance threshold of the agglomerative clustering.
        double threshold = 0.6;
        // VBx acoustic scaling factor.
        double warmStartFa = 0.07;
        // VBx speaker regularisation factor.
        double warmStartFb = 0.8;
        std::optional<int> minSpeakers;
        std::optional<int> maxSpeakers;
        std::optional<int> numSpeakers;
        bool constrainedAssignment = true;

        static Clustering community() { return {}; }
        bool operator==(const Clustering&) const = default;
    };

    struct VBx {
        int maxIterations = 20;
        double convergenceTolerance = 1e-4;

        static VBx community() { return {}; }
        bool operator==(const VBx&) const = default;
    };

    struct PostProcessing {
        // Two segments of one speaker whose gap is at most this many seconds merge.
        double minGapDurationSeconds = 0.1;
        // Overlapping output segments are cut so that one speaker speaks at a time.
        bool exclusiveSegments = true;

        static PostProcessing community() { return {}; }
        bool operator==(const PostProcessing&) const = default;
    };

    struct ZeroVoteReembed {
        bool enabled = false;
        double minDurationSeconds = 0.4;

        static ZeroVoteReembed disabled() { return {}; }
        bool operator==(const ZeroVoteReembed&) const = default;
    };

    struct Export {
        // Where the clustering stage writes the embedding export; absent: nowhere.
        std::optional<std::string> embeddingsPath;

        static Export none() { return {}; }
        bool operator==(const Export&) const = default;
    };

    // The settings of the flat initializer, each the nested field its name aliases; the
    // defaults are the community values.
    struct FlatSettings {
        double clusteringThreshold = 0.6;
        double Fa = 0.07;
        double Fb = 0.8;
        double windowDuration = 10.0;
        int sampleRate = 16000;
        double segmentationStepRatio = 0.2;
        int embeddingBatchSize = 32;
        bool embeddingExcludeOverlap = true;
        EmbeddingSkipStrategy embeddingSkipStrategy = EmbeddingSkipStrategy::none();
        double minSegmentDuration = 1.0;
        double minGapDuration = 0.1;
        bool exclusiveSegments = true;
        float speechOnsetThreshold = 0.5f;
        float speechOffsetThreshold = 0.5f;
        double segmentationMinDurationOn = 0.0;
        double segmentationMinDurationOff = 0.0;
        int maxVBxIterations = 20;
        double convergenceTolerance = 1e-4;
        std::optional<std::string> embeddingExportPath;
    };

    Segmentation segmentation = Segmentation::community();
    Embedding embedding = Embedding::community();
    Clustering clustering = Clustering::community();
    VBx vbx = VBx::community();
    PostProcessing postProcessing = PostProcessing::community();
    ZeroVoteReembed zeroVoteReembed = ZeroVoteReembed::disabled();
    Export exportSettings = Export::none();
    // The clustering stage also returns the per-chunk embeddings in the result.
    bool exposeChunkEmbeddings = false;

    static OfflineDiarizerConfig defaultConfig() { return {}; }

    // Each setting into the nested field its name aliases; no speaker-count constraint,
    // constrained assignment on, zero-vote re-embedding disabled, no chunk embeddings.
    static OfflineDiarizerConfig flat(const FlatSettings& settings);

    // A copy with these bounds on the speaker count and no exact count.
    OfflineDiarizerConfig withSpeakers(std::optional<int> min, std::optional<int> max) const;
    // A copy with this exact speaker count and no bounds.
    OfflineDiarizerConfig withSpeakers(int exactly) const;

    // Window length in samples, windowDurationSeconds × sampleRate truncated towards zero
    // (saturated at the ends of 64 bits, NaN giving 0; validate() refuses such windows).
    std::int64_t samplesPerWindow() const;
    // Hop in samples, stepRatio × samplesPerWindow truncated, at least 1.
    std::int64_t samplesPerStep() const;

    // Throws the first violation, in a fixed order of tests: OfflineDiarizationError
    // invalidConfiguration or invalidBatchSize with its message. NaN fails every test.
    void validate() const;

    // Flat read-write aliases of the most used nested fields.
    double& clusteringThreshold() { return clustering.threshold; }
    double clusteringThreshold() const { return clustering.threshold; }
    double& Fa() { return clustering.warmStartFa; }
    double Fa() const { return clustering.warmStartFa; }
    double& Fb() { return clustering.warmStartFb; }
    double Fb() const { return clustering.warmStartFb; }
    double& windowDuration() { return segmentation.windowDurationSeconds; }
    double windowDuration() const { return segmentation.windowDurationSeconds; }
    int& sampleRate() { return segmentation.sampleRate; }
    int sampleRate() const { return segmentation.sampleRate; }
    double& segmentationStepRatio() { return segmentation.stepRatio; }
    double segmentationStepRatio() const { return segmentation.stepRatio; }
    float& speechOnsetThreshold() { return segmentation.speechOnsetThreshold; }
    float speechOnsetThreshold() const { return segmentation.speechOnsetThreshold; }
    float& speechOffsetThreshold() { return segmentation.speechOffsetThreshold; }
    float speechOffsetThreshold() const { return segmentation.speechOffsetThreshold; }
    double& segmentationMinDurationOn() { return segmentation.minDurationOn; }
    double segmentationMinDurationOn() const { return segmentation.minDurationOn; }
    double& segmentationMinDurationOff() { return segmentation.minDurationOff; }
    double segmentationMinDurationOff() const { return segmentation.minDurationOff; }
    int& embeddingBatchSize() { return embedding.batchSize; }
    int embeddingBatchSize() const { return embedding.batchSize; }
    bool& embeddingExcludeOverlap() { return embedding.excludeOverlap; }
    bool embeddingExcludeOverlap() const { return embedding.excludeOverlap; }
    EmbeddingSkipStrategy& embeddingSkipStrategy() { return embedding.skipStrategy; }
    const EmbeddingSkipStrategy& embeddingSkipStrategy() const { return embedding.skipStrategy; }
    double& minSegmentDuration() { return embedding.minSegmentDurationSeconds; }
    double minSegmentDuration() const { return embedding.minSegmentDurationSeconds; }
    int& maxVBxIterations() { return vbx.maxIterations; }
    int maxVBxIterations() const { return vbx.maxIterations; }
    double& convergenceTolerance() { return vbx.convergenceTolerance; }
    double convergenceTolerance() const { return vbx.convergenceTolerance; }
    double& minGapDuration() { return postProcessing.minGapDurationSeconds; }
    double minGapDuration() const { return postProcessing.minGapDurationSeconds; }
    bool& exclusiveSegments() { return postProcessing.exclusiveSegments; }
    bool exclusiveSegments() const { return postProcessing.exclusiveSegments; }
    std::optional<std::string>& embeddingExportPath() { return exportSettings.embeddingsPath; }
    const std::optional<std::string>& embeddingExportPath() const {
        return exportSettings.embeddingsPath;
    }

    bool operator==(const OfflineDiarizerConfig&) const = default;
};

}  // namespace sonavex
