#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Sonavex/ASR/Parakeet/ChunkToken.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkProcessor.h"
#include "Sonavex/Shared/Language.h"

namespace sonavex {

// Decoding the chunks of a long recording in parallel on a pool of recognizers that share the
// loaded models. A chunk's samples are read only when a worker is free for it, so the memory
// held stays near one window per worker whatever the length of the recording.
namespace ChunkScheduling {

// The recognizer and count − 1 clones sharing its models (logged when there are clones);
// empty when no clone can be made.
ChunkProcessor::WorkerPool makeWorkerPool(const ChunkProcessor& processor, AsrManager& recognizer,
                                          int count);

// Decodes the chunks that start at `starts` on the pool, each from a fresh decoder state, and
// returns their token lists in chunk order. With a speech end, the recording is taken to end
// there: the chunk that reaches it is the last. Reports the fraction scheduled after every
// chunk but the last. A chunk whose decoder lists do not line up is ASRError processingFailed;
// an error of the source, a chunk or cancellation ends the call after the running chunks.
std::vector<std::vector<ChunkToken>> decodeChunks(
    const ChunkProcessor& processor, const ChunkProcessor::WorkerPool& workers, int decoderLayers,
    const ChunkProcessor::ChunkLayout& layout,
    const std::vector<ChunkProcessor::ChunkStartDecision>& starts,
    std::optional<std::int64_t> speechEnd, const ChunkProcessor::ProgressHandler& progressHandler,
    std::optional<Language> language);

}  // namespace ChunkScheduling

}  // namespace sonavex
