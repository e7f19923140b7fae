#pragma once

#include <cstdint>
#include <optional>

namespace sonavex {

// Where a sequence of frames is cut for a model that reads each core with context on both
// sides, in frame indices from the start of the sequence. With core C, left context L and right
// context R, the window whose core starts at s over the first A frames that exist has its core
// at [s, min(s + C, A)), its left context the up to L frames before s (fewer at the start of
// the sequence) and its right context the up to R frames after the core that exist. Whether a
// window with a short core or right context is cut is the caller's rule (a stream waits for
// them, the end of a recording takes what there is); the next core starts where this one ends.
// Pure.
class ContextWindowPlanner {
  public:
    struct Window {
        // The left context's first frame, the core's first frame, the core's end and the right
        // context's end (both one past the last).
        std::int64_t first = 0;
        std::int64_t coreStart = 0;
        std::int64_t coreEnd = 0;
        std::int64_t end = 0;

        std::int64_t leftContext() const { return coreStart - first; }
        std::int64_t coreLength() const { return coreEnd - coreStart; }
        std::int64_t rightContext() const { return end - coreEnd; }
        std::int64_t length() const { return end - first; }
        bool operator==(const Window&) const = default;
    };

    // Lengths in frames; negative ones count as 0.
    ContextWindowPlanner(std::int64_t core, std::int64_t left, std::int64_t right);

    std::int64_t core() const { return core_; }
    std::int64_t left() const { return left_; }
    std::int64_t right() const { return right_; }

    // The window whose core starts at `coreStart` when `available` frames exist; none when no
    // frame of its core does.
    std::optional<Window> window(std::int64_t coreStart, std::int64_t available) const;

    bool hasWholeCore(const Window& window) const { return window.coreLength() == core_; }
    bool hasWholeRightContext(const Window& window) const {
        return window.rightContext() == right_;
    }

    // The first frame still read once the next core starts at `nextCoreStart`: the start of
    // its left context.
    std::int64_t keepFrom(std::int64_t nextCoreStart) const;

  private:
    std::int64_t core_;
    std::int64_t left_;
    std::int64_t right_;
};

}  // namespace sonavex
