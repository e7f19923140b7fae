#pragma once

#include <optional>
#include <vector>

#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerTypes.h"

namespace sonavex {

// The speaker counts a recording's clustering may end with: between minSpeakers and
// maxSpeakers, exactly numSpeakers when that is present.
struct SpeakerCountConstraints {
    std::optional<int> numSpeakers;
    int minSpeakers = 1;
    int maxSpeakers = 1;

    // The settings held to 1...numEmbeddings: an exact count bounds both ends, else the
    // minimum and maximum given (1 and numEmbeddings without them). A minimum above the
    // maximum is warned about and lowered to it; bounds that meet make the count exact.
    static SpeakerCountConstraints resolve(int numEmbeddings, std::optional<int> numSpeakers,
                                           std::optional<int> minSpeakers,
                                           std::optional<int> maxSpeakers);

    bool operator==(const SpeakerCountConstraints&) const = default;
};

// Brings a VBx result within the constraints. The count tested is the number of clusters the
// embeddings' largest responsibilities use when that lies outside the bounds, else the number
// of active clusters; within the bounds (or without constraints) the output comes back as it
// is. Otherwise the training embeddings are re-clustered with K-means to the nearest bound,
// the best of ten seeds by inertia (one run when every embedding gets its own cluster), and
// the output carries its labels and centroids, marked as adjusted from the tested count.
VBxOutput applySpeakerCountConstraints(const VBxOutput& output,
                                       const std::vector<std::vector<double>>& trainingEmbeddings,
                                       const std::optional<SpeakerCountConstraints>& constraints);

}  // namespace sonavex
