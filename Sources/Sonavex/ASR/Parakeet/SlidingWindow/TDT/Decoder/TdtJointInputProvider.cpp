/*
 * Answers the joint model's input lookups by name from two arrays fixed at construction. Each
 * lookup wraps the same shared array, so values written into it between predictions reach the
 * model without a new provider.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtJointInputProvider.h"

#include <utility>

namespace sonavex {

ReusableJointInputProvider::ReusableJointInputProvider(
    std::shared_ptr<platform::ml::MLMultiArray> encoderStep,
    std::shared_ptr<platform::ml::MLMultiArray> decoderStep)
    : encoderStep_(std::move(encoderStep)), decoderStep_(std::move(decoderStep)) {}

std::set<std::string> ReusableJointInputProvider::featureNames() const {
    return {encoderStepName, decoderStepName};
}

std::optional<platform::ml::MLFeatureValue> ReusableJointInputProvider::featureValue(
    const std::string& name) const {
    if (name == encoderStepName) {
        return platform::ml::MLFeatureValue::fromMultiArray(encoderStep_);
    }
    if (name == decoderStepName) {
        return platform::ml::MLFeatureValue::fromMultiArray(decoderStep_);
    }
    return std::nullopt;
}

}  // namespace sonavex
