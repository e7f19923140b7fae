#pragma once

#include <cstdint>
#include <vector>

#include "Sonavex/Diarizer/Nemotron3/Nemotron3Config.h"

namespace sonavex {

// The speaker cache and FIFO a Nemotron 3 diarizer carries from chunk to chunk. Every array is
// allocated at full capacity: embeddings preEncoderDims values a row, probabilities numSpeakers
// values a row, rows at and beyond the length zero.
struct Nemotron3StreamingState {
    std::vector<float> spkcache;
    std::int64_t spkcacheLength = 0;
    std::vector<float> spkcachePreds;
    // From the first compression on, compressions score the cache rows with spkcachePreds
    // instead of the network's fresh probabilities.
    bool spkcacheCompressed = false;
    // Oldest row first.
    std::vector<float> fifo;
    std::int64_t fifoLength = 0;
    std::vector<float> fifoPreds;

    Nemotron3StreamingState() = default;
    // The empty state of the configuration's capacities (which the caller has validated).
    explicit Nemotron3StreamingState(const Nemotron3Config& config);

    // The parts an update changes apart: the FIFO with its probabilities changes with every
    // chunk, the speaker cache with its probabilities only when frames move into it.
    static constexpr std::uint32_t fifoPart = 1;
    static constexpr std::uint32_t cachePart = 2;
    // Copies the given parts into `to`, in its storage where that is large enough.
    static void copyParts(const Nemotron3StreamingState& from, Nemotron3StreamingState& to,
                          std::uint32_t parts);
};

}  // namespace sonavex
