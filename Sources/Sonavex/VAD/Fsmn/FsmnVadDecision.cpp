/*
 * Turns per-frame silence probabilities into speech segments in one forward pass. Each frame's
 * flag enters a sliding vote, and the vote count drives a two-state machine that opens, holds and
 * closes segments. Work is done in frame numbers, and times become milliseconds only when a
 * segment is stored.
 */
#include "Sonavex/VAD/Fsmn/FsmnVadDecision.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace sonavex {

namespace {

constexpr float speechSilenceLimit = 0.2f;
constexpr std::size_t voteWindow = 20;
constexpr int startVotes = 14;
constexpr int holdVotesAfterHolding = 15;
constexpr int holdVotesAfterNotHolding = 14;
constexpr std::int64_t startLookBack = 35;
constexpr int endAfterFrames = 80;
constexpr std::int64_t endBeforeLastFrame = 70;
constexpr std::int64_t maximumSegmentFrames = 6000;
constexpr std::int64_t millisecondsPerFrame = 10;

// The speech flags of the last 20 frames and how many of them are set.
class VoteWindow {
  public:
    int add(bool speech) {
        // The flag about to be overwritten leaves the count as the new one enters. The ring starts
        // all false, so speech cannot start before the 15th frame.
        votes_ += (speech ? 1 : 0) - (flags_[next_] ? 1 : 0);
        flags_[next_] = speech;
        next_ = (next_ + 1) % voteWindow;
        return votes_;
    }

  private:
    std::array<bool, voteWindow> flags_{};
    std::size_t next_ = 0;
    int votes_ = 0;
};

}  // namespace

std::vector<FsmnVadSegment> decideFsmnVadSegments(std::span<const float> silence) {
    std::vector<FsmnVadSegment> segments;
    const auto add = [&](std::int64_t start, std::int64_t end) {
        segments.push_back({start * millisecondsPerFrame, end * millisecondsPerFrame});
    };
    VoteWindow window;
    bool inSpeech = false;
    std::int64_t start = 0;
    bool previousHeld = false;
    int notHolding = 0;
    for (std::int64_t frame = 0; frame < static_cast<std::int64_t>(silence.size()); ++frame) {
        const int votes =
            window.add(silence[static_cast<std::size_t>(frame)] <= speechSilenceLimit);
        if (!inSpeech) {
            if (votes <= startVotes) {
                continue;
            }
            inSpeech = true;
            // A start at frame 100 gives 65; one at frame 14 is clamped to 0.
            start = std::max<std::int64_t>(frame - startLookBack, 0);
            previousHeld = true;
            notHolding = 0;
        } else {
            // The threshold depends on the previous frame's outcome: 15 votes hold after a frame
            // that did not hold, but not after one that did.
            previousHeld =
                votes > (previousHeld ? holdVotesAfterHolding : holdVotesAfterNotHolding);
            notHolding = previousHeld ? 0 : notHolding + 1;
            // If frames 121 to 200 do not hold, the segment ends at frame 130, or 1300 ms.
            if (notHolding == endAfterFrames) {
                add(start, frame - endBeforeLastFrame);
                inSpeech = false;
                continue;
            }
        }
        // The vote window is not cleared here, so continuing speech can reopen on the next frame.
        if (frame - start >= maximumSegmentFrames) {
            add(start, frame);
            inSpeech = false;
        }
    }
    if (inSpeech) {
        add(start, static_cast<std::int64_t>(silence.size()));
    }
    return segments;
}

}  // namespace sonavex
