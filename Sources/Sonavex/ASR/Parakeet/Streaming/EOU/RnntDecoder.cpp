/*
 * Turns encoder frames into token ids by greedy search, one model step at a time. decodeWithEOU()
 * walks the frames and calls runStep(), which hides whether one fused model or a decoder and a
 * joint model answered. Each emitted token and the recurrent states returned with it become the
 * input of the next step. All of this happens on a working copy of the caller's state, which is
 * written back only on the two normal exits, so an exception leaves the caller where it was.
 */
#include "Sonavex/ASR/Parakeet/Streaming/EOU/RnntDecoder.h"

#include <algorithm>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"
#include "Sonavex/ASR/Parakeet/Streaming/EOU/RnntDecoderError.h"
#include "Sonavex/ASR/Parakeet/Streaming/EncoderCacheManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/FloatOutput.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/Int32Input.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

// A missing output becomes an exception here, so the callers can use the array without testing for
// null.
std::shared_ptr<MLMultiArray> requiredOutput(const platform::ml::MLFeatureProvider& output,
                                             const std::string& name) {
    auto array = multiArrayOutput(output, name);
    if (!array) {
        throw RnntDecoderError::missingOutput(name);
    }
    return array;
}

int tokenOf(const platform::ml::MLFeatureProvider& output) {
    const auto tokens = requiredOutput(output, "token_id");
    // Element 0 is read below, so an array without elements must be refused first.
    if (tokens->count() < 1) {
        throw ASRError::processingFailed("RNNT decoder output token_id is empty");
    }
    return static_cast<int>(tokens->value(0));
}

}  // namespace

// The blank as last token stands for "nothing emitted yet": the first step of a stream feeds it as
// the target.
RnntDecoderState RnntDecoderState::initial() {
    const MLShape shape = {RnntDecoder::layers, 1, RnntDecoder::hiddenSize};
    return {EncoderCacheManager::createZeroArray(shape, MLMultiArrayDataType::float32),
            EncoderCacheManager::createZeroArray(shape, MLMultiArrayDataType::float32),
            RnntDecoder::blankId};
}

RnntDecoder::RnntDecoder(std::shared_ptr<platform::ml::MLModel> decoderModel,
                         std::shared_ptr<platform::ml::MLModel> jointModel,
                         std::shared_ptr<platform::ml::MLModel> fusedModel)
    : decoderModel_(std::move(decoderModel)),
      jointModel_(std::move(jointModel)),
      fusedModel_(std::move(fusedModel)) {}

// Runs the models once for one frame and returns the token with the states that follow from it.
// The given state is not changed; the caller decides whether the new states are kept.
RnntDecoder::Step RnntDecoder::runStep(const RnntDecoderState& state,
                                       const std::shared_ptr<MLMultiArray>& frame) const {
    const auto targets = int32Input({1, 1}, state.lastToken);
    if (fusedModel_) {
        const auto output = fusedModel_->prediction(platform::ml::MLDictionaryFeatureProvider({
            {"targets", MLFeatureValue::fromMultiArray(targets)},
            {"h_in", MLFeatureValue::fromMultiArray(state.hState)},
            {"c_in", MLFeatureValue::fromMultiArray(state.cState)},
            {"encoder_step", MLFeatureValue::fromMultiArray(frame)},
        }));
        const int token = tokenOf(*output);
        return {token, requiredOutput(*output, "h_out"), requiredOutput(*output, "c_out")};
    }
    const auto prediction = decoderModel_->prediction(platform::ml::MLDictionaryFeatureProvider({
        {"targets", MLFeatureValue::fromMultiArray(targets)},
        {"target_length", MLFeatureValue::fromMultiArray(int32Input({1}, 1))},
        {"h_in", MLFeatureValue::fromMultiArray(state.hState)},
        {"c_in", MLFeatureValue::fromMultiArray(state.cState)},
    }));
    auto projection = requiredOutput(*prediction, "decoder");
    auto hState = requiredOutput(*prediction, "h_out");
    auto cState = requiredOutput(*prediction, "c_out");
    // The joint takes one step of the prediction: the last, when the network returned more.
    if (projection->shape().size() == 3 && projection->shape()[2] >= 2) {
        // For a [1, 640, 3] output, column 2 is taken. A rank 3 output with a single step goes to
        // the joint unchanged.
        const FloatOutput steps(projection, "decoder");
        requireNonEmptyRank(steps, 3, "decoder");
        projection = steps.column(projection->shape()[2] - 1);
    }
    const auto joint = jointModel_->prediction(platform::ml::MLDictionaryFeatureProvider({
        {"encoder_step", MLFeatureValue::fromMultiArray(frame)},
        {"decoder_step", MLFeatureValue::fromMultiArray(projection)},
    }));
    return {tokenOf(*joint), std::move(hState), std::move(cState)};
}

RnntDecoder::DecodeResult RnntDecoder::decodeWithEOU(
    const std::shared_ptr<MLMultiArray>& encoderOutput, int skipFrames,
    std::optional<int> validOutLen, RnntDecoderState& state) const {
    const FloatOutput frames(encoderOutput, "encoder output");
    const auto& shape = frames.shape();
    // A T of 0 passes: the loop then has nothing to do and the result is empty.
    if (shape.size() != 3 || shape[0] < 1 || shape[1] < 1 || shape[2] < 0) {
        throw ASRError::processingFailed("RNNT decoder needs an encoder output [1, D, T], got " +
                                         platform::ml::formatShape(shape));
    }
    const std::int64_t total = shape[2];
    // With T = 10, a valid length of 4 gives end 4, 20 gives 10, and -1 is raised to 0, so no
    // frame is decoded.
    const std::int64_t end =
        validOutLen ? std::min<std::int64_t>(total, std::max(*validOutLen, 0)) : total;

    // The copy shares its arrays with the caller's state. That is enough, because a step replaces
    // the pointers in the copy and does not write into the arrays.
    RnntDecoderState working = state;
    DecodeResult result;
    for (std::int64_t t = std::max(skipFrames, 0); t < end; ++t) {
        const auto frame = frames.column(t);
        // A frame yields at most two tokens. After the second the loop goes on to the next frame
        // even though no blank was seen, which bounds the work per frame.
        for (int symbols = 0; symbols < maxSymbolsPerStep; ++symbols) {
            Step step = runStep(working, frame);
            // The states returned with this token are dropped, so the next call continues from the
            // last ordinary token. The remaining frames are not decoded.
            if (step.token == eouId) {
                result.eouDetected = true;
                state = std::move(working);
                return result;
            }
            // After a blank the step's states are dropped too: the prediction network advances
            // only with an emitted token.
            if (step.token == blankId) {
                break;
            }
            result.tokenIds.push_back(step.token);
            // Frames count from the start of the encoder output, not from skipFrames: with 2
            // skipped, the first possible value is 2.
            result.tokenFrames.push_back(static_cast<int>(t));
            working = {std::move(step.hState), std::move(step.cState), step.token};
        }
    }
    state = std::move(working);
    return result;
}

}  // namespace sonavex
