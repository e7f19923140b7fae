/*
 * Reduces an enrollment run to one total per slot, then picks the winning slot in a single pass
 * over those totals.
 */
#include "Sonavex/Diarizer/LS-EEND/LSEENDEnrollmentSlot.h"

namespace sonavex {

std::map<std::int64_t, float> enrollmentTotals(const DiarizerTimelineUpdate& update) {
    std::map<std::int64_t, float> totals;
    for (const auto* segments : {&update.finalizedSegments, &update.tentativeSegments}) {
        for (const auto& segment : *segments) {
            totals[segment.speakerIndex] +=
                segment.activity * static_cast<float>(segment.endFrame - segment.startFrame);
        }
    }
    return totals;
}

std::optional<std::int64_t> chooseEnrollmentSlot(const std::map<std::int64_t, float>& totals,
                                                 const std::set<std::int64_t>& occupied) {
    std::optional<std::int64_t> chosen;
    bool chosenFree = false;
    float chosenTotal = 0;
    // The map runs in ascending slot order, so of equal totals the lowest slot stays. With slot 0
    // occupied at 90 and slots 1 and 2 free at 20 each, slot 1 is chosen.
    for (const auto& [slot, total] : totals) {
        const bool free = !occupied.contains(slot);
        const bool better =
            !chosen || (free && !chosenFree) || (free == chosenFree && total > chosenTotal);
        if (better) {
            chosen = slot;
            chosenFree = free;
            chosenTotal = total;
        }
    }
    return chosen;
}

}  // namespace sonavex
