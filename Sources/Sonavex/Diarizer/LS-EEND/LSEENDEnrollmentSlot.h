#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "Sonavex/Diarizer/DiarizerTimelineRecords.h"

namespace sonavex {

// How much each slot spoke in an enrollment run: activity × length in frames summed over the
// update's finalized segments, then its tentative ones.
std::map<std::int64_t, float> enrollmentTotals(const DiarizerTimelineUpdate& update);

// The slot an enrolled voice takes: a free slot always beats an occupied one; within free or
// within occupied slots the larger total wins, a later slot replacing the choice only when its
// total is strictly larger. None without totals.
std::optional<std::int64_t> chooseEnrollmentSlot(const std::map<std::int64_t, float>& totals,
                                                 const std::set<std::int64_t>& occupied);

}  // namespace sonavex
