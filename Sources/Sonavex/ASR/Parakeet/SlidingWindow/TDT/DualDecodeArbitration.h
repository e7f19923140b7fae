#pragma once

#include <cstdint>
#include <optional>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkProcessor.h"
#include "Sonavex/Shared/Language.h"

namespace sonavex {

// Lays the recording out three ways (DualDecodeLayout), decodes the first chunks in each, and
// decodes the rest in the layout the probe (DualDecodeProbe) chooses, one chunk after another on
// the pool's first worker, each from a fresh decoder state; the lists are joined as on the
// chunk path, without the seam-gap repair. Progress is the share of layout A's chunk count
// decoded, reported after the first chunk, after the probe and after every later chunk. The
// long-audio path takes this route instead of its own when the configuration asks for it and a
// v3-family model decodes without mel context.
ASRResult processWithDualDecodeArbitration(const ChunkProcessor& processor, AsrManager& recognizer,
                                           const ChunkProcessor::WorkerPool& workers,
                                           int decoderLayers, std::int64_t maxModelSamples,
                                           ChunkProcessor::TimePoint startTime,
                                           const ChunkProcessor::ProgressHandler& progressHandler,
                                           std::optional<Language> language);

}  // namespace sonavex
