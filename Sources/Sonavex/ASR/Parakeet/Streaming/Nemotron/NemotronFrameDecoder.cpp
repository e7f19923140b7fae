/*
 * Turns a chunk's encoder frames into tokens by running the decode models greedily, one frame at a
 * time. The arrays are checked first, then a frame is copied out and predicted repeatedly until a
 * blank or the per-frame cap ends it. Each prediction reads the pending token and state from the
 * caller's working state, and an emission replaces them there, so steps and frames must run in
 * order. The input provider, frame arrays and scratch storage are reused from step to step, so one
 * instance must serve one call at a time.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronFrameDecoder.h"

#include <cmath>
#include <limits>
#include <utility>

#include "Platform/System/Environment.h"
#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/ASR/Parakeet/Streaming/FloatOutput.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronBatchedJointTensors.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronDecodeBuffers.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronDecodeStepCalls.h"
#include "Sonavex/Shared/ASRError.h"

namespace sonavex {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLPredictionOptions;

// Present with any value, "0" and the empty one included: token inputs are made per step.
constexpr const char* tokenPreallocSwitch = "SONAVEX_DISABLE_TOKEN_PREALLOC";

using NemotronDecodeStepCalls::prediction;
using NemotronDecodeStepCalls::requiredOutput;

// A rank-3 array [1, rows, columns]; 0 for `rows` or `columns` marks the frame axis, which
// must hold at least `frames`.
void requireShape(const std::shared_ptr<MLMultiArray>& array, const std::string& name,
                  std::int64_t rows, std::int64_t columns, std::int64_t frames) {
    const FloatOutput readable(array, name);
    const auto& shape = readable.shape();
    // With 1024 rows wanted, columns 0 and 12 frames, [1, 1024, 12] and [1, 1024, 14] pass, while
    // [1, 1024, 11] is refused. Spare frames at the end are allowed because decoding stops at the
    // frame count.
    const auto fitsAxis = [&](std::int64_t extent, std::int64_t wanted) {
        return wanted == 0 ? extent >= frames : extent == wanted;
    };
    if (shape.size() == 3 && shape[0] == 1 && fitsAxis(shape[1], rows) &&
        fitsAxis(shape[2], columns)) {
        return;
    }
    const auto axis = [](std::int64_t wanted) {
        return wanted == 0 ? std::string("T") : std::to_string(wanted);
    };
    throw ASRError::processingFailed(name + " has the shape " + platform::ml::formatShape(shape) +
                                     "; decoding needs [1, " + axis(rows) + ", " + axis(columns) +
                                     "] with T at least " + std::to_string(frames));
}

}  // namespace

// The configuration is held by reference like the context, so it must outlive the decoder as well.
// Whether bias choices are traced is settled here, once for the decoder's life.
NemotronFrameDecoder::NemotronFrameDecoder(const NemotronMultilingualDecodeContext& context,
                                           const NemotronMultilingualStreamingConfig& config,
                                           NemotronVocabularyBias* bias,
                                           NemotronTokenEmission& emission,
                                           NemotronDecodeStepMessages messages,
                                           platform::concurrency::ActorExecutor* actor)
    : context_(context),
      config_(config),
      bias_(bias),
      emission_(emission),
      messages_(std::move(messages)),
      actor_(actor),
      trace_{.enabled = nemotronBiasLogEnabled(),
             .blankId = config.blankIdx,
             .tokenizer = &emission.tokenizer()} {}

void NemotronFrameDecoder::decodeFrames(const EncoderFrames& frames,
                                        NemotronDecoderWorkingState& state) {
    // Checking once before the loop means a malformed chunk is refused before any of its tokens is
    // emitted.
    requireReadable(frames);
    for (std::int64_t t = 0; t < frames.numEncoderFrames; ++t) {
        decodeReadableFrame(frames, t, 0, state);
    }
}

void NemotronFrameDecoder::decodeFrame(const EncoderFrames& frames, std::int64_t t,
                                       int alreadyEmitted, NemotronDecoderWorkingState& state) {
    // With a frame count of zero or below no index passes, so this error comes before those of
    // requireReadable.
    if (t < 0 || t >= frames.numEncoderFrames) {
        throw ASRError::processingFailed("Frame " + std::to_string(t) + " lies outside the " +
                                         std::to_string(frames.numEncoderFrames) +
                                         " frames of the chunk");
    }
    requireReadable(frames);
    decodeReadableFrame(frames, t, alreadyEmitted, state);
}

void NemotronFrameDecoder::requireReadable(const EncoderFrames& frames,
                                           bool projectionRequired) const {
    const std::int64_t count = frames.numEncoderFrames;
    if (count < 0) {
        throw ASRError::processingFailed("A chunk cannot have " + std::to_string(count) +
                                         " encoder frames");
    }
    // Without frames the arrays may be null, so they must not be inspected.
    if (count == 0) {
        return;
    }
    // The zero marks the frame axis, which is last in the encoder output but in the middle of the
    // projection checked below.
    requireShape(frames.encoded, "encoded", config_.encoderDim, 0, count);
    // A projection that no model would read is not examined, so a malformed one does not stop
    // decoding through another path.
    if (projectionRequired || usesProjection(frames)) {
        requireShape(frames.encoderProj, "encoder_proj", 0, nemotronProjectedWidth, count);
    }
}

bool NemotronFrameDecoder::usesProjection(const EncoderFrames& frames) const {
    return context_.models.decoderJointNoEncProj && frames.encoderProj;
}

void NemotronFrameDecoder::decodeReadableFrame(const EncoderFrames& frames, std::int64_t t,
                                               int alreadyEmitted,
                                               NemotronDecoderWorkingState& state) {
    // The frame is copied out once and serves each prediction on it, since only the token and
    // state change between steps.
    takeFrame(frames, t);
    const bool freshTokenInputs =
        platform::system::environmentValue(tokenPreallocSwitch).has_value();
    // The loop starts from the tokens already counted: with 7 emitted elsewhere at most 3
    // predictions follow, and with 10 none do.
    for (int emitted = alreadyEmitted; emitted < maxSymbolsPerFrame; ++emitted) {
        Step step = predict(freshTokenInputs, state);
        // Returning here leaves the state of the last emitted token for the next frame. A frame
        // that gives 5, 9 and then blank takes three predictions but emits two tokens.
        if (step.token == config_.blankIdx) {
            return;
        }
        // The emission takes over the step's state arrays and updates the working state, which the
        // next pass of the loop feeds back to the model.
        emission_.emit(step.token, t, std::move(step.hOut), std::move(step.cOut), state);
    }
}

void NemotronFrameDecoder::takeFrame(const EncoderFrames& frames, std::int64_t t) {
    const auto& buffers = context_.stepBuffers;
    // The shared buffer is overwritten for each frame, so a pointer kept from an earlier frame
    // would show the new one.
    if (buffers.encoderStepBuf) {
        NemotronDecodeBuffers::fillEncoderStep(*buffers.encoderStepBuf, frames.encoded, t);
        encoderStep_ = buffers.encoderStepBuf;
    } else {
        encoderStep_ = NemotronDecodeBuffers::extractEncoderStep(frames.encoded, t);
    }
    // choosePath treats a projected step as proof that this frame has one, so the previous frame's
    // must not linger.
    projectedStep_.reset();
    if (!usesProjection(frames)) {
        return;
    }
    if (buffers.encoderProjStepBuf) {
        NemotronDecodeBuffers::fillEncoderProjStep(*buffers.encoderProjStepBuf, frames.encoderProj,
                                                   t);
        projectedStep_ = buffers.encoderProjStepBuf;
    } else {
        projectedStep_ = NemotronDecodeBuffers::extractEncoderProjStep(frames.encoderProj, t);
    }
}

NemotronFrameDecoder::Path NemotronFrameDecoder::choosePath() const {
    const auto& models = context_.models;
    const bool separate = models.decoder && models.joint;
    // This network answers with logits, so a bias can still be applied and needs no test here.
    if (models.decoderJointNoEncProj && projectedStep_) {
        return Path::projectedFused;
    }
    if (models.decoderJointArgmax) {
        // The arg-max network gives no logits to bias.
        if (bias_ && models.decoderJoint) {
            return Path::fused;
        }
        // If neither alternative is loaded, the arg-max network runs even under a bias, and its
        // token is taken unbiased.
        if (bias_ && separate) {
            return Path::separate;
        }
        return Path::argmaxFused;
    }
    if (models.decoderJoint) {
        return Path::fused;
    }
    if (separate) {
        return Path::separate;
    }
    // Reached, for example, when only the projection network is loaded and the frame has no
    // projection, or when a bare decoder has no joint.
    throw ASRError::processingFailed(
        "No decode path: need a fused decoder_joint (B1/B3/B2) or bare decoder+joint");
}

NemotronFrameDecoder::Step NemotronFrameDecoder::predict(bool freshTokenInputs,
                                                         const NemotronDecoderWorkingState& state) {
    const Path path = choosePath();
    // This empties the provider and sets the token and state inputs, so it must come before the
    // frame input is added.
    NemotronDecodeStepCalls::setTokenInputs(inputs_, context_.stepBuffers, freshTokenInputs, state);
    const auto& models = context_.models;
    const auto& options = context_.options;
    switch (path) {
        case Path::projectedFused:
            return fusedStep(*models.decoderJointNoEncProj, options.decoderJointNoEncProj,
                             NemotronStepFeatureProvider::encoderProj, projectedStep_, false,
                             messages_.projectedFused);
        case Path::argmaxFused:
            return fusedStep(*models.decoderJointArgmax, options.decoderJointArgmax,
                             NemotronStepFeatureProvider::encoder, encoderStep_, true,
                             messages_.argmaxFused);
        case Path::fused:
            return fusedStep(*models.decoderJoint, options.decoderJoint,
                             NemotronStepFeatureProvider::encoder, encoderStep_, false,
                             messages_.fused);
        case Path::separate:
            break;
    }
    const auto decoded = prediction(*models.decoder, inputs_, options.decoder, actor_);
    const auto decoderOut = requiredOutput(*decoded, "decoder_out", messages_.decoder);
    auto hidden = requiredOutput(*decoded, "h_out", messages_.decoder);
    auto cell = requiredOutput(*decoded, "c_out", messages_.decoder);
    // The joint takes just the encoder frame and the decoder step. The new state is already held
    // in the local pointers, so clearing the inputs does not lose it.
    inputs_.clear();
    inputs_.set(NemotronStepFeatureProvider::encoder, encoderStep_);
    inputs_.set(NemotronStepFeatureProvider::decoder,
                NemotronDecodeStepCalls::decoderStep(decoderStep_, decoderOut));
    const auto joined = prediction(*models.joint, inputs_, options.joint, actor_);
    // The token comes from the joint but the state from the decoder, as the joint advances no
    // state.
    return {chooseToken(requiredOutput(*joined, "logits", messages_.joint)), std::move(hidden),
            std::move(cell)};
}

NemotronFrameDecoder::Step NemotronFrameDecoder::fusedStep(
    const platform::ml::MLModel& model, const std::optional<MLPredictionOptions>& options,
    NemotronStepFeatureProvider::Slot frameSlot, const std::shared_ptr<MLMultiArray>& frame,
    bool givesTokenId, const std::string& message) {
    // Only the frame is added here; the token, its length and the state were set by predict.
    inputs_.set(frameSlot, frame);
    const auto output = prediction(model, inputs_, options, actor_);
    auto answer = requiredOutput(*output, givesTokenId ? "token_id" : "logits", message);
    auto hidden = requiredOutput(*output, "h_out", message);
    auto cell = requiredOutput(*output, "c_out", message);
    return {givesTokenId ? argmaxToken(*answer) : chooseToken(answer), std::move(hidden),
            std::move(cell)};
}

// The scratch vector is a member so that its storage carries over from step to step.
std::int64_t NemotronFrameDecoder::chooseToken(const std::shared_ptr<MLMultiArray>& logits) {
    return selectToken(FloatOutput(logits, "logits"), bias_, trace_, logitsScratch_);
}

std::int64_t NemotronFrameDecoder::argmaxToken(const MLMultiArray& tokenId) const {
    // An empty array has no first value to read.
    if (tokenId.count() < 1) {
        throw ASRError::processingFailed(messages_.argmaxFused);
    }
    // Integer outputs of any width, and whole floats, are taken as they are.
    const double value = tokenId.value(0);
    // The negated range test also refuses NaN, for which both comparisons are false. So 42.0
    // becomes token 42, while -1, 41.5 and NaN throw. The upper bound matches the int32 array that
    // carries the token into the next step.
    if (!(value >= 0 && value <= std::numeric_limits<std::int32_t>::max()) ||
        value != std::floor(value)) {
        throw ASRError::processingFailed(messages_.argmaxFused + ": token_id " +
                                         platform::text::shortestDecimal(value) +
                                         " is not a token id");
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace sonavex
