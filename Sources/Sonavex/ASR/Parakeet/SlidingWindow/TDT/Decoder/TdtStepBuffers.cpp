/*
 * Prepares the arrays that the decoder's model calls read from and write to. Prediction inputs
 * start with the token and length arrays alone. `bind` adds the state's arrays and builds the
 * provider, so it has to run before `provider()` is dereferenced, and `setToken` then changes just
 * one number per step. The joint buffers are complete once constructed. Both types offer output
 * backings through the same declaration check, so a mismatched output is simply left out of the
 * map.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtStepBuffers.h"

#include "Sonavex/Shared/ANEMemoryUtils.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureType;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// A backing is only offered for an output the model declares with the backing's element type
// and shape (or any shape): anything else would make the prediction itself fail, while an
// unbacked output still reaches the decoder's own checks and their precise messages.
void addBackingIfDeclared(TdtOutputBackings& backings, const MLModelDescription& description,
                          const std::string& name, std::shared_ptr<MLMultiArray> backing) {
    const auto declared = description.outputDescriptionsByName.find(name);
    if (declared == description.outputDescriptionsByName.end() ||
        declared->second.type != MLFeatureType::multiArray) {
        return;
    }
    // An output declared without a constraint passes straight through to `emplace` and is backed.
    if (const auto& constraint = declared->second.multiArrayConstraint) {
        // An empty declared shape accepts the backing whatever its shape. Otherwise the shapes
        // must be equal in every dimension: [1, 1] does not match a [1, 1, 1] backing, although
        // both hold one element.
        if (constraint->dataType != backing->dataType() ||
            (!constraint->shape.empty() && constraint->shape != backing->shape())) {
            return;
        }
    }
    // `emplace` keeps an entry that already exists under this name, so a map being refilled must
    // be cleared first.
    backings.emplace(name, std::move(backing));
}

std::shared_ptr<MLMultiArray> singleElement(MLMultiArrayDataType dataType) {
    return MLMultiArray::make({1, 1, 1}, dataType);
}

}  // namespace

// Only the address of the description is kept, and `bind` reads it later, so the description must
// outlive this object.
TdtPredictionNetworkInputs::TdtPredictionNetworkInputs(const MLModelDescription& description)
    : description_(&description),
      targets_(MLMultiArray::make({1, 1}, MLMultiArrayDataType::int32)),
      targetLength_(MLMultiArray::make({1}, MLMultiArrayDataType::int32)) {
    // Each call feeds a single token, so the length is written once here and not touched again.
    targetLength_->data<std::int32_t>()[0] = 1;
}

void TdtPredictionNetworkInputs::bind(const TdtDecoderState& state) {
    // Compares array identity, not contents: new state values written in place need no rebinding,
    // while a state holding other arrays does.
    if (provider_ && state.hiddenState == boundHidden_ && state.cellState == boundCell_) {
        return;
    }
    // Holding shared references keeps the bound arrays alive, so a new array cannot appear at an
    // old address and be mistaken for the bound one.
    boundHidden_ = state.hiddenState;
    boundCell_ = state.cellState;
    provider_ = std::make_unique<platform::ml::MLDictionaryFeatureProvider>(
        platform::ml::MLFeatureDictionary{
            {"targets", MLFeatureValue::fromMultiArray(targets_)},
            {"target_length", MLFeatureValue::fromMultiArray(targetLength_)},
            {"h_in", MLFeatureValue::fromMultiArray(boundHidden_)},
            {"c_in", MLFeatureValue::fromMultiArray(boundCell_)},
        });
    // Without this, the entries for the previous state's arrays would survive the `emplace` calls
    // below.
    outputBackings_.clear();
    addBackingIfDeclared(outputBackings_, *description_, "h_out", boundHidden_);
    addBackingIfDeclared(outputBackings_, *description_, "c_out", boundCell_);
}

void TdtPredictionNetworkInputs::setToken(int token) {
    targets_->data<std::int32_t>()[0] = token;
}

TdtJointBuffers::TdtJointBuffers(int hiddenSize, const MLModelDescription& description)
    : tokenIdBacking(singleElement(MLMultiArrayDataType::int32)),
      tokenProbBacking(singleElement(MLMultiArrayDataType::float32)),
      durationBacking(singleElement(MLMultiArrayDataType::int32)) {
    auto encoderStep =
        ANEMemoryUtils::createAlignedArray({1, hiddenSize, 1}, MLMultiArrayDataType::float32, true);
    auto decoderStep = ANEMemoryUtils::createAlignedArray({1, TdtDecoderState::hiddenSize, 1},
                                                          MLMultiArrayDataType::float32, true);
    // Taken before `encoderStep` is moved from. The pointer owns nothing and relies on the array
    // handed to `inputProvider`.
    encoderDestination = encoderStep->data<float>();
    // Aligned arrays may pad their rows, so neighbouring values along axis 1 need not be adjacent
    // in memory.
    encoderDestinationStride = encoderStep->strides()[1];
    inputProvider = std::make_shared<ReusableJointInputProvider>(std::move(encoderStep),
                                                                 std::move(decoderStep));
    addBackingIfDeclared(outputBackings, description, "token_id", tokenIdBacking);
    addBackingIfDeclared(outputBackings, description, "token_prob", tokenProbBacking);
    addBackingIfDeclared(outputBackings, description, "duration", durationBacking);
}

}  // namespace sonavex
