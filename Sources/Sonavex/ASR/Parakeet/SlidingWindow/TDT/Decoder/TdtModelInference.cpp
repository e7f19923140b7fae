/*
 * Runs the two-model form of a decoding step. The prediction network reads a token, advances the
 * recurrent state and yields a projection; normalizing brings that projection into the [1, 640, 1]
 * layout the joint model takes; the joint call then adds one encoder frame and fills a decision.
 * Both predictions share one options object, to which each lends its own output backings for the
 * length of the call. Outputs are checked for presence, type and size before they are used, and a
 * failed check ends the call with a processing error.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtModelInference.h"

#include <string>
#include <utility>

#include "Platform/DSP/Blas.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderV3.h"
#include "Sonavex/Shared/ANEMemoryUtils.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/ConfigChecks.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureProvider;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Held as strings because the lookups take a string reference; a literal would build a temporary
// at every step.
const std::string tokenIdName = "token_id";
const std::string tokenProbName = "token_prob";
const std::string durationName = "duration";
const std::string topKIdsName = "top_k_ids";
const std::string topKLogitsName = "top_k_logits";
const std::string projectionName = "decoder";

// Lends prepared backings to the shared options for one prediction. Swapping the maps moves
// no node, so switching between the prediction network's and the joint model's backings at
// every step allocates nothing, and the options are left as they were found.
class LentOutputBackings {
  public:
    LentOutputBackings(platform::ml::MLPredictionOptions& options, TdtOutputBackings& backings)
        : options_(options), backings_(backings) {
        options_.outputBackings.swap(backings_);
    }
    // Also runs when the prediction throws, so the backings return to their owner on failure too.
    ~LentOutputBackings() { options_.outputBackings.swap(backings_); }
    // A copy would swap the maps once more on destruction and undo the return.
    LentOutputBackings(const LentOutputBackings&) = delete;
    LentOutputBackings& operator=(const LentOutputBackings&) = delete;

  private:
    platform::ml::MLPredictionOptions& options_;
    TdtOutputBackings& backings_;
};

std::shared_ptr<MLMultiArray> requiredJointOutput(const MLFeatureProvider& output,
                                                  const std::string& name) {
    auto array = multiArrayOutput(output, name);
    if (!array) {
        throw ASRError::processingFailed("Joint decision output missing " + name);
    }
    return array;
}

// [1, 640, 1], compared in place: this runs at every step, where building a shape to compare
// with would allocate.
bool isPreparedStepShape(const platform::ml::MLShape& shape) {
    return shape.size() == 3 && shape[0] == 1 && shape[1] == TdtDecoderState::hiddenSize &&
           shape[2] == 1;
}

std::string joinedDimensions(const platform::ml::MLShape& shape) {
    std::string text;
    for (const auto dimension : shape) {
        // The separator is skipped while the text is empty, so {1, 640, 1} becomes "1x640x1".
        text += (text.empty() ? "" : "x") + std::to_string(dimension);
    }
    return text;
}

template <typename Element>
bool extractArray(const MLFeatureProvider& output, const std::string& key,
                  MLMultiArrayDataType expected, const char* expectedName,
                  std::vector<Element>& values) {
    // Cleared before the lookup, so an absent output leaves an empty list and not the values of an
    // earlier step. Absence is reported by returning false, whereas a wrong element type throws.
    values.clear();
    const auto array = multiArrayOutput(output, key);
    if (!array) {
        return false;
    }
    if (array->dataType() != expected) {
        throw ASRError::processingFailed(std::string("Expected ") + expectedName + " for " + key +
                                         ", got " +
                                         std::to_string(platform::ml::rawValue(array->dataType())));
    }
    const auto count = array->count();
    for (std::int64_t index = 0; index < count; ++index) {
        values.push_back(static_cast<Element>(array->value(index)));
    }
    return true;
}

}  // namespace

std::shared_ptr<MLMultiArray> TdtModelInference::runPredictionNetwork(
    int token, TdtDecoderState& state, const platform::ml::MLModel& model,
    TdtPredictionNetworkInputs& inputs) {
    inputs.bind(state);
    inputs.setToken(token);
    std::shared_ptr<MLFeatureProvider> output;
    {
        // The inner scope returns the backings as soon as the prediction ends, before the outputs
        // are read.
        LentOutputBackings lent(predictionOptions, inputs.outputBackings());
        output = model.prediction(inputs.provider(), predictionOptions);
    }
    // The state advances before the projection is looked up, so when the projection is missing the
    // error arrives with the state already moved on.
    state.update(*output);
    return TdtDecoderV3::extractFeatureValue(*output, projectionName, "Invalid decoder output");
}

void TdtModelInference::runJointPrepared(const EncoderFrameView& encoderFrames,
                                         std::int64_t timeIndex, const platform::ml::MLModel& model,
                                         TdtJointBuffers& buffers, bool needsTopK,
                                         TdtJointDecision& decision) {
    // Only the encoder half of the inputs is written here; the decoder step must already hold the
    // projection for the last token.
    encoderFrames.copyFrame(timeIndex, buffers.encoderDestination,
                            buffers.encoderDestinationStride);
    std::shared_ptr<MLFeatureProvider> output;
    {
        LentOutputBackings lent(predictionOptions, buffers.outputBackings);
        output = model.prediction(*buffers.inputProvider, predictionOptions);
    }
    const auto token = requiredJointOutput(*output, tokenIdName);
    const auto probability = requiredJointOutput(*output, tokenProbName);
    const auto duration = requiredJointOutput(*output, durationName);
    // Only element 0 of each output is read below, so anything but a single value is refused
    // rather than silently cut down.
    if (token->count() != 1 || probability->count() != 1 || duration->count() != 1) {
        throw ASRError::processingFailed("Joint decision returned unexpected tensor shapes");
    }
    decision.token = static_cast<int>(token->value(0));
    decision.probability = static_cast<float>(probability->value(0));
    decision.duration = static_cast<int>(duration->value(0));

    // Set to false first, so neither the early return nor an error below leaves a flag from an
    // earlier step standing.
    decision.hasTopK = false;
    if (!needsTopK) {
        decision.topKIds.clear();
        decision.topKLogits.clear();
        return;
    }
    const bool hasIds = extractInt32Array(*output, topKIdsName, decision.topKIds);
    const bool hasLogits = extractFloat32Array(*output, topKLogitsName, decision.topKLogits);
    // Both lists absent is accepted: they are then empty, their lengths agree and the flag stays
    // false. One without the other is an error.
    if (hasIds != hasLogits) {
        throw ASRError::processingFailed(
            "Joint decision top-K outputs must be present as a pair (top_k_ids + top_k_logits)");
    }
    // The filters pair an id with the logit at the same position, so lists of unequal length
    // cannot be matched up.
    if (decision.topKIds.size() != decision.topKLogits.size()) {
        throw ASRError::processingFailed(
            "Joint decision top-K length mismatch: " + std::to_string(decision.topKIds.size()) +
            " vs " + std::to_string(decision.topKLogits.size()));
    }
    decision.hasTopK = hasIds;
}

// Accepts [1, 640, 1] or [1, 1, 640] and copies the 640 values into a [1, 640, 1] array. A
// destination passed in is overwritten and returned, which lets the caller reuse one array from
// step to step; with null a new array is made.
std::shared_ptr<MLMultiArray> TdtModelInference::normalizeDecoderProjection(
    const MLMultiArray& projection, std::shared_ptr<MLMultiArray> destination) {
    constexpr int width = TdtDecoderState::hiddenSize;
    const auto& shape = projection.shape();
    if (shape.size() != 3) {
        throw ASRError::processingFailed("Invalid decoder projection rank: " +
                                         platform::ml::formatShape(shape));
    }
    if (shape[0] != 1) {
        throw ASRError::processingFailed("Unsupported decoder batch dimension: " +
                                         std::to_string(shape[0]));
    }
    if (projection.dataType() != MLMultiArrayDataType::float32) {
        throw ASRError::processingFailed("Unsupported decoder projection type: " +
                                         platform::ml::describe(projection.dataType()));
    }
    // Axis 2 is tried first, the opposite order to the encoder view.
    int hiddenAxis = 0;
    if (shape[2] == width) {
        hiddenAxis = 2;
    } else if (shape[1] == width) {
        hiddenAxis = 1;
    } else {
        throw ASRError::processingFailed("Decoder projection hidden size mismatch: " +
                                         platform::ml::formatShape(shape));
    }
    // The time axis is whichever of axes 1 and 2 is not the hidden one: [1, 1, 640] has hidden
    // axis 2 and time axis 1. A [1, 640, 640] projection takes axis 2 as hidden and is then
    // refused, because its time axis is 640.
    const int timeAxis = hiddenAxis == 2 ? 1 : 2;
    if (shape[timeAxis] != 1) {
        throw ASRError::processingFailed("Decoder projection time axis must be 1: " +
                                         platform::ml::formatShape(shape));
    }
    if (destination) {
        if (destination->dataType() != MLMultiArrayDataType::float32 ||
            !isPreparedStepShape(destination->shape())) {
            throw ASRError::processingFailed("Prepared decoder step shape mismatch: " +
                                             joinedDimensions(destination->shape()));
        }
    } else {
        destination =
            ANEMemoryUtils::createAlignedArray({1, width, 1}, MLMultiArrayDataType::float32, true);
    }
    // Distance in elements between neighbouring hidden values: 1 for a packed array in either
    // layout, more when the array is padded.
    const auto sourceStride = projection.strides()[hiddenAxis];
    const auto destinationStride = destination->strides()[1];
    // The BLAS copy takes int strides, so both are checked before the narrowing casts below.
    if (!ConfigChecks::fitsInt32(destinationStride)) {
        throw ASRError::processingFailed("Decoder destination stride exceeds supported range");
    }
    if (!ConfigChecks::fitsInt32(sourceStride)) {
        throw ASRError::processingFailed("Decoder projection stride exceeds supported range");
    }
    // Batch and time are both 1, so the copy starts at the first element and only the hidden axis
    // is walked.
    platform::dsp::blas::scopy(width, projection.data<float>(), static_cast<int>(sourceStride),
                               destination->data<float>(), static_cast<int>(destinationStride));
    return destination;
}

bool TdtModelInference::extractInt32Array(const MLFeatureProvider& output, const std::string& key,
                                          std::vector<int>& values) {
    return extractArray(output, key, MLMultiArrayDataType::int32, "Int32", values);
}

bool TdtModelInference::extractFloat32Array(const MLFeatureProvider& output, const std::string& key,
                                            std::vector<float>& values) {
    return extractArray(output, key, MLMultiArrayDataType::float32, "Float32", values);
}

}  // namespace sonavex
