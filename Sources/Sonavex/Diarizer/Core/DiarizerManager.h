#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Sonavex/Diarizer/Clustering/SpeakerManager.h"
#include "Sonavex/Diarizer/Core/DiarizerConfig.h"
#include "Sonavex/Diarizer/Core/DiarizerModels.h"
#include "Sonavex/Diarizer/DiarizerTypes.h"
#include "Sonavex/Diarizer/Extraction/EmbeddingExtractor.h"
#include "Sonavex/Diarizer/Segmentation/SegmentationProcessor.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// The engine's streaming speaker diarizer. It cuts 16 kHz mono audio into chunks (10 s by
// default), finds up to three local speakers per chunk with the segmentation model, embeds each
// with the embedding model, matches the embeddings against its speaker database, which keeps a
// voice's id across chunks and calls, and turns the frames' activity into timed turns. Callers
// may feed successive pieces of a recording with rising time offsets; nothing but the database
// carries over from one call to the next.
//
// Not synchronised: one caller at a time. Stage times come from the platform clock.
class DiarizerManager {
  public:
    using ProgressHandler = std::function<void(double fraction)>;

    // The database matches below 1.2 × the clustering threshold and refines below 0.8 × it.
    explicit DiarizerManager(DiarizerConfig config = {});

    DiarizerManager(const DiarizerManager&) = delete;
    DiarizerManager& operator=(const DiarizerManager&) = delete;

    const DiarizerConfig& config() const { return config_; }
    bool isAvailable() const { return models_.has_value(); }
    std::shared_ptr<platform::ml::MLModel> segmentationModel() const;

    // Takes the models and builds a new embedding extractor around their embedding model.
    void initialize(DiarizerModels models);
    // Drops the models; the embedding extractor and the database stay.
    void cleanup();

    static AudioValidationResult validateAudio(std::span<const float> samples);
    static bool validateEmbedding(std::span<const float> embedding);

    // Seeds the database, skipping speakers it already holds and keeping permanent ones.
    void initializeKnownSpeakers(const std::vector<Speaker>& speakers);

    // The embedding of a whole clip: one mask of ones over the segmentation model's frames at a
    // threshold of 10 (a short clip is looped, only the first 10 s of a long one count), not
    // validated. Throws DiarizerError: notInitialized without models or extractor;
    // processingFailed ("Cannot determine segmentation frame count from model output shape")
    // when the model does not describe "segments" with at least two dimensions;
    // embeddingExtractionFailed when no embedding comes back.
    std::vector<float> extractSpeakerEmbedding(std::span<const float> samples);

    // Diarizes the samples chunk by chunk: a short last chunk is zero-padded, turns are offset
    // by `atTime` seconds and returned in chunk order, then by start within a chunk (overlapping
    // chunks each give their own turns). The progress handler gets min(s + step, total) ÷ total
    // after each chunk starting at s, and 1.0 once more at the end (also without chunks). In
    // debug mode the result also holds the database (id to main embedding) and the timings.
    //
    // Throws DiarizerError: notInitialized without models (before anything) or without an
    // extractor (after the first chunk's segmentation); processingFailed, before any chunk, for
    // a plan that cannot work (see ChunkPlan::of). Any failure inside a chunk ends the call with
    // that error and no turns; the database keeps the assignments already made.
    DiarizationResult performCompleteDiarization(std::span<const float> samples,
                                                 std::int64_t sampleRate = 16000, double atTime = 0,
                                                 const ProgressHandler& progressHandler = {});

    const SegmentationProcessor& segmentationProcessor() const { return segmentationProcessor_; }
    const std::shared_ptr<EmbeddingExtractor>& embeddingExtractor() const {
        return embeddingExtractor_;
    }
    void setEmbeddingExtractor(std::shared_ptr<EmbeddingExtractor> extractor) {
        embeddingExtractor_ = std::move(extractor);
    }
    SpeakerManager& speakerManager() { return speakerManager_; }
    const SpeakerManager& speakerManager() const { return speakerManager_; }
    void setSpeakerManager(SpeakerManager speakerManager) {
        speakerManager_ = std::move(speakerManager);
    }

  private:
    struct ChunkOutcome {
        std::vector<TimedSpeakerSegment> segments;
        double segmentationSeconds = 0;
        double embeddingSeconds = 0;
        double assignmentSeconds = 0;
    };

    // One chunk: segmentation, masks, embeddings, assignment and turns. `chunkBuffer` and
    // `masks` are the call's working storage, reused from chunk to chunk.
    ChunkOutcome processChunkWithSpeakerTracking(std::span<const float> chunk, double chunkOffset,
                                                 const DiarizerModels& models,
                                                 std::int64_t chunkSize,
                                                 std::vector<float>& chunkBuffer,
                                                 std::vector<std::vector<float>>& masks);

    AppLogger logger_{"Diarizer"};
    DiarizerConfig config_;
    std::optional<DiarizerModels> models_;
    SegmentationProcessor segmentationProcessor_;
    std::shared_ptr<EmbeddingExtractor> embeddingExtractor_;
    SpeakerManager speakerManager_;
};

}  // namespace sonavex
