#pragma once

#include <span>
#include <vector>

namespace sonavex {

// The classifier's answer for the real options, checked: the logits, the probabilities
// renormalised over the real options (a softmax of their logits in double precision; the
// model's own probabilities do not enter it) and the model's own probabilities.
struct SelvaneOutput {
    // The largest renormalised probability; the lowest index among equals.
    int selectedIndex = 0;
    std::vector<float> logits{};
    std::vector<float> probabilities{};
    std::vector<float> rawProbabilities{};

    // Checks the model's 32 logits and probabilities for `optionCount` real options. Throws
    // SelvaneError::invalidOutput, in this order: "Unexpected output size" (an option count
    // outside 2 to 32 or lists not of 32), "Model outputs contain a nonfinite value",
    // "Probabilities must be between zero and one", "Padded options received probability mass"
    // (a padded slot's probability not exactly 0).
    static SelvaneOutput make(std::span<const float> logits,
                              std::span<const float> rawProbabilities, int optionCount);
};

}  // namespace sonavex
