#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Sonavex/TTS/Shared/AudioJoin.h"

namespace sonavex {

// The chunks of one request as the shared chunk loop meets them, worked out before any of them
// is synthesized: each chunk's ids, and the silence the loop puts before it. From those and the
// audio of the chunks already joined it tells how long the joined audio will likely be, so
// that the join is sized once from the plan instead of doubling (and copying) as it grows.
//
// A chunk without a Tessaro symbol is skipped: no ids, no audio, no silence. Before every other
// chunk but the first comes the silence chosen by the last character of the chunk before it,
// once spaces and tabs are trimmed, even when that chunk was skipped (pauses(): "?" 6720
// samples, "!" 5760, "." 5280, ";" 3840, ":" 3120, "," 2160, anything else or nothing 1920).
//
// An immutable value; any thread.
class TessaroChunkPlan {
  public:
    explicit TessaroChunkPlan(std::vector<std::string> chunks);

    // The silences between chunks, by the last character of the chunk before, as the join
    // puts them.
    static PunctuationPauses pauses();

    std::size_t size() const { return chunks_.size(); }

    // The chunks' phonemes, in order.
    const std::vector<std::string>& texts() const { return chunks_; }

    // Whether the chunk holds a Tessaro symbol, so that it is synthesized.
    bool isSpoken(std::size_t chunk) const { return symbolCounts_[chunk] > 0; }

    // The chunk's symbol ids with the blank around and between them
    // (TessaroSymbols::intersperse); [0] for a chunk that is not spoken.
    std::vector<std::int32_t> ids(std::size_t chunk) const;
    // Their count: 2 n + 1 for n symbols.
    std::size_t idCount(std::size_t chunk) const { return 2 * symbolCounts_[chunk] + 1; }

    // The zero samples the loop appends before the chunk's audio; 0 for the first chunk and for
    // a chunk that is not spoken.
    std::size_t pauseBefore(std::size_t chunk) const;

    // The samples the joined audio will likely hold in the end, once the chunks before `next`
    // have been joined into `joinedSamples` samples (their silences included): those, and for
    // each spoken chunk from `next` on its silence and its ids at `samplesPerId` (the slowest
    // rate a joined chunk spoke at), a quarter more, yet never more than a chunk can make (every
    // frame of the largest bucket). Capacity never written costs no memory; a foresight that
    // still falls short only makes the join grow once more.
    std::size_t expectedSamples(std::size_t next, std::size_t joinedSamples,
                                double samplesPerId) const;

  private:
    std::vector<std::string> chunks_;
    std::vector<std::size_t> symbolCounts_;
    std::vector<std::size_t> pauses_;
};

}  // namespace sonavex
