/*
 * Checks the inputs of one utterance and carries them through the stage models to a waveform. The
 * ids give text features and BERT features, the mel gives the reference style, and a sampled style
 * is blended with that reference. Predicted durations then become an alignment that stretches both
 * token feature maps to frames, and those pass through the source stage and the two decoder
 * stages. The body runs isolated on the executor, which is released while a stage runs; results
 * between stages are locals, so overlapping calls share just the executor, logger and store.
 */
#include "Sonavex/TTS/StyleTTS2/Pipeline/Synthesize/StyleTTS2Synthesizer.h"

#include <limits>
#include <string>

#include "Sonavex/TTS/StyleTTS2/Pipeline/Synthesize/StyleTTS2GlueOps.h"
#include "Sonavex/TTS/StyleTTS2/Pipeline/Synthesize/StyleTTS2Stages.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Constants.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"

namespace sonavex {

namespace {

namespace constants = StyleTTS2Constants;
namespace stages = StyleTTS2Stages;
namespace glue = StyleTTS2GlueOps;

// The count must match exactly: 100 frames need 80 * 100 = 8000 values. The test for fewer than
// one frame comes first, so a negative count is refused before it could be cast to a huge unsigned
// size.
void requireSynthesisInputs(std::size_t ids, std::size_t melValues, std::int64_t melFrames) {
    if (ids == 0) {
        throw StyleTTS2Error::invalidTensorShape("tokens", "[1, n] with n >= 1", "[1, 0]");
    }
    if (melFrames < 1 || melValues != static_cast<std::size_t>(constants::melNMels) *
                                          static_cast<std::size_t>(melFrames)) {
        throw StyleTTS2Error::invalidTensorShape(
            "ref_encoder.mel", "[1, 1, 80, frames] with frames >= 1",
            std::to_string(melValues) + " values for " + std::to_string(melFrames) + " frames");
    }
}

// The token axis of the BERT and sampler models for n ids.
std::int64_t paddedTokenAxis(std::int64_t n) {
    if (n <= constants::defaultBertTokens) {
        return constants::defaultBertTokens;
    }
    // Reached from 58 ids on; 58 ids, for example, get the 64-token bucket.
    const std::int64_t t = StyleTTS2ModelStore::resolveBucket(n);
    // The stages receive all n ids together with this axis, so an axis shorter than n is refused
    // here.
    if (t < n) {
        throw StyleTTS2Error::textTooLong(n, t);
    }
    return t;
}

// The frames of the durations, refused when the decoder's 2F frames would not fit the matrix
// routines' 32-bit sizes.
glue::Alignment alignTokens(const std::vector<std::int64_t>& durations) {
    std::int64_t frames = 0;
    for (const std::int64_t duration : durations) {
        frames += duration;
        // Tested after each addition, so the sum stops at the first token that passes the limit.
        // The largest total accepted is 1073741823, whose double, 2147483646, still fits 32 bits.
        if (frames > std::numeric_limits<std::int32_t>::max() / 2) {
            throw StyleTTS2Error::inferenceFailed(
                "duration_predictor",
                "the durations add up to more frames than the matrix routines take");
        }
    }
    return glue::buildAlignmentMatrix(durations);
}

}  // namespace

// Loads nothing: each model is asked of the store when its stage runs. The store must not be null,
// because synthesize dereferences it at each stage.
StyleTTS2Synthesizer::StyleTTS2Synthesizer(std::shared_ptr<StyleTTS2ModelStore> store)
    : logger_("StyleTTS2Synthesizer"), store_(std::move(store)) {}

std::vector<float> StyleTTS2Synthesizer::synthesize(std::span<const std::int32_t> tokenIds,
                                                    std::span<const float> referenceMel,
                                                    std::int64_t referenceMelFrames, float alpha,
                                                    float beta, std::uint64_t noiseSeed) {
    // The lambda captures by reference and reads both spans after the first suspension, so the
    // caller's buffers must stay alive and unchanged until the call returns.
    return executor_.isolated([&] {
        requireSynthesisInputs(tokenIds.size(), referenceMel.size(), referenceMelFrames);
        const auto n = static_cast<std::int64_t>(tokenIds.size());
        const std::int64_t paddedT = paddedTokenAxis(n);
        // Each stage gives the actor up while its model runs.
        auto stage = [this](auto&& run) { return executor_.suspendIsolation(run); };

        const auto tEn =
            stage([&] { return stages::runTextEncoder(*store_->textEncoder(), tokenIds); });
        // The model is chosen by n and the padding by paddedT; both must come from the same n, or
        // the inputs would not match the model's token axis. The sampler stage below depends on
        // the same pairing.
        const auto bert =
            stage([&] { return stages::runBert(*store_->bertModel(n), tokenIds, paddedT); });
        const auto refS = stage([&] {
            return stages::runRefEncoder(*store_->refEncoder(), referenceMel, referenceMelFrames);
        });
        const auto sPred = stage([&] {
            return stages::runFusedSampler(*store_->samplerModel(n), bert.bertDur, paddedT, refS,
                                           noiseSeed);
        });
        // The blend yields two halves with different readers: s128 steers the duration predictor
        // and the source stage, ref128 the two decoder stages.
        const auto style = glue::blendStyle(sPred, refS, alpha, beta);
        const auto duration = stage([&] {
            return stages::runDurationPredictor(*store_->durationPredictor(), bert.dEn, n,
                                                style.s128);
        });

        const auto durations = glue::roundDurations(*duration.logits);
        // The transposition and matrix products below take n as their token dimension, so a
        // different number of durations is refused before any of them runs.
        if (static_cast<std::int64_t>(durations.size()) != n) {
            throw StyleTTS2Error::invalidTensorShape("duration_logits",
                                                     "[1, " + std::to_string(n) + ", C]",
                                                     std::to_string(durations.size()) + " tokens");
        }
        const auto alignment = alignTokens(durations);
        const std::int64_t frames = alignment.totalFrames;
        logger_.info("StyleTTS2 alignment: " + std::to_string(n) + " tokens \u2192 " +
                     std::to_string(frames) + " frames");

        // Shifting every token's frames one frame later in the alignment shifts both products
        // alike, with one small shift instead of one per product.
        const std::vector<float> shiftedAlignment =
            constants::applyHifiganAsrShift
                ? glue::hifiganShift(alignment.matrix, static_cast<std::size_t>(n),
                                     static_cast<std::size_t>(frames))
                : alignment.matrix;
        const std::int64_t featureChannels = duration.d.channels;
        // The predictor's features come as tokens x channels, so they are transposed first. With
        // 10 tokens and 50 frames, a channels x 10 map times the 10 x 50 alignment gives channels
        // x 50.
        stages::FeatureMap en{
            glue::matmulAligned(
                glue::transposeLast2D(duration.d.values, static_cast<std::size_t>(n),
                                      static_cast<std::size_t>(featureChannels)),
                featureChannels, n, shiftedAlignment, frames),
            featureChannels};
        // The text encoder's features are already channels x tokens and need no transposition.
        stages::FeatureMap asr{
            glue::matmulAligned(tEn.values, tEn.channels, n, shiftedAlignment, frames),
            tEn.channels};

        // The source result is not const because its parts are used at different times: f0 and
        // noise go to the next stage, while harmonic is kept and moved into the last one.
        auto source = stage([&] {
            return stages::runFusedF0nHarSource(*store_->fusedF0nHarSource(), std::move(en), frames,
                                                style.s128);
        });
        const auto xPre = stage([&] {
            return stages::runDecoderPre(*store_->decoderPre(), std::move(asr), frames, source.f0,
                                         source.noise, style.ref128);
        });
        auto waveform = stage([&] {
            return stages::runDecoderUpsample(*store_->decoderUpsample(), xPre, style.ref128,
                                              std::move(source.harmonic));
        });

        const auto trim = static_cast<std::size_t>(constants::tailTrimSamples);
        // Sizes are unsigned, so the comparison must come before the subtraction, which would
        // otherwise wrap. 1000 samples become 950; 50 or fewer become none.
        waveform.resize(waveform.size() > trim ? waveform.size() - trim : 0);
        return waveform;
    });
}

}  // namespace sonavex
