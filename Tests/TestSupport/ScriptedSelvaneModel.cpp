/*
 * Builds a classifier model whose logits come from a callback supplied by the test. A prediction
 * flattens its three inputs into a SelvaneQuery, echoes them in "encoded", asks the script for an
 * answer, and packs the logits and, if declared, the probabilities into arrays. The options can
 * bend the description, or make the returned logits disagree with it, so that a reader's checks
 * can be exercised.
 */
#include "TestSupport/ScriptedSelvaneModel.h"

#include <cmath>

#include "TestSupport/MultiArrayValues.h"

namespace testsupport::selvane {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;

std::vector<std::int32_t> idsOf(const MLFeatureProvider& input, const char* name) {
    return valuesOf<std::int32_t>(*input.featureValue(name)->multiArrayValue());
}

// Both vectors need at least optionSlots entries, since the loops index that far. With logits 0,
// 1, 2 and a mask of 1, 1, 0 the sum is 1 + e, giving about 0.27, 0.73 and 0. If no slot is masked
// in, the division is never reached and the result is all zeros.
std::vector<float> maskedSoftmax(const std::vector<float>& logits,
                                 const std::vector<std::int32_t>& mask) {
    std::vector<float> probabilities(static_cast<std::size_t>(optionSlots), 0.0f);
    double sum = 0;
    for (std::size_t i = 0; i < probabilities.size(); ++i) {
        if (mask[i] != 0) {
            sum += std::exp(static_cast<double>(logits[i]));
        }
    }
    for (std::size_t i = 0; i < probabilities.size(); ++i) {
        if (mask[i] != 0) {
            probabilities[i] = static_cast<float>(std::exp(static_cast<double>(logits[i])) / sum);
        }
    }
    return probabilities;
}

// Copies as many values as fit: surplus values are dropped and missing ones leave the elements as
// make created them. A deliberately wrong logits shape therefore still produces an array.
std::shared_ptr<MLMultiArray> arrayOf(const std::vector<float>& values, const MLShape& shape,
                                      MLMultiArrayDataType type) {
    auto array = MLMultiArray::make(shape, type);
    for (std::int64_t i = 0; i < array->count() && i < static_cast<std::int64_t>(values.size());
         ++i) {
        array->setValue(i, values[static_cast<std::size_t>(i)]);
    }
    return array;
}

}  // namespace

SelvaneScript logitsInOrder(std::vector<float> logits) {
    return [logits = std::move(logits)](const SelvaneQuery&) {
        // Padding to the full slot count lets a script name just its first few options. The copy
        // is unbounded, so more than 32 logits must not be passed.
        std::vector<float> padded(static_cast<std::size_t>(optionSlots), 0.0f);
        std::copy(logits.begin(), logits.end(), padded.begin());
        return SelvaneAnswer{.logits = padded};
    };
}

ProgrammaticModel scriptedSelvaneModel(SelvaneModelOptions options) {
    std::vector<MLFeatureDescription> inputs = {
        MLFeatureDescription::multiArray("option_ids", MLMultiArrayDataType::int32,
                                         {1, optionSlots, optionLength}),
        MLFeatureDescription::multiArray("option_mask", options.maskType, {1, optionSlots}),
    };
    if (!options.missingInput) {
        inputs.push_back(MLFeatureDescription::multiArray(
            "context_ids", MLMultiArrayDataType::int32, options.contextShape));
    }
    // Declared only; the prediction does not read it.
    if (options.extraInput) {
        inputs.push_back(
            MLFeatureDescription::multiArray("temperature", MLMultiArrayDataType::float32, {1}));
    }
    std::vector<MLFeatureDescription> outputs = {
        MLFeatureDescription::multiArray("logits", options.logitsType, options.logitsShape),
        MLFeatureDescription::multiArray("encoded", MLMultiArrayDataType::int32, {})};
    if (options.declaresProbabilities) {
        outputs.push_back(MLFeatureDescription::multiArray(
            "probabilities", MLMultiArrayDataType::float32, {1, optionSlots}));
    }
    // Has to happen before the lambda below copies the options, so that the copy holds a callable
    // script. The default favours the last slot, as slot 31 gets logit 31.
    if (!options.script) {
        std::vector<float> ascending(static_cast<std::size_t>(optionSlots));
        for (std::size_t i = 0; i < ascending.size(); ++i) {
            ascending[i] = static_cast<float>(i);
        }
        options.script = logitsInOrder(ascending);
    }
    return {MLModelDescription::withFeatures(std::move(inputs), std::move(outputs)),
            [options](const MLFeatureProvider& input, platform::ml::MLState*) {
                const SelvaneQuery query{.contextIds = idsOf(input, "context_ids"),
                                         .optionIds = idsOf(input, "option_ids"),
                                         .optionMask = idsOf(input, "option_mask")};
                // With the default shapes the option ids start at offset 224 and the mask at 3296,
                // for 3328 values in total.
                auto encoded = query.contextIds;
                encoded.insert(encoded.end(), query.optionIds.begin(), query.optionIds.end());
                encoded.insert(encoded.end(), query.optionMask.begin(), query.optionMask.end());
                auto echo = MLMultiArray::make({static_cast<std::int64_t>(encoded.size())},
                                               MLMultiArrayDataType::int32);
                std::copy(encoded.begin(), encoded.end(), echo->data<std::int32_t>());

                const auto answer = options.script(query);
                // The returned shape and type fall back to the declared ones, so setting just a
                // returned option makes the result contradict the description.
                MLFeatureDictionary result{
                    {"logits",
                     MLFeatureValue::fromMultiArray(arrayOf(
                         answer.logits, options.returnedLogitsShape.value_or(options.logitsShape),
                         options.returnedLogitsType.value_or(options.logitsType)))},
                    {"encoded", MLFeatureValue::fromMultiArray(echo)}};
                if (options.declaresProbabilities) {
                    // Probabilities from the script win, but the argument of value_or is evaluated
                    // either way. The softmax thus runs even when its result is discarded, and the
                    // script's logits must fill all 32 slots in both cases.
                    result.emplace("probabilities",
                                   MLFeatureValue::fromMultiArray(
                                       arrayOf(answer.probabilities.value_or(
                                                   maskedSoftmax(answer.logits, query.optionMask)),
                                               {1, optionSlots}, MLMultiArrayDataType::float32)));
                }
                return result;
            }};
}

}  // namespace testsupport::selvane
