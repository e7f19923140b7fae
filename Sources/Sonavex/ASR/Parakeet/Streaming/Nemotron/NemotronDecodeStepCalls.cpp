/*
 * Wraps a single decode-model call: it fills an input provider from the decoder's working state,
 * runs the model and pulls the needed arrays out of its answer. A step with separate decoder and
 * joint networks uses setTokenInputs, prediction and requiredOutput first, then decoderStep to
 * shape what the joint reads. Arrays kept from step to step belong to the caller and are
 * overwritten in place.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronDecodeStepCalls.h"

#include <utility>

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronDecodeBuffers.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/Int32Input.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex::NemotronDecodeStepCalls {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

const platform::ml::MLPredictionOptions& optionsOr(
    const std::optional<platform::ml::MLPredictionOptions>& options) {
    // The result is a reference, so the default options need static storage; a plain local would
    // be gone once the function returns.
    static const platform::ml::MLPredictionOptions none{};
    return options ? *options : none;
}

std::shared_ptr<platform::ml::MLFeatureProvider> prediction(
    const platform::ml::MLModel& model, const platform::ml::MLFeatureProvider& inputs,
    const std::optional<platform::ml::MLPredictionOptions>& options,
    platform::concurrency::ActorExecutor* actor) {
    if (!actor) {
        return model.prediction(inputs, optionsOr(options));
    }
    // The lambda borrows the model, inputs and options by reference. Other calls may run on the
    // actor meanwhile, so they must not change these objects.
    return actor->suspendIsolation([&] { return model.prediction(inputs, optionsOr(options)); });
}

std::shared_ptr<MLMultiArray> requiredOutput(const platform::ml::MLFeatureProvider& output,
                                             const std::string& name, const std::string& message) {
    auto array = multiArrayOutput(output, name);
    if (!array) {
        throw ASRError::processingFailed(message);
    }
    return array;
}

void setTokenInputs(NemotronStepFeatureProvider& inputs,
                    const NemotronMultilingualStepBuffers& buffers, bool freshTokenInputs,
                    const NemotronDecoderWorkingState& state) {
    auto token = freshTokenInputs || !buffers.tokenInputBuf
                     ? MLMultiArray::make({1, 1}, MLMultiArrayDataType::int32)
                     : buffers.tokenInputBuf;
    token->data<std::int32_t>()[0] = state.currentToken;
    auto tokenLength = buffers.tokenLenBuf;
    // The shared length array is passed on without being written, so it must already hold 1.
    if (freshTokenInputs || !tokenLength) {
        tokenLength = int32Input({1}, 1);
    }
    // Entries from the previous call, such as the joint's encoder and decoder inputs, would
    // otherwise go to the next model too.
    inputs.clear();
    inputs.set(NemotronStepFeatureProvider::token, std::move(token));
    inputs.set(NemotronStepFeatureProvider::tokenLength, std::move(tokenLength));
    inputs.set(NemotronStepFeatureProvider::hIn, state.currentH);
    inputs.set(NemotronStepFeatureProvider::cIn, state.currentC);
}

const std::shared_ptr<MLMultiArray>& decoderStep(std::shared_ptr<MLMultiArray>& kept,
                                                 const std::shared_ptr<MLMultiArray>& decoderOut) {
    const auto& shape = decoderOut->shape();
    // The rank is tested before shape[1] is read. With an output of [1, 640, 2], a kept array of
    // 640 elements is refilled and one of 512 is replaced.
    if (kept && shape.size() == 3 && kept->count() == shape[1]) {
        NemotronDecodeBuffers::fillDecoderStep(*kept, decoderOut);
    } else {
        kept = NemotronDecodeBuffers::sliceDecoderOutput(decoderOut);
    }
    return kept;
}

}  // namespace sonavex::NemotronDecodeStepCalls
