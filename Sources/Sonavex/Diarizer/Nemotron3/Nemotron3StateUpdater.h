#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "Sonavex/Diarizer/Nemotron3/Nemotron3Config.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Results.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3StreamingState.h"
#include "Sonavex/Diarizer/SortformerCacheScores.h"

namespace sonavex {

// The Nemotron 3 update after each network run: the chunk's core cut out of the 10 ms
// probabilities, its embeddings appended to the FIFO, the FIFO's oldest rows moved into the
// speaker cache when it overflows, and the cache compressed back to its capacity when it
// overflows in turn, keeping per speaker the frames most surely that speaker alone and a silence
// slot holding the learned silence embedding. Keeps no state of its own between calls, only
// storage it reuses, so that a stream's updates stop allocating once it has grown: one updater
// serves one caller at a time.
class Nemotron3StateUpdater {
  public:
    struct Cache {
        std::vector<float> embeddings;
        std::vector<float> predictions;
    };

    // Nemotron3Error::invalidState for a configuration out of range or a silence embedding
    // that is not preEncoderDims values.
    Nemotron3StateUpdater(Nemotron3Config config, std::vector<float> silenceEmbedding);

    const Nemotron3Config& config() const { return config_; }
    const std::vector<float>& silenceEmbedding() const { return silenceEmbedding_; }

    // `predictions` (numSpeakers a row) and `highResPredictions` (upsampleFactor rows per
    // packed row) cover the state's cache rows, its FIFO rows, then the chunk's encoder frames;
    // `chunkEmbeddings` the chunk's frames from its left context on. The core is the
    // chunkEncLength − lc − rc frames after the left context (coreLength), so that a right
    // context cut short by the end of the audio is never taken for core.
    // Nemotron3Error::invalidState, before the state changes, for a state that does not fit
    // the configuration, a negative context, a left context beyond the chunk, or inputs
    // shorter than the rows the update reads. The result is in the updater's storage, valid
    // until its next call.
    const Nemotron3ChunkResult& update(Nemotron3StreamingState& state,
                                       std::span<const float> chunkEmbeddings,
                                       std::int64_t chunkEncLength,
                                       std::span<const float> predictions,
                                       std::span<const float> highResPredictions, std::int64_t lc,
                                       std::int64_t rc) const;

    // The core frames of a chunk of chunkEncLength valid encoder frames with lc and rc context
    // frames: chunkEncLength − lc − rc, never below 0.
    static std::int64_t coreLength(std::int64_t chunkEncLength, std::int64_t lc, std::int64_t rc) {
        return std::max<std::int64_t>(chunkEncLength - lc - rc, 0);
    }

    // `frameCount` embedding rows and their probabilities, brought down to spkcacheLen rows:
    // speaker by speaker, the chosen frames in time order followed by the silence slots, then
    // any unfilled slots (silence embedding, zero probabilities). In the updater's storage, valid
    // until its next call.
    const Cache& compressSpkcache(std::span<const float> embs, std::span<const float> preds,
                                  std::int64_t frameCount) const;

    // How surely each frame is each speaker alone, with θ = predScoreThreshold:
    // ln(max(p, θ)) − ln(max(1 − p, θ)) + Σ over the frame's speakers of ln(max(1 − p, θ))
    // + ln 2. NaN probabilities are floored to θ like any value below it. In the updater's
    // storage, valid until its next call.
    const std::vector<float>& logPredScores(std::span<const float> preds,
                                            std::int64_t frameCount) const;

  private:
    struct Scratch {
        SortformerCacheScores::Workspace workspace;
        std::vector<float> scores;
        // The probabilities of the frames a compression chooses from.
        std::vector<float> preds;
        SortformerCacheScores::TopK chosen;
        // The compressed cache is gathered here, then swapped with the state's.
        Cache cache;
        Nemotron3ChunkResult result;
    };

    // The compression's choice among `frameCount` frames, scored from their probabilities, into
    // scratch_.chosen.
    void selectFrames(std::span<const float> preds, std::int64_t frameCount) const;
    // The chosen rows into scratch_.cache, the embedding of a frame given by `embeddingOf`.
    template <typename EmbeddingOf>
    void gather(std::span<const float> preds, const EmbeddingOf& embeddingOf) const;

    Nemotron3Config config_;
    std::vector<float> silenceEmbedding_;
    mutable Scratch scratch_;
};

}  // namespace sonavex
