#pragma once

#include <string_view>
#include <vector>

namespace sonavex {

// The option the classifier chose for a context, with one value per option in each list.
struct SelvaneResult {
    int selectedIndex = 0;
    // The chosen option as the caller gave it: a view of the caller's own string (options can
    // be long, and a copy would cost more than the scoring), valid while the options handed to
    // the scoring live unchanged.
    std::string_view selectedOption{};
    // Renormalised over the real options.
    std::vector<float> probabilities{};
    // The model's own probabilities.
    std::vector<float> rawProbabilities{};
    std::vector<float> logits{};
    bool contextWasTruncated = false;
    std::vector<int> truncatedOptionIndices{};
};

}  // namespace sonavex
