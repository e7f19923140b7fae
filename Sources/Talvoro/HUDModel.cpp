#include "Talvoro/HUDModel.h"

#include <algorithm>
#include <cmath>

namespace talvoro {

double HUDModel::targetForLevel(float level) {
    constexpr double kFloor = 0.000001;
    // Written so that a level that is not a number takes the floor: it would otherwise
    // reach `smoothed` and leave every bar unmeasurable until the next capture.
    const double clampedLevel = level > kFloor ? static_cast<double>(level) : kFloor;
    return std::clamp((20 * std::log10(clampedLevel) + 55) / 43, 0.0, 1.0);
}

void HUDModel::setLevel(float level) {
    if (phase.value().kind() == Phase::Case::listening) {
        target = targetForLevel(level);
    }
}

}  // namespace talvoro
