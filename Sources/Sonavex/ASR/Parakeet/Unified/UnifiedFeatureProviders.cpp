/*
 * Presents the arrays of one prediction to a model under its input names. Each constructor wraps
 * its arrays as feature values once, and featureValue() then picks among those by the shape of the
 * name instead of comparing whole strings. A renamed or added input therefore needs its lookup
 * checked again.
 */
#include "Sonavex/ASR/Parakeet/Unified/UnifiedFeatureProviders.h"

#include <utility>

namespace sonavex {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;

UnifiedEncoderFeatureProvider::UnifiedEncoderFeatureProvider(
    std::shared_ptr<MLMultiArray> mel, std::shared_ptr<MLMultiArray> melLength)
    : featureNames_{"mel", "mel_length"},
      mel_(MLFeatureValue::fromMultiArray(std::move(mel))),
      melLength_(MLFeatureValue::fromMultiArray(std::move(melLength))) {}

std::optional<MLFeatureValue> UnifiedEncoderFeatureProvider::featureValue(
    const std::string& name) const {
    return name.size() == 3 ? mel_ : melLength_;
}

// All four arrays have the same type, so swapped arguments still compile. The initialisers follow
// the member order, which differs from the parameter order.
UnifiedDecoderFeatureProvider::UnifiedDecoderFeatureProvider(
    std::shared_ptr<MLMultiArray> targets, std::shared_ptr<MLMultiArray> targetLength,
    std::shared_ptr<MLMultiArray> hIn, std::shared_ptr<MLMultiArray> cIn)
    : featureNames_{"targets", "target_length", "h_in", "c_in"},
      hIn_(MLFeatureValue::fromMultiArray(std::move(hIn))),
      cIn_(MLFeatureValue::fromMultiArray(std::move(cIn))),
      targets_(MLFeatureValue::fromMultiArray(std::move(targets))),
      targetLength_(MLFeatureValue::fromMultiArray(std::move(targetLength))) {}

std::optional<MLFeatureValue> UnifiedDecoderFeatureProvider::featureValue(
    const std::string& name) const {
    // The lengths are 7 for "targets", 4 for "h_in" and "c_in", and 13 for "target_length", which
    // falls to the default.
    switch (name.size()) {
        case 7:
            return targets_;
        case 4:
            return name.front() == 'h' ? hIn_ : cIn_;
        default:
            return targetLength_;
    }
}

UnifiedJointDecisionFeatureProvider::UnifiedJointDecisionFeatureProvider(
    std::shared_ptr<MLMultiArray> encoderStep, MLFeatureValue decoderStep)
    : featureNames_{"encoder_step", "decoder_step"},
      encoderStep_(MLFeatureValue::fromMultiArray(std::move(encoderStep))),
      decoderStep_(std::move(decoderStep)) {}

std::optional<MLFeatureValue> UnifiedJointDecisionFeatureProvider::featureValue(
    const std::string& name) const {
    // The emptiness test has to come first, because front() on an empty string is undefined.
    return !name.empty() && name.front() == 'e' ? encoderStep_ : decoderStep_;
}

}  // namespace sonavex
