/*
 * Turns one fixed-size model answer into a checked result for the options in use. Each check
 * relies on those before it: sizes, then finiteness, then range, then the padded slots. Only then
 * are the leading entries copied, the probabilities recomputed from the logits and the winner
 * picked, so a failure throws before a result exists.
 */
#include "Sonavex/Decision/Selvane/SelvaneOutput.h"

#include <algorithm>
#include <cmath>

#include "Sonavex/Decision/Selvane/SelvaneError.h"
#include "Sonavex/Decision/Selvane/SelvaneInput.h"

namespace sonavex {

namespace {

bool allFinite(std::span<const float> values) {
    return std::all_of(values.begin(), values.end(),
                       [](float value) { return std::isfinite(value); });
}

}  // namespace

SelvaneOutput SelvaneOutput::make(std::span<const float> logits,
                                  std::span<const float> rawProbabilities, int optionCount) {
    constexpr auto slots = SelvaneInput::maximumOptions;
    if (optionCount < 2 || optionCount > static_cast<int>(slots) || logits.size() != slots ||
        rawProbabilities.size() != slots) {
        throw SelvaneError::invalidOutput("Unexpected output size");
    }
    // This has to precede the range check: a NaN compares false with both bounds there and would
    // slip through.
    if (!allFinite(logits) || !allFinite(rawProbabilities)) {
        throw SelvaneError::invalidOutput("Model outputs contain a nonfinite value");
    }
    if (std::any_of(rawProbabilities.begin(), rawProbabilities.end(),
                    [](float probability) { return probability < 0.0f || probability > 1.0f; })) {
        throw SelvaneError::invalidOutput("Probabilities must be between zero and one");
    }
    const auto count = static_cast<std::size_t>(optionCount);
    // With 3 options, slots 3 to 31 must hold exactly 0. The logits of those slots may be any
    // finite value; they are dropped below.
    if (std::any_of(rawProbabilities.begin() + optionCount, rawProbabilities.end(),
                    [](float probability) { return probability != 0.0f; })) {
        throw SelvaneError::invalidOutput("Padded options received probability mass");
    }

    SelvaneOutput output;
    output.logits.assign(logits.begin(), logits.begin() + optionCount);
    output.rawProbabilities.assign(rawProbabilities.begin(),
                                   rawProbabilities.begin() + optionCount);
    const double largest = *std::max_element(output.logits.begin(), output.logits.end());
    std::vector<double> exponentials(count);
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Subtracting the largest logit makes the greatest exponent 0, so exp cannot overflow and
        // the sum is at least 1. Logits of 1000 and 999 give 1 and 0.368, hence 0.731 and 0.269.
        exponentials[i] = std::exp(static_cast<double>(output.logits[i]) - largest);
        sum += exponentials[i];
    }
    output.probabilities.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        output.probabilities[i] = static_cast<float>(exponentials[i] / sum);
    }
    // max_element keeps the first of equal values.
    output.selectedIndex = static_cast<int>(
        std::max_element(output.probabilities.begin(), output.probabilities.end()) -
        output.probabilities.begin());
    return output;
}

}  // namespace sonavex
