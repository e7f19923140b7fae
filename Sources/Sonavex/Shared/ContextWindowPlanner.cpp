/*
 * Cuts one window at a time out of a frame sequence from three lengths clamped at construction; a
 * caller walks the sequence by passing one window's coreEnd as the next coreStart.
 */
#include "Sonavex/Shared/ContextWindowPlanner.h"

#include <algorithm>

namespace sonavex {

ContextWindowPlanner::ContextWindowPlanner(std::int64_t core, std::int64_t left, std::int64_t right)
    : core_(std::max<std::int64_t>(core, 0)),
      left_(std::max<std::int64_t>(left, 0)),
      right_(std::max<std::int64_t>(right, 0)) {}

std::optional<ContextWindowPlanner::Window> ContextWindowPlanner::window(
    std::int64_t coreStart, std::int64_t available) const {
    const std::int64_t coreEnd = std::min(available, coreStart + core_);
    if (coreStart < 0 || coreStart >= coreEnd) {
        return std::nullopt;
    }
    // With core 10, left 4 and right 3, a start of 2 over 13 frames gives first 0, coreEnd 12 and
    // end 13.
    return Window{.first = coreStart - std::min(coreStart, left_),
                  .coreStart = coreStart,
                  .coreEnd = coreEnd,
                  .end = coreEnd + std::min(available - coreEnd, right_)};
}

std::int64_t ContextWindowPlanner::keepFrom(std::int64_t nextCoreStart) const {
    return std::max<std::int64_t>(0, nextCoreStart - left_);
}

}  // namespace sonavex
