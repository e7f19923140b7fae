#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLPredictionOptions.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualDecodeContext.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronStepFeatureProvider.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronTokenEmission.h"

namespace sonavex {

// What every decode-model call of a multilingual chunk does around its prediction: the inputs
// of the pending token and state, the model's options, its required outputs and the decoder's
// output step, so that the per-frame and the speculative decoding call the models alike.
namespace NemotronDecodeStepCalls {

// The model's prediction with its stored options (default ones when it has none). With an
// actor, the actor is given up while the model runs, so that the recognizer's other calls may
// come in meanwhile, and taken back before the answer is read.
std::shared_ptr<platform::ml::MLFeatureProvider> prediction(
    const platform::ml::MLModel& model, const platform::ml::MLFeatureProvider& inputs,
    const std::optional<platform::ml::MLPredictionOptions>& options,
    platform::concurrency::ActorExecutor* actor);

// The model's stored options, or default ones when it has none.
const platform::ml::MLPredictionOptions& optionsOr(
    const std::optional<platform::ml::MLPredictionOptions>& options);

// The named array output; ASRError processingFailed with `message` when it is absent or not an
// array.
std::shared_ptr<platform::ml::MLMultiArray> requiredOutput(
    const platform::ml::MLFeatureProvider& output, const std::string& name,
    const std::string& message);

// Empties `inputs` and sets "token" (the pending token), "token_length" (1), "h_in" and "c_in"
// from the state. The token goes into the shared buffer and the shared length is used, unless
// `freshTokenInputs` or a buffer is missing: then new arrays are made for this call.
void setTokenInputs(NemotronStepFeatureProvider& inputs,
                    const NemotronMultilingualStepBuffers& buffers, bool freshTokenInputs,
                    const NemotronDecoderWorkingState& state);

// Step 0 of "decoder_out" as [1, H, 1] in `kept`, refilled in place when it has H elements and
// made anew otherwise.
const std::shared_ptr<platform::ml::MLMultiArray>& decoderStep(
    std::shared_ptr<platform::ml::MLMultiArray>& kept,
    const std::shared_ptr<platform::ml::MLMultiArray>& decoderOut);

}  // namespace NemotronDecodeStepCalls

}  // namespace sonavex
