#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// What the end-of-utterance decoder carries from one window to the next: the prediction
// network's recurrent state and the last token it was advanced with.
struct RnntDecoderState {
    // Float32 [1, 1, 640].
    std::shared_ptr<platform::ml::MLMultiArray> hState;
    // Float32 [1, 1, 640].
    std::shared_ptr<platform::ml::MLMultiArray> cState;
    // The last token emitted; the blank at the start of a stream.
    int lastToken = 1026;

    // Zero states and the blank; the platform's refusal of an array is thrown.
    static RnntDecoderState initial();
};

// The greedy decoder of the end-of-utterance transducer: for each encoder frame it asks the
// prediction network ("decoder.mlmodelc") and the joint network ("joint_decision.mlmodelc"),
// or the fused model that does both in one call, for at most two tokens, until the blank. The
// end-of-utterance token stops it at once. It holds only the models, so one decoder serves
// every window of a stream; the state travels with each call.
//
// Tensors (batch 1; D and H are read from the arrays):
//   decoder: "targets" [1, 1] int32 = last token, "target_length" [1] int32 = 1, "h_in",
//            "c_in" -> "decoder" [1, H, U], "h_out", "c_out";
//   joint:   "encoder_step" [1, D, 1], "decoder_step" [1, H, 1] -> "token_id" (element 0);
//   fused:   "targets", "h_in", "c_in", "encoder_step" -> "token_id", "h_out", "c_out".
class RnntDecoder {
  public:
    static constexpr int blankId = 1026;
    static constexpr int eouId = 1024;
    static constexpr int maxSymbolsPerStep = 2;
    static constexpr int hiddenSize = 640;
    static constexpr int layers = 1;

    struct DecodeResult {
        // Emitted tokens in order, never the blank or the end of utterance.
        std::vector<int> tokenIds;
        // The frame of this call's encoder output at which each token was emitted.
        std::vector<int> tokenFrames;
        // The joint emitted the end-of-utterance token.
        bool eouDetected = false;

        bool operator==(const DecodeResult&) const = default;
    };

    // With a fused model it is used in place of the two others.
    RnntDecoder(std::shared_ptr<platform::ml::MLModel> decoderModel,
                std::shared_ptr<platform::ml::MLModel> jointModel,
                std::shared_ptr<platform::ml::MLModel> fusedModel = nullptr);

    bool usesFusedModel() const { return fusedModel_ != nullptr; }

    // Decodes frames skipFrames ... end - 1 of `encoderOutput` ([1, D, T], float32 or float16,
    // any strides), end being T or, with `validOutLen`, the smaller of T and it. The state is
    // advanced only when the call succeeds: a failing model call, a missing output
    // (RnntDecoderError) or an output that cannot be read (ASRError processingFailed) leaves it
    // as it was. The end-of-utterance token ends the call with the tokens before it.
    DecodeResult decodeWithEOU(const std::shared_ptr<platform::ml::MLMultiArray>& encoderOutput,
                               int skipFrames, std::optional<int> validOutLen,
                               RnntDecoderState& state) const;

  private:
    struct Step {
        int token = 0;
        std::shared_ptr<platform::ml::MLMultiArray> hState;
        std::shared_ptr<platform::ml::MLMultiArray> cState;
    };

    Step runStep(const RnntDecoderState& state,
                 const std::shared_ptr<platform::ml::MLMultiArray>& frame) const;

    std::shared_ptr<platform::ml::MLModel> decoderModel_;
    std::shared_ptr<platform::ml::MLModel> jointModel_;
    std::shared_ptr<platform::ml::MLModel> fusedModel_;
};

}  // namespace sonavex
