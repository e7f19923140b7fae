#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronBlankWindowDecoder.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronBatchedJointTensors.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronDecodeStepCalls.h"
#include "Sonavex/Shared/ASRError.h"

namespace sonavex {

namespace {

using platform::ml::MLMultiArray;

const std::string decoderMessage = "Speculative decoder failed";
const std::string jointMessage = "Speculative joint_noencproj_batched failed";

// How the drain of a hit frame words a decode model whose outputs fall short.
NemotronDecodeStepMessages drainMessages() {
    return {.projectedFused = "Drain B3+B1 failed",
            .argmaxFused = "Drain B2 failed",
            .fused = "Drain B1 failed",
            .decoder = "Drain decoder failed",
            .joint = "Drain joint failed"};
}

using NemotronDecodeStepCalls::prediction;
using NemotronDecodeStepCalls::requiredOutput;

}  // namespace

NemotronBlankWindowDecoder::NemotronBlankWindowDecoder(
    NemotronMultilingualDecodeContext& context, const NemotronMultilingualStreamingConfig& config,
    NemotronVocabularyBias* bias, NemotronTokenEmission& emission,
    platform::concurrency::ActorExecutor* actor)
    : context_(context),
      config_(config),
      bias_(bias),
      actor_(actor),
      emission_(emission),
      trace_{.enabled = nemotronBiasLogEnabled(),
             .blankId = config.blankIdx,
             .tokenizer = &emission.tokenizer()},
      drain_(context, config, bias, emission, drainMessages(), actor) {}

void NemotronBlankWindowDecoder::decodeFrames(const NemotronFrameDecoder::EncoderFrames& frames,
                                              NemotronDecoderWorkingState& state) {
    // Both hold for the whole chunk, whatever a model call may change meanwhile.
    const std::int64_t k = context_.models.jointNoEncProjBatchedK;
    const std::int64_t blankId = config_.blankIdx;
    const std::int64_t frameCount = frames.numEncoderFrames;
    drain_.requireReadable(frames, true);
    if (frameCount < 1) {
        return;
    }
    requireWindowModels(frames);
    const auto batch = reusableBatch(context_.stepBuffers.encProjBatchReusable, k);
    std::int64_t start = 0;
    while (start < frameCount) {
        const std::int64_t windowFrames = std::min(frameCount - start, k);
        WindowPrediction prediction = predictWindow(state);
        fillProjectedBatch(*batch, frames.encoderProj, start, windowFrames);
        const NemotronBatchedLogits logits(scoreWindow(batch), windowFrames);
        const auto hit = logits.firstNonBlank(blankId, bias_, trace_);
        ++counters_.specWindowsTotal;
        if (!hit) {
            ++counters_.specWindowsAllBlank;
            start += windowFrames;
            continue;
        }
        ++counters_.specWindowsHitNonBlank;
        const std::int64_t frame = start + hit->frame;
        emission_.emit(hit->token, frame, std::move(prediction.hOut), std::move(prediction.cOut),
                       state);
        drain_.decodeFrame(frames, frame, 1, state);
        start = frame + 1;
    }
}

void NemotronBlankWindowDecoder::requireWindowModels(
    const NemotronFrameDecoder::EncoderFrames& frames) const {
    if (!context_.models.decoder || !context_.models.jointNoEncProjBatched || !frames.encoderProj) {
        throw ASRError::processingFailed(
            "Speculative decoding needs decoder, joint_noencproj_batched and encoder_proj");
    }
}

NemotronBlankWindowDecoder::WindowPrediction NemotronBlankWindowDecoder::predictWindow(
    const NemotronDecoderWorkingState& state) {
    NemotronDecodeStepCalls::setTokenInputs(inputs_, context_.stepBuffers, false, state);
    const auto output =
        prediction(*context_.models.decoder, inputs_, context_.options.decoder, actor_);
    const auto decoderOut = requiredOutput(*output, "decoder_out", decoderMessage);
    WindowPrediction prediction{requiredOutput(*output, "h_out", decoderMessage),
                                requiredOutput(*output, "c_out", decoderMessage)};
    NemotronDecodeStepCalls::decoderStep(decoderStep_, decoderOut);
    return prediction;
}

std::shared_ptr<MLMultiArray> NemotronBlankWindowDecoder::scoreWindow(
    const std::shared_ptr<MLMultiArray>& batch) {
    inputs_.clear();
    inputs_.set(NemotronStepFeatureProvider::encoderProj, batch);
    inputs_.set(NemotronStepFeatureProvider::decoder, decoderStep_);
    const auto output = prediction(*context_.models.jointNoEncProjBatched, inputs_,
                                   context_.options.jointNoEncProjBatched, actor_);
    return requiredOutput(*output, "logits", jointMessage);
}

}  // namespace sonavex
