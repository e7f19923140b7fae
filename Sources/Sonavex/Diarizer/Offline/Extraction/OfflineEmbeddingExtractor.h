#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Platform/Concurrency/AsyncStream.h"
#include "Platform/ML/MLModel.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerConfig.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerTypes.h"
#include "Sonavex/Diarizer/Offline/Extraction/PLDATransform.h"
#include "Sonavex/Shared/ANEMemoryOptimizer.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// The embedding stage of the offline pipeline. For every window the segmentation hands on it
// computes filter-bank features of the window's audio (FBank, in batches of up to B windows),
// re-centred on the frames that carry signal; for every local speaker whose mask passes the
// selection rules it embeds those features weighted by the mask (Embedding); embeddings go
// through the PLDA transform in batches of up to B, and each becomes a TimedEmbedding.
// B = embedding.batchSize held to 1...32.
//
// Model contract: FBank input "audio" float32 (the window's samples, zeros after them) and
// output "fbank_features", a multi-array; Embedding inputs "fbank_features" (the FBank output
// as it is) and "weights" float32 (the speaker's mask resampled to the input's frames, zeros
// after it), output "embedding" (float32 or float16, read in logical order; 256 values
// expected by the PLDA transform). Input shapes are read from the models' constraints.
//
// A value; copies share the memory service, whose pool keeps the mask arrays per window size.
// One extraction at a time per extractor; embedSpan may run beside it. Runs on the caller's
// thread.
class OfflineEmbeddingExtractor {
  public:
    static constexpr std::int64_t defaultWeightFrames = 589;

    // Reads the models' contracts. A model lacking what the contract needs is logged at error
    // and refused: OfflineDiarizationError::processingFailed with the logged text.
    OfflineEmbeddingExtractor(std::shared_ptr<platform::ml::MLModel> fbankModel,
                              std::shared_ptr<platform::ml::MLModel> embeddingModel,
                              PLDATransform pldaTransform, OfflineDiarizerConfig config);

    // Embeds every accepted (window, local speaker) of the stream's windows: windows in
    // stream order, speakers ascending. Warms both models up once (a failure is only logged).
    // Throws the stream's failure, cancellation (checked at every window), the source's read
    // errors, the models' and the PLDA transform's errors, and
    // OfflineDiarizationError::processingFailed for outputs that break the contract; nothing
    // partial is returned.
    std::vector<TimedEmbedding> extractEmbeddings(
        const AudioSampleSource& audioSource,
        platform::concurrency::AsyncStream<SegmentationChunk> segmentationStream) const;

    // The same over a whole recording in memory and a finished segmentation: window i (when
    // its speaker weights exist and are not empty) placed at chunkOffsets[i], or at
    // i × window seconds when the offsets run out.
    std::vector<TimedEmbedding> extractEmbeddings(std::vector<float> audio,
                                                  const SegmentationOutput& segmentation) const;

    // One embedding of the stretch [start, end) seconds with uniform weights, repeated to fill
    // the window (cut to it when longer); no PLDA. processingFailed "embedSpan: empty span
    // [<start>s, <end>s)" when nothing of the recording lies in it (non-finite seconds
    // included).
    std::vector<float> embedSpan(const AudioSampleSource& audioSource, double startSeconds,
                                 double endSeconds) const;

    const platform::ml::MLShape& fbankInputShape() const { return fbankInputShape_; }
    const platform::ml::MLShape& weightInputShape() const { return weightInputShape_; }
    std::int64_t audioSampleCount() const { return audioSampleCount_; }
    std::int64_t weightFrameCount() const { return weightFrameCount_; }
    std::int64_t modelBatchLimit() const { return modelBatchLimit_; }
    const PLDATransform& pldaTransform() const { return pldaTransform_; }

    // The logger of the profiling line's failures (category "OfflineEmbedding").
    static const AppLogger& profilingLogger();

    // The span repeated from its start until exactly `length` values; zeros for an empty one.
    static std::vector<float> tiledWindow(std::span<const float> span, std::int64_t length);

  private:
    class Run;
    using ArrayPointer = std::shared_ptr<platform::ml::MLMultiArray>;

    // A new zero-filled float32 input of `shape` holding the first min(its count, `limit`,
    // values) values.
    ArrayPointer filledInput(const platform::ml::MLShape& shape, std::int64_t limit,
                             std::span<const float> values) const;
    // filledInput of the FBank shape, up to audioSampleCount samples.
    ArrayPointer prepareFbankInput(std::span<const float> samples) const;
    std::vector<ArrayPointer> runFbankBatch(const std::vector<ArrayPointer>& audioArrays) const;
    ArrayPointer runFbankModel(const ArrayPointer& audioArray) const;
    // filledInput of the weights' shape, up to weightFrameCount values.
    ArrayPointer prepareWeightsInput(std::span<const float> weights) const;
    std::vector<float> runEmbeddingModel(const ArrayPointer& fbankFeatures,
                                         const ArrayPointer& weightsArray) const;
    // Window length in samples.
    std::int64_t windowSamples() const;

    std::shared_ptr<platform::ml::MLModel> fbankModel_;
    std::shared_ptr<platform::ml::MLModel> embeddingModel_;
    PLDATransform pldaTransform_;
    OfflineDiarizerConfig config_;
    AppLogger logger_;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
    std::string fbankInputName_ = "audio";
    std::string fbankOutputName_ = "fbank_features";
    std::string fbankFeatureName_ = "fbank_features";
    std::string weightInputName_ = "weights";
    platform::ml::MLShape fbankInputShape_;
    platform::ml::MLShape weightInputShape_;
    std::int64_t audioSampleCount_ = 0;
    std::int64_t weightFrameCount_ = 0;
    std::int64_t modelBatchLimit_ = 1;
    std::string embeddingOutputName_ = "embedding";
};

}  // namespace sonavex
