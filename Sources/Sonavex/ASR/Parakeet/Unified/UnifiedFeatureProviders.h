#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// The inputs of the unified models, each provider wrapping the arrays of one prediction. A
// lookup tells the names apart by their length or first letter alone, which is all the fixed
// input names need: any name, even one the model does not declare, gets one of the values.

// "mel" and "mel_length": a name of 3 characters answers the features, any other the length.
class UnifiedEncoderFeatureProvider final : public platform::ml::MLFeatureProvider {
  public:
    UnifiedEncoderFeatureProvider(std::shared_ptr<platform::ml::MLMultiArray> mel,
                                  std::shared_ptr<platform::ml::MLMultiArray> melLength);

    std::set<std::string> featureNames() const override { return featureNames_; }
    std::optional<platform::ml::MLFeatureValue> featureValue(
        const std::string& name) const override;

  private:
    std::set<std::string> featureNames_;
    platform::ml::MLFeatureValue mel_;
    platform::ml::MLFeatureValue melLength_;
};

// "targets", "target_length", "h_in" and "c_in": 7 characters answer the targets, 4 starting
// with "h" the hidden state, other 4 the cell state, every other length the target length.
class UnifiedDecoderFeatureProvider final : public platform::ml::MLFeatureProvider {
  public:
    UnifiedDecoderFeatureProvider(std::shared_ptr<platform::ml::MLMultiArray> targets,
                                  std::shared_ptr<platform::ml::MLMultiArray> targetLength,
                                  std::shared_ptr<platform::ml::MLMultiArray> hIn,
                                  std::shared_ptr<platform::ml::MLMultiArray> cIn);

    std::set<std::string> featureNames() const override { return featureNames_; }
    std::optional<platform::ml::MLFeatureValue> featureValue(
        const std::string& name) const override;

  private:
    std::set<std::string> featureNames_;
    platform::ml::MLFeatureValue hIn_;
    platform::ml::MLFeatureValue cIn_;
    platform::ml::MLFeatureValue targets_;
    platform::ml::MLFeatureValue targetLength_;
};

// "encoder_step" and "decoder_step": a name starting with "e" answers the encoder frame, every
// other (the empty one too) the decoder output.
class UnifiedJointDecisionFeatureProvider final : public platform::ml::MLFeatureProvider {
  public:
    UnifiedJointDecisionFeatureProvider(std::shared_ptr<platform::ml::MLMultiArray> encoderStep,
                                        platform::ml::MLFeatureValue decoderStep);

    std::set<std::string> featureNames() const override { return featureNames_; }
    std::optional<platform::ml::MLFeatureValue> featureValue(
        const std::string& name) const override;

  private:
    std::set<std::string> featureNames_;
    platform::ml::MLFeatureValue encoderStep_;
    platform::ml::MLFeatureValue decoderStep_;
};

}  // namespace sonavex
