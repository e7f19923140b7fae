#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrInferencePipeline.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderState.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Language.h"

namespace sonavex {

// Window continuation for streaming callers: a caller decodes overlapping windows one after
// another and keeps its output (token ids with their frames counted from the start of the
// stream) between them; each window's start is decoded again and reconciled with that output.

// One window of up to 15 s that continues the caller's output.
struct ContinuedWindow {
    // 16 kHz mono, read during the call only.
    std::span<const float> samples;
    std::span<const int> previousTokens;
    std::optional<std::span<const int>> previousTokenTimestamps;
    // The window's first frame in the stream's numbering.
    int globalFrameOffset = 0;
    bool isLastChunk = false;
    std::optional<Language> language;
};

// What one continued window adds to the stream.
struct ChunkTranscription {
    std::vector<int> tokens;
    // Frames from the window's first sample; the caller adds the window's frame offset.
    std::vector<int> timestamps;
    std::vector<float> confidences;
    std::int64_t encoderSequenceLength = 0;
    // Tokens the caller withdraws from the end of its output before appending `tokens`.
    int droppedPreviousTokens = 0;
};

// Decodes the window on the pipeline and returns only what is new. With the earlier frames at
// hand the decoder restarts from a fresh state and decodes the earlier output's last word
// again, reporting tokens only from 5 frames before it on; the seam is then reconciled word by
// word (WindowSeamReconciliation) and repeated runs of tokens are removed
// (removeDuplicateTokenSequence). Without earlier output or frames the window is decoded from
// `decoderState` as it is. `decoderState` is replaced by the state to carry into the next
// window. What the seam drops is logged at debug level.
ChunkTranscription transcribeContinuedWindow(const AsrInferencePipeline& pipeline,
                                             ContinuedWindow window, TdtDecoderState& decoderState,
                                             const AppLogger& logger);

}  // namespace sonavex
