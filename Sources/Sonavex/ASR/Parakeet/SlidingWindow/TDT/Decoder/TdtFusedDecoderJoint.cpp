/*
 * Runs one decoding step on a model that joins the prediction network and the joint. The
 * constructor wires a fixed input dictionary to the frame and target arrays and to the decoder
 * state's own arrays; each step then overwrites the first two in place, predicts, and reads token,
 * probability and duration bin from a single row of logits. The model's output is kept between
 * calls, so adopting the new states must follow a successful decision. If they are not adopted,
 * the next step reads the last token again from the same state.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtFusedDecoderJoint.h"

#include <algorithm>
#include <span>
#include <string>

#include "Platform/DSP/VectorElementaryFunctions.h"
#include "Platform/DSP/VectorSearch.h"
#include "Sonavex/ASR/Parakeet/OnnxExports/ParakeetOnnxExports.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/Int32Input.h"
#include "Sonavex/Shared/MLMultiArrayData.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
namespace Tensors = FusedDecoderJointTensors;

std::shared_ptr<MLMultiArray> output(const platform::ml::MLFeatureProvider& outputs,
                                     std::string_view name) {
    const auto value = outputs.featureValue(std::string(name));
    if (!value || !value->multiArrayValue()) {
        throw ASRError::processingFailed("Decoder-joint output missing " + std::string(name));
    }
    return value->multiArrayValue();
}

}  // namespace

TdtFusedDecoderJoint::TdtFusedDecoderJoint(std::shared_ptr<const platform::ml::MLModel> model,
                                           int blankId, int encoderHiddenSize,
                                           const TdtDecoderState& state)
    : model_(std::move(model)),
      tokenCount_(blankId + 1),
      encoderFrame_(MLMultiArray::make({1, encoderHiddenSize, 1}, MLMultiArrayDataType::float32)),
      targets_(MLMultiArray::make({1, 1}, MLMultiArrayDataType::int32)) {
    auto targetLength = int32Input({1}, 1);
    // The dictionary refers to the state's arrays as they are now. Replacing an array in the state
    // later would leave the model reading the old one, which is why new states are copied into
    // place.
    inputs_ = std::make_unique<platform::ml::MLDictionaryFeatureProvider>(
        platform::ml::MLFeatureDictionary{
            {std::string(Tensors::encoderFrame), MLFeatureValue::fromMultiArray(encoderFrame_)},
            {std::string(Tensors::targets), MLFeatureValue::fromMultiArray(targets_)},
            {std::string(Tensors::targetLength),
             MLFeatureValue::fromMultiArray(std::move(targetLength))},
            {std::string(Tensors::hiddenStateIn),
             MLFeatureValue::fromMultiArray(state.hiddenState)},
            {std::string(Tensors::cellStateIn), MLFeatureValue::fromMultiArray(state.cellState)},
        });
}

void TdtFusedDecoderJoint::decide(const EncoderFrameView& frames, std::int64_t timeIndex,
                                  int lastToken, TdtJointDecision& decision) {
    frames.copyFrame(timeIndex, encoderFrame_->data<float>(), 1);
    targets_->data<std::int32_t>()[0] = lastToken;
    lastOutput_ = model_->prediction(*inputs_);

    const auto logits = output(*lastOutput_, Tensors::logits);
    // With a blank id of 1024 there are 1025 token logits, and the five durations bring the row to
    // 1030 values.
    const std::int64_t needed = tokenCount_ + Tensors::durationCount;
    if (logits->dataType() != MLMultiArrayDataType::float32 || logits->count() < needed) {
        throw ASRError::processingFailed("Decoder-joint logits hold " +
                                         std::to_string(logits->count()) + " values, " +
                                         std::to_string(needed) + " expected");
    }
    const float* row = logits->data<float>();
    // The row runs along the last axis, whose stride may exceed 1, so single logits are read
    // through this step.
    const std::int64_t step = logits->strides().back();
    const auto at = [&](std::int64_t index) { return row[index * step]; };

    // The token scores are searched and summed as a whole, eight at a time, when they lie side
    // by side, as the exports' do.
    std::span<const float> tokenScores(row, static_cast<std::size_t>(tokenCount_));
    // Scores that lie apart are gathered into a member buffer, which keeps its capacity for later
    // steps.
    if (step != 1) {
        tokenScores_.resize(static_cast<std::size_t>(tokenCount_));
        for (int token = 0; token < tokenCount_; ++token) {
            tokenScores_[static_cast<std::size_t>(token)] = at(token);
        }
        tokenScores = tokenScores_;
    }
    const int best = static_cast<int>(platform::dsp::maximumWithIndex(tokenScores).index);
    // The exponentials are taken relative to the best score, whose own term is then 1, so its
    // softmax probability is 1 / sum. Scores {2, 1, 0} sum to about 1.503, giving 0.665.
    const double sum = platform::dsp::sumOfExponentials(tokenScores, at(best));
    int duration = 0;
    for (int bin = 1; bin < Tensors::durationCount; ++bin) {
        // A tie keeps the lower bin, since only a strictly larger logit replaces it.
        if (at(tokenCount_ + bin) > at(tokenCount_ + duration)) {
            duration = bin;
        }
    }
    decision.token = best;
    decision.probability = static_cast<float>(1.0 / sum);
    decision.duration = duration;
    // The decision object is reused by the caller, so lists left from an earlier use are cleared.
    decision.hasTopK = false;
    decision.topKIds.clear();
    decision.topKLogits.clear();
}

void TdtFusedDecoderJoint::adoptStates(TdtDecoderState& state) const {
    const auto adopt = [&](MLMultiArray& kept, std::string_view name) {
        const auto reached = output(*lastOutput_, name);
        // Shape and type are compared before the copy, so a mismatched output never overwrites
        // that state array.
        if (reached->shape() != kept.shape() || reached->dataType() != kept.dataType()) {
            throw ASRError::processingFailed("Decoder-joint output " + std::string(name) + " is " +
                                             platform::ml::formatShape(reached->shape()) +
                                             ", the decoder state " +
                                             platform::ml::formatShape(kept.shape()));
        }
        copyData(kept, *reached);
    };
    adopt(*state.hiddenState, Tensors::hiddenStateOut);
    adopt(*state.cellState, Tensors::cellStateOut);
}

}  // namespace sonavex
