#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/ChunkToken.h"

namespace sonavex {

// Dual-decode arbitration lays a long recording out three ways: A, chunks starting at quiet
// points; B, the same with a short warm-up prefix where speech follows a start closely; C,
// chunks at regular strides. It decodes the first few chunks in all three (the probe) and
// decodes the rest in the layout the probe favours.
enum class DualDecodeLayout : char { a = 'A', b = 'B', c = 'C' };

// What the probe found in each layout, and the choice it leads to.
struct DualDecodeProbe {
    // Tokens of each layout's probe chunks.
    std::int64_t tokensA = 0;
    std::int64_t tokensB = 0;
    std::int64_t tokensC = 0;
    // Mean token confidence of each layout; minus infinity without tokens.
    float confidenceA = 0;
    float confidenceB = 0;
    float confidenceC = 0;
    // Token counts of B and C relative to A, and the share of A's tokens that C also found at
    // about the same frame; all 1 when A found nothing.
    float ratioB = 1;
    float ratioC = 1;
    float agreementC = 1;

    // The statistics of each layout's probe chunk lists (one list per probe step, in step
    // order). A token of A agrees with C when C's list of the same step holds the same token
    // id at most `toleranceFrames` frames away.
    static DualDecodeProbe measure(const std::vector<std::vector<ChunkToken>>& probeA,
                                   const std::vector<std::vector<ChunkToken>>& probeB,
                                   const std::vector<std::vector<ChunkToken>>& probeC,
                                   std::int64_t toleranceFrames);

    // C when it finds clearly more tokens where it agrees with A at about A's confidence;
    // otherwise A when B finds far fewer tokens than A; B when it finds somewhat fewer tokens
    // with a higher confidence; A in every other case.
    DualDecodeLayout chosenLayout() const;

    // The debug line that records the probe and its choice.
    std::string description(DualDecodeLayout chosen) const;
};

}  // namespace sonavex
