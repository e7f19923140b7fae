/*
 * Turns encoder frames into tokens by greedy search. For each frame the joint decision is asked
 * for a token given the current decoder output: a blank moves on to the next frame, while any
 * other token is recorded and fed to the decoder, whose new output serves the next question.
 * decode() works on local copies of the token and state and stores them only at its end, so
 * consecutive calls continue one token sequence and a failed call leaves it untouched.
 */
#include "Sonavex/ASR/Parakeet/Unified/UnifiedRnntDecoder.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "Sonavex/ASR/Parakeet/Streaming/FloatOutput.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedFeatureProviders.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/Int32Input.h"
#include "Sonavex/Shared/MLMultiArrayData.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// "token_id" element 0 as a token that can be fed back to the decoder.
std::int64_t chosenToken(const platform::ml::MLFeatureProvider& result) {
    const auto tokenId = multiArrayOutput(result, "token_id");
    if (!tokenId || tokenId->count() < 1) {
        throw ASRError::processingFailed("Unified joint decision missing token_id");
    }
    const double value = tokenId->value(0);
    // NaN compares false with both bounds and would slip past them, so it is tested for
    // separately; converting it to an integer would be undefined.
    if (!std::isfinite(value) || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw ASRError::processingFailed("Unified joint decision gave token_id " +
                                         std::to_string(value) + ", not a 32-bit token");
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace

// The flag reads the member, as the parameter has already been moved from; this relies on
// jointDecisionModel_ being declared before jointGivesProbability_.
UnifiedRnntDecoder::UnifiedRnntDecoder(std::shared_ptr<platform::ml::MLModel> decoderModel,
                                       std::shared_ptr<platform::ml::MLModel> jointDecisionModel,
                                       UnifiedConfig config)
    : decoderModel_(std::move(decoderModel)),
      jointDecisionModel_(std::move(jointDecisionModel)),
      config_(config),
      jointGivesProbability_(
          jointDecisionModel_->description().outputDescriptionsByName.contains("token_prob")) {
    reset();
}

void UnifiedRnntDecoder::reset() {
    // Both arrays are made before either member changes, so an allocation error leaves the old
    // state whole.
    auto h = zeroState();
    auto c = zeroState();
    hState_ = std::move(h);
    cState_ = std::move(c);
    lastToken_ = config_.blankIdx;
}

std::shared_ptr<MLMultiArray> UnifiedRnntDecoder::zeroState() const {
    auto state = MLMultiArray::make({config_.decoderLayers, 1, config_.decoderHidden},
                                    MLMultiArrayDataType::float32);
    resetData(*state, 0);
    return state;
}

// Feeds one token and returns the output with the state after it. Nothing is stored here, so the
// caller decides whether that state is taken over.
UnifiedRnntDecoder::DecoderStep UnifiedRnntDecoder::runDecoder(
    std::int64_t token, const std::shared_ptr<MLMultiArray>& h,
    const std::shared_ptr<MLMultiArray>& c) const {
    const auto result = decoderModel_->prediction(
        UnifiedDecoderFeatureProvider(int32Input({1, 1}, token), int32Input({1}, 1), h, c));
    auto output = result->featureValue("decoder");
    auto nextH = multiArrayOutput(*result, "h_out");
    auto nextC = multiArrayOutput(*result, "c_out");
    if (!output || !nextH || !nextC) {
        throw ASRError::processingFailed("Unified decoder failed");
    }
    return {std::move(*output), std::move(nextH), std::move(nextC)};
}

std::vector<UnifiedRnntDecoder::Emission> UnifiedRnntDecoder::decode(
    const std::shared_ptr<MLMultiArray>& encoded, std::int64_t frameBegin, std::int64_t frameEnd,
    std::int64_t globalFrameOffset) {
    // An empty or reversed range returns before `encoded` is looked at, and without running a
    // model.
    if (frameBegin >= frameEnd) {
        return {};
    }
    const FloatOutput frames(encoded, "encoder");
    const auto& shape = frames.shape();
    // The rank is tested first, because the later tests index the shape.
    if (shape.size() != 3 || shape[0] < 1 || shape[1] < 1) {
        throw ASRError::processingFailed("Model output encoder has the shape " +
                                         platform::ml::formatShape(shape) + ", not [1, D, T]");
    }
    if (frameBegin < 0 || frameEnd > shape[2]) {
        throw ASRError::processingFailed("Unified decoder frames " + std::to_string(frameBegin) +
                                         "..<" + std::to_string(frameEnd) +
                                         " lie outside the encoder's " + std::to_string(shape[2]));
    }

    std::vector<Emission> emissions;
    // The kept state is from before lastToken_ was fed, so feeding it again rebuilds the output
    // that the previous call ended with.
    DecoderStep step = runDecoder(lastToken_, hState_, cState_);
    // Through the loop, `step` is what the decoder gives for `token` from the state `h` and `c`.
    // Only the pointers are copied here.
    auto h = hState_;
    auto c = cState_;
    std::int64_t token = lastToken_;
    for (std::int64_t t = frameBegin; t < frameEnd; ++t) {
        const auto encoderStep = frames.column(t);
        // With a limit of 10 and the answers 5, 9, blank, a frame costs three joint runs and two
        // decoder runs and emits two tokens with the same frame number. Reaching the limit moves
        // on to the next frame just as a blank does.
        for (std::int64_t symbol = 0; symbol < config_.maxSymbolsPerFrame; ++symbol) {
            const auto decision = jointDecisionModel_->prediction(
                UnifiedJointDecisionFeatureProvider(encoderStep, step.output));
            const std::int64_t id = chosenToken(*decision);
            // A blank is not fed to the decoder, so `step` stays valid for the next frame.
            if (id == config_.blankIdx) {
                break;
            }
            float probability = 0;
            if (jointGivesProbability_) {
                if (const auto prob = multiArrayOutput(*decision, "token_prob");
                    prob && prob->count()) {
                    probability = static_cast<float>(prob->value(0));
                }
            }
            // Frame 70 of this output with an offset of 100 is reported as frame 170.
            emissions.push_back({id, t + globalFrameOffset, probability});
            // The state that led to this token must be taken before `step` is overwritten. Keeping
            // the state after the token instead would make the next call feed that token twice.
            h = step.h;
            c = step.c;
            token = id;
            step = runDecoder(id, h, c);
        }
    }
    // Reached only when every prediction has succeeded. Nothing from here on can throw, so token
    // and state change together.
    lastToken_ = token;
    hState_ = std::move(h);
    cState_ = std::move(c);
    return emissions;
}

}  // namespace sonavex
