#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrConfig.h"

namespace sonavex {

// Where the sliding-window recognizer cuts its windows, in stream positions (16 kHz sample
// indices from the start of the stream). With chunk C, left context L and right context R,
// window n has its centre chunk at [nC, (n+1)C), spans [max(nC - L, 0), (n+1)C + R) and is
// decoded once (n+1)C + R samples have arrived. When the input ends, the flush decodes the
// rest chunk by chunk without right context, and the last window reaches back a whole chunk
// plus the left context. Pure; the geometry comes from a validated configuration.
class SlidingWindowPlanner {
  public:
    // One window to decode: the samples [start, end) of the stream.
    struct Window {
        std::int64_t start = 0;
        std::int64_t end = 0;
        bool isLastChunk = false;
        // Where the centre chunk of the window after it begins.
        std::int64_t nextCenterStart = 0;

        bool operator==(const Window&) const = default;
    };

    explicit SlidingWindowPlanner(const SlidingWindowAsrConfig& config);

    std::int64_t chunkSamples() const { return chunk_; }
    std::int64_t leftContextSamples() const { return left_; }
    std::int64_t rightContextSamples() const { return right_; }

    // The window whose centre chunk begins at `centerStart`, once `received` samples reach
    // its end; none before.
    std::optional<Window> regularWindow(std::int64_t centerStart, std::int64_t received) const;
    // How many more samples that window waits for once `received` have arrived; 0 once it is
    // due.
    std::int64_t samplesUntilRegularWindow(std::int64_t centerStart, std::int64_t received) const;

    // The next window of the flush of a stream of `streamEnd` samples; none once the centre
    // start has reached the end.
    std::optional<Window> flushWindow(std::int64_t centerStart, std::int64_t streamEnd) const;

    // The first stream position still needed once the centre has advanced to `centerStart`:
    // the start of the window just decoded.
    std::int64_t keepFrom(std::int64_t centerStart) const;

    // The window's first encoder frame (1280 samples, 80 ms), truncated.
    static int frameOffset(std::int64_t windowStartSample);

    // Window-relative frames moved to the stream's frame numbering.
    static std::vector<int> applyGlobalFrameOffset(std::vector<int> frames,
                                                   std::int64_t windowStartSample);

    // The first of the earlier tokens (given by their global frames, -1 for none) that a
    // window's decoding continues. The batch recognizer compares a new window only with the
    // earlier tokens at its seam and a few frames before, so it is handed those from a whole
    // model input (15 s) before the window's start on, and never fewer than the last 16: what
    // a window costs then stays the same however long the stream has run.
    static std::size_t firstContinuedToken(std::span<const int> frames,
                                           std::int64_t windowStartSample);

  private:
    std::int64_t chunk_;
    std::int64_t left_;
    std::int64_t right_;
};

}  // namespace sonavex
