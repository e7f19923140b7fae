#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// The joint decision model's inputs for one decoding call: two arrays overwritten before each
// joint call and handed over without building a new provider each time.
class ReusableJointInputProvider final : public platform::ml::MLFeatureProvider {
  public:
    static constexpr const char* encoderStepName = "encoder_step";
    static constexpr const char* decoderStepName = "decoder_step";

    // Float32 [1, H, 1] and Float32 [1, 640, 1].
    ReusableJointInputProvider(std::shared_ptr<platform::ml::MLMultiArray> encoderStep,
                               std::shared_ptr<platform::ml::MLMultiArray> decoderStep);

    std::set<std::string> featureNames() const override;
    // The array of "encoder_step" or "decoder_step"; none for any other name.
    std::optional<platform::ml::MLFeatureValue> featureValue(
        const std::string& name) const override;

    const std::shared_ptr<platform::ml::MLMultiArray>& encoderStep() const { return encoderStep_; }
    const std::shared_ptr<platform::ml::MLMultiArray>& decoderStep() const { return decoderStep_; }

  private:
    std::shared_ptr<platform::ml::MLMultiArray> encoderStep_;
    std::shared_ptr<platform::ml::MLMultiArray> decoderStep_;
};

}  // namespace sonavex
