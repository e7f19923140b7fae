#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkProcessor.h"

namespace sonavex {

// Where the chunks of a long recording lie: their length and stride, where the speech ends,
// and where each chunk starts, moved to the quietest nearby point so that a seam falls in a
// pause between words rather than inside one. Every function reads the processor's record
// (its source, length, overlap, mel context and warm-up frames); those that read the source
// throw what it throws, unchanged, at the first error.
namespace ChunkLayoutPlanning {

using ChunkLayout = ChunkProcessor::ChunkLayout;
using ChunkStartDecision = ChunkProcessor::ChunkStartDecision;

// Chunk length (the window less its mel context and 160 samples), stride, mel context and
// warm-up prefix for a model.
ChunkLayout chunkLayout(const ChunkProcessor& processor, bool melChunkContext,
                        std::optional<AsrModelVersion> modelVersion);
// The chunk length less its overlap with the next chunk: the record's overlap, at most half
// the chunk, in whole frames.
std::int64_t strideSamples(const ChunkProcessor& processor, std::int64_t chunkSamples);
// The end of the last 80 ms stretch, counted back from the end, whose level reaches 0.0005;
// the recording's length when none does.
std::int64_t speechEndSamples(const ChunkProcessor& processor);
// 0, the stride, twice the stride and so on below the recording's length.
std::vector<ChunkStartDecision> regularChunkStarts(const ChunkProcessor& processor,
                                                   std::int64_t strideSamples);
// As many starts as the regular ones, each moved to the quietest nearby frame when it is quiet
// enough, always keeping 7,680 samples of overlap with the chunk before; with prefixes allowed,
// a start that sound follows closely is marked for a warm-up prefix.
std::vector<ChunkStartDecision> silenceAlignedChunkStarts(const ChunkProcessor& processor,
                                                          std::int64_t chunkSamples,
                                                          std::int64_t strideSamples,
                                                          bool canUseWarmupPrefix);

}  // namespace ChunkLayoutPlanning

}  // namespace sonavex
