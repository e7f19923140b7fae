#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Sonavex/Diarizer/Sortformer/SortformerConfig.h"
#include "Sonavex/Diarizer/Sortformer/SortformerStreamingState.h"
#include "Sonavex/Diarizer/SortformerCacheScores.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// The streaming Sortformer's update after each run of its model: the FIFO frames' probabilities
// refreshed, the chunk's core split into confirmed and tentative frames and appended to the
// FIFO, the FIFO's oldest frames moved into the speaker cache when it overflows, and the cache
// compressed back to its capacity when it overflows in turn, keeping per speaker the frames most
// surely that speaker alone and a few slots of the mean silence embedding. Keeps no state of its
// own between calls, only storage its compressions reuse, so one updater serves one caller at a
// time.
class SortformerStateUpdater {
  public:
    explicit SortformerStateUpdater(SortformerConfig config);

    const SortformerConfig& config() const { return config_; }

    // `chunk`: the chunk's embeddings, leftContext + core + rightContext frames of preEncoderDims
    // values. `preds`: the model's probabilities for the cache frames, then the FIFO frames, then
    // the chunk's frames. Throws SortformerError::insufficientPredsLength or
    // insufficientChunkLength (also for a chunk shorter than its two contexts) before the FIFO,
    // the cache or the silence profile change; only the FIFO's refreshed probabilities stay when
    // a check after the first fails.
    StreamingUpdateResult streamingUpdate(SortformerStreamingState& state,
                                          std::span<const float> chunk,
                                          std::span<const float> preds, std::int64_t leftContext,
                                          std::int64_t rightContext) const;

    // Averages the embeddings of the silent frames among `frameCount` into the mean silence
    // embedding (a frame is silent when its probabilities sum to less than the threshold).
    void updateSilenceProfile(SortformerStreamingState& state, std::span<const float> embs,
                              std::span<const float> preds, std::int64_t frameCount) const;

    // Brings an overflowing cache back to its capacity; nothing without cache probabilities.
    void compressSpkcache(SortformerStreamingState& state) const;

    // 1 ÷ (1 + e^(−x)) of every value.
    static std::vector<float> applySigmoid(std::span<const float> values);

  private:
    struct Scratch {
        SortformerCacheScores::Workspace workspace;
        std::vector<float> scores;
        SortformerCacheScores::TopK top;
        // The compressed cache is gathered here, then swapped with the state's.
        std::vector<float> cache;
        std::vector<float> preds;
    };

    SortformerConfig config_;
    AppLogger logger_{"SortformerStateUpdater"};
    mutable Scratch scratch_;
};

}  // namespace sonavex
