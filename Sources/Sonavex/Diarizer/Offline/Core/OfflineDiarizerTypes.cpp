#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerTypes.h"

#include <algorithm>
#include <limits>
#include <set>

namespace sonavex {

int VBxOutput::activeClusterCount() const {
    if (pi.empty()) {
        return numClusters;
    }
    return static_cast<int>(
        std::count_if(pi.begin(), pi.end(), [](double p) { return p > activeClusterEpsilon; }));
}

int VBxOutput::assignedClusterCount() const {
    if (gamma.empty()) {
        return activeClusterCount();
    }
    std::set<std::size_t> winners;
    for (const auto& row : gamma) {
        if (row.empty()) {
            continue;
        }
        // Replaced only on a strictly greater value, from below every number: ties keep the
        // lowest index and NaN, greater than nothing, never wins.
        std::size_t best = 0;
        double bestValue = -std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (row[k] > bestValue) {
                best = k;
                bestValue = row[k];
            }
        }
        winners.insert(best);
    }
    return winners.empty() ? activeClusterCount() : static_cast<int>(winners.size());
}

}  // namespace sonavex
