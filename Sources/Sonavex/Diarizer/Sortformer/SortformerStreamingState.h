#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Sonavex/Diarizer/Sortformer/SortformerConfig.h"

namespace sonavex {

// What a streaming Sortformer keeps between chunks: the speaker cache and the FIFO of recent
// frame embeddings the network sees as context, their speaker probabilities, and the mean
// embedding of the frames judged silent. Embeddings are frame-major, preEncoderDims values a
// frame; probabilities numSpeakers values a frame. Changed only by the state update.
struct SortformerStreamingState {
    std::vector<float> spkcache;
    std::int64_t spkcacheLength = 0;
    // None until the cache is first compressed.
    std::optional<std::vector<float>> spkcachePreds;
    // Oldest frame first.
    std::vector<float> fifo;
    std::int64_t fifoLength = 0;
    // None until the first chunk has been added.
    std::optional<std::vector<float>> fifoPreds;
    std::vector<float> meanSilenceEmbedding;
    std::int64_t silenceFrameCount = 0;

    // A cleaned state: nothing, not even a mean embedding.
    SortformerStreamingState() = default;
    // An empty state with room for the most the cache and the FIFO hold between two updates,
    // and a zero mean embedding. Throws SortformerError::configurationError for a configuration
    // out of range, before anything is allocated.
    explicit SortformerStreamingState(const SortformerConfig& config);

    // Empties everything, the mean embedding included; the state is built anew before it is
    // updated again.
    void cleanup();

    // The parts a state update changes apart: the FIFO with its probabilities changes with every
    // chunk, the speaker cache with its probabilities and the silence profile only when frames
    // move from the FIFO into the cache.
    static constexpr std::uint32_t fifoPart = 1;
    static constexpr std::uint32_t cachePart = 2;
    // Copies the given parts into `to`, in its storage where that is large enough.
    static void copyParts(const SortformerStreamingState& from, SortformerStreamingState& to,
                          std::uint32_t parts);
};

// What one state update gives: the speaker probabilities of the chunk's core frames, final, and
// of its right-context frames, provisional.
struct StreamingUpdateResult {
    std::vector<float> confirmed;
    std::vector<float> tentative;
    // Must not be 0.
    std::int64_t numSpeakers = SortformerConfig::numSpeakers;
    // Frames the update moved from the FIFO into the speaker cache; with none, the cache and the
    // silence profile are as they were.
    std::int64_t movedFrames = 0;

    std::int64_t confirmedFrameCount() const {
        return static_cast<std::int64_t>(confirmed.size()) / numSpeakers;
    }
    std::int64_t tentativeFrameCount() const {
        return static_cast<std::int64_t>(tentative.size()) / numSpeakers;
    }
};

}  // namespace sonavex
