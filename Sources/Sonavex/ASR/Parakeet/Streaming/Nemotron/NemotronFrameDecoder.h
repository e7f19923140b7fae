#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualDecodeContext.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualStreamingConfig.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronStepFeatureProvider.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronTokenEmission.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronTokenSelection.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronVocabularyBias.h"

namespace sonavex {

// The message of each decode model whose outputs fall short, as the per-frame decoding words
// them.
struct NemotronDecodeStepMessages {
    std::string projectedFused = "B3+B1 fused decoder_joint_noencproj failed";
    std::string argmaxFused = "Triple-fused decoder_joint_argmax failed";
    std::string fused = "Fused decoder_joint failed";
    std::string decoder = "Decoder failed";
    std::string joint = "Joint failed";
};

// Greedy decoding of one multilingual chunk's encoder frames, frame by frame: each prediction
// step feeds the pending token and its state to a decode model over the frame and takes a
// token; a blank ends the frame and drops the step's state, any other token is emitted
// (NemotronTokenEmission) and the frame is predicted again, at most 10 tokens a frame (the
// tenth stays pending for the next frame). Language tags are fed back like any token.
//
// The arrangement is chosen at every step from the models loaded at that moment:
//   1. B3 ("decoder_joint_noencproj") when loaded and the chunk has "encoder_proj";
//   2. with B2 ("decoder_joint_argmax") loaded: under a vocabulary bias, which B2 cannot apply,
//      B1 ("decoder_joint") if loaded, else the bare decoder and joint if both are, else B2;
//      without a bias, B2;
//   3. B1; 4. the bare decoder and joint (the decoder runs at every step);
//   else ASRError processingFailed "No decode path: need a fused decoder_joint (B1/B3/B2) or
//   bare decoder+joint".
// Logits are chosen through the bias (selectToken), B2's "token_id" as it is. Each model runs
// with its stored prediction options. Steps reuse the context's step buffers (encoder and
// projected frame, token and token length), unless "SONAVEX_DISABLE_TOKEN_PREALLOC" is present
// with any value (read at each frame) or a buffer is missing, when the token inputs (or the
// missing buffer) are made anew; the inputs themselves stay in one provider, and the decoder's
// slice in one array, so a steady step allocates nothing of its own.
//
// Failures end the call: a decode model whose output lacks one it needs throws ASRError
// processingFailed with the model's message; predictions and array creation throw their own
// errors. What was emitted before stays emitted. The working state is only replaced together
// with an emitted token, so after a failure it holds the last emission.
//
// Made for one chunk on the recognizer's actor; the context, bias and emission must outlive it.
class NemotronFrameDecoder {
  public:
    // One chunk's encoder output.
    struct EncoderFrames {
        // Float32 (or float16) [1, config.encoderDim, T] with T at least numEncoderFrames.
        std::shared_ptr<platform::ml::MLMultiArray> encoded{};
        // The frames projected for B3, [1, T, 640]; none when the encoder gives none.
        std::shared_ptr<platform::ml::MLMultiArray> encoderProj{};
        std::int64_t numEncoderFrames = 0;
    };

    static constexpr int maxSymbolsPerFrame = 10;

    NemotronFrameDecoder(const NemotronMultilingualDecodeContext& context,
                         const NemotronMultilingualStreamingConfig& config,
                         NemotronVocabularyBias* bias, NemotronTokenEmission& emission,
                         NemotronDecodeStepMessages messages = {},
                         platform::concurrency::ActorExecutor* actor = nullptr);

    // Decodes frames 0 to numEncoderFrames - 1. Arrays that cannot be read safely (another
    // rank or width, too few frames) are refused with ASRError processingFailed before any
    // prediction.
    void decodeFrames(const EncoderFrames& frames, NemotronDecoderWorkingState& state);

    // Decodes frame `t` on which `alreadyEmitted` tokens were emitted elsewhere, so that it
    // emits at most maxSymbolsPerFrame - alreadyEmitted more.
    void decodeFrame(const EncoderFrames& frames, std::int64_t t, int alreadyEmitted,
                     NemotronDecoderWorkingState& state);

    // The check both calls make first: throws ASRError processingFailed naming the array for a
    // negative frame count, an "encoded" that is not [1, config.encoderDim, T], or an
    // "encoder_proj" that is not [1, T, 640] (or missing) when B3 would read it or
    // `projectionRequired`, with T at least numEncoderFrames. No frames need no arrays.
    void requireReadable(const EncoderFrames& frames, bool projectionRequired = false) const;

  private:
    enum class Path { projectedFused, argmaxFused, fused, separate };

    // What one prediction step gives: the token and the state it leads to.
    struct Step {
        std::int64_t token = 0;
        std::shared_ptr<platform::ml::MLMultiArray> hOut;
        std::shared_ptr<platform::ml::MLMultiArray> cOut;
    };

    bool usesProjection(const EncoderFrames& frames) const;
    void decodeReadableFrame(const EncoderFrames& frames, std::int64_t t, int alreadyEmitted,
                             NemotronDecoderWorkingState& state);
    void takeFrame(const EncoderFrames& frames, std::int64_t t);
    Path choosePath() const;
    Step predict(bool freshTokenInputs, const NemotronDecoderWorkingState& state);
    // One prediction of a fused network over the frame input in `frameSlot`; its token comes
    // from "token_id" or from "logits", its new state from "h_out" and "c_out".
    Step fusedStep(const platform::ml::MLModel& model,
                   const std::optional<platform::ml::MLPredictionOptions>& options,
                   NemotronStepFeatureProvider::Slot frameSlot,
                   const std::shared_ptr<platform::ml::MLMultiArray>& frame, bool givesTokenId,
                   const std::string& message);
    std::int64_t chooseToken(const std::shared_ptr<platform::ml::MLMultiArray>& logits);
    std::int64_t argmaxToken(const platform::ml::MLMultiArray& tokenId) const;

    const NemotronMultilingualDecodeContext& context_;
    const NemotronMultilingualStreamingConfig& config_;
    NemotronVocabularyBias* bias_;
    NemotronTokenEmission& emission_;
    const NemotronDecodeStepMessages messages_;
    // The recognizer's actor, given up at every prediction; none on a bare decoder.
    platform::concurrency::ActorExecutor* actor_;
    const NemotronBiasTrace trace_;

    // The current frame's encoder step and projected step (none when B3 cannot run on it).
    std::shared_ptr<platform::ml::MLMultiArray> encoderStep_;
    std::shared_ptr<platform::ml::MLMultiArray> projectedStep_;
    // The bare decoder's first output step, refilled at every separate-path step.
    std::shared_ptr<platform::ml::MLMultiArray> decoderStep_;
    NemotronStepFeatureProvider inputs_;
    // Logits that cannot be read in place are gathered here.
    std::vector<float> logitsScratch_;
};

}  // namespace sonavex
