#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/EncoderFrameView.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderState.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtModelInference.h"

namespace sonavex {

// The decoding step of a model that is the prediction network and the joint in one (the
// ONNX exports' decoder-joint; its tensors are in ParakeetOnnxExports.h). One call takes an
// encoder frame, the last token (the blank for a fresh state) and the state's two arrays, and
// gives the logits of every token (the blank last) and of the durations 0 to 4, with the
// states the network reached by reading that last token.
//
// With this arrangement the state's arrays hold the network's state before it reads
// `lastToken`; no projection is cached. The new states are adopted, copied into the state's
// own arrays (which copies of the state share), only when the step's token is emitted.
// Made once per decoding call; its arrays are reused from step to step.
class TdtFusedDecoderJoint {
  public:
    // `blankId` + 1 token logits come before the durations'.
    TdtFusedDecoderJoint(std::shared_ptr<const platform::ml::MLModel> model, int blankId,
                         int encoderHiddenSize, const TdtDecoderState& state);

    // One call on frame `timeIndex` after `lastToken`. The token is the best of the token
    // logits, its probability the softmax of those logits there, the duration bin the best of
    // the duration logits; no top-K lists. A logits row shorter than the tokens and durations
    // it must hold, or a missing output, is ASRError processingFailed; model errors pass
    // through unchanged.
    void decide(const EncoderFrameView& frames, std::int64_t timeIndex, int lastToken,
                TdtJointDecision& decision);

    // Copies the states the last call reached into the state's arrays.
    void adoptStates(TdtDecoderState& state) const;

  private:
    std::shared_ptr<const platform::ml::MLModel> model_;
    int tokenCount_;
    std::shared_ptr<platform::ml::MLMultiArray> encoderFrame_;
    std::shared_ptr<platform::ml::MLMultiArray> targets_;
    std::unique_ptr<platform::ml::MLDictionaryFeatureProvider> inputs_;
    std::shared_ptr<platform::ml::MLFeatureProvider> lastOutput_;
    // The token scores gathered side by side, for logits whose last stride is not 1.
    std::vector<float> tokenScores_;
};

}  // namespace sonavex
