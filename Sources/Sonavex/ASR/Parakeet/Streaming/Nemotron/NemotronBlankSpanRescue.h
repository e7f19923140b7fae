#pragma once

#include <cstdint>
#include <span>

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronBlankSpanTracker.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronChunkPipeline.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualDecodeState.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// The multilingual recognizer's rescue of loud spans that decoded to nothing. It hands every
// decoded chunk of the stream to a NemotronBlankSpanTracker; a span the tracker closes that
// qualifies for a second decode (qualifiesForSecondDecode) is decoded again from a fresh
// streaming state, the forced prefix seeded, on the recognizer's chunk pipeline: the span's
// audio padded with zeros to whole chunks, then one chunk of zeros, without look-ahead, partial
// callback or tracking. What it gives is merged into the stream's ids and timings
// (mergeRescuedTokens), the info line logged and, when it merged, the partial callback called
// once with the stream's text. The streaming state, the chunk count and the partial callback
// are put back afterwards, also when the second decode fails, and a failure also cuts the lists
// back to where they were before it is passed on.
//
// Made once by the recognizer over its decode state and chunk pipeline; runs on its actor.
class NemotronBlankSpanRescue {
  public:
    NemotronBlankSpanRescue(NemotronMultilingualDecodeState& decoding,
                            NemotronChunkPipeline& pipeline, const AppLogger& logger);

    // Whether the next decoded chunk is to be tracked: the process's switches allow it and no
    // second decode is running. Decided before the chunk is decoded.
    bool tracksChunks() const;
    // Tracks a decoded chunk at the stream position after the chunks tracked before it; a span
    // it closes is rescued before this returns, and the rescue's error passed on.
    void track(std::span<const float> chunk);
    // At the end of a stream, with tracking on: closes the open span and rescues it.
    void closeOpenSpan();
    // Forgets the tracking, the position and both counters, as for a new stream.
    void clear();

    // Spans that qualified for a second decode, and second decodes whose tokens were merged.
    std::int64_t detectedBlankSpanCount() const { return detectedBlankSpanCount_; }
    std::int64_t blankRescueCount() const { return blankRescueCount_; }

  private:
    void rescueIfBlank(const NemotronClosedSpan& span);
    void rescueDecode(const NemotronClosedSpan& span);

    NemotronMultilingualDecodeState& decoding_;
    NemotronChunkPipeline& pipeline_;
    const AppLogger& logger_;
    const NemotronRescueSwitches switches_ = NemotronRescueSwitches::fromEnvironment();
    NemotronBlankSpanTracker tracker_{switches_.rmsThreshold};
    // Stream position, in 80 ms windows, of the next chunk tracked.
    std::int64_t frameCursor_ = 0;
    // A second decode is running; tracking pauses meanwhile.
    bool inSecondDecode_ = false;
    std::int64_t detectedBlankSpanCount_ = 0;
    std::int64_t blankRescueCount_ = 0;
};

}  // namespace sonavex
