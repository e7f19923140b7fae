/*
 * Takes one window of audio through the preprocessor, a separate encoder where the bundle has a
 * split frontend, and the greedy decoder. decode makes a first pass on the caller's decoder state;
 * if that yields nothing where speech was expected, it repeats the window under other length
 * policies, each from the state before the first pass, and adopts the first credible result.
 * runPass prepares the input, runs the models and sets the frame limit, then decodeFrames turns
 * encoder frames into tokens. install must supply both bundle and vocabulary before decode is
 * called.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrInferencePipeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderV3.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/EmptyDecodeRecovery.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ModelPassInputs.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/MLArrayCache.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace {

using platform::concurrency::checkCancellation;
using platform::ml::MLFeatureProvider;
using platform::ml::MLMultiArray;

constexpr std::int64_t samplesPerFrame = ASRConstants::samplesPerEncoderFrame;
// What `trimmedTail` cuts from the actual audio: 0.2 s.
constexpr std::int64_t trimmedTailSamples = 3200;
// The floor of the trimmed length: the shortest audio the recovery looks at, 2 s.
constexpr std::int64_t shortestTrimmedSamples = 32000;

// Rounds up so that a partly filled frame counts: 1280 samples give 1 frame, 1281 give 2, and 0
// give 0.
std::int64_t framesCovering(std::int64_t samples) {
    return static_cast<std::int64_t>(
        std::ceil(static_cast<double>(samples) / static_cast<double>(samplesPerFrame)));
}

// The input window goes back to the shared cache on every way out of a pass, so that the
// next window reuses it.
class CachedArrayLoan {
  public:
    explicit CachedArrayLoan(std::shared_ptr<MLMultiArray> array) : array_(std::move(array)) {}
    ~CachedArrayLoan() { sharedMLArrayCache().returnArray(std::move(array_)); }
    // A copy would hand the same array back to the cache twice.
    CachedArrayLoan(const CachedArrayLoan&) = delete;
    CachedArrayLoan& operator=(const CachedArrayLoan&) = delete;

    // Zeroes the samples [from, to) of the [1, n] window.
    void zero(std::int64_t from, std::int64_t to) const {
        float* row = array_->data<float>();
        // Elements are stepped by the array's own last stride, since its samples need not lie next
        // to each other in memory. A range with `from` at or past `to` writes nothing.
        const std::int64_t stride = array_->strides().back();
        for (std::int64_t i = from; i < to; ++i) {
            row[i * stride] = 0.0f;
        }
    }

  private:
    std::shared_ptr<MLMultiArray> array_;
};

// Element 0 of the encoder's "encoder_length". A model length is a 32-bit count; anything
// else (no element, not a number, out of range) cannot say how many frames are valid.
std::int64_t validFrameCount(const MLFeatureProvider& encoderOutput) {
    const auto length = multiArrayOutput(encoderOutput, "encoder_length");
    if (!length || length->count() < 1) {
        throw ASRError::processingFailed("Invalid encoder output length");
    }
    const double value = length->value(0);
    // Checked while still a double, because converting NaN or an out-of-range value to an integer
    // is undefined behaviour.
    if (!std::isfinite(value) || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw ASRError::processingFailed("Invalid encoder output length");
    }
    return static_cast<std::int64_t>(value);
}

// The decoder counts frames in 32-bit integers; a frame position beyond them is no position
// in any recording and would otherwise wrap into a wrong one.
int decoderFrame(std::int64_t value, std::string_view what) {
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        throw ASRError::processingFailed(std::string(what) +
                                         " out of range: " + std::to_string(value));
    }
    return static_cast<int>(value);
}

// An absent value stays absent; a present one goes through the range check of the overload above.
std::optional<int> decoderFrame(std::optional<std::int64_t> value, std::string_view what) {
    if (!value) {
        return std::nullopt;
    }
    return decoderFrame(*value, what);
}

}  // namespace

AsrInferencePipeline::AsrInferencePipeline(ASRConfig config) : config_(std::move(config)) {}

void AsrInferencePipeline::install(std::shared_ptr<const AsrModels> bundle,
                                   std::shared_ptr<const RecognizerVocabulary> vocabulary) {
    bundle_ = std::move(bundle);
    vocabulary_ = std::move(vocabulary);
}

void AsrInferencePipeline::dropModels() {
    // Keeps vocabulary_. From here on a pass throws notInitialized until install is called again,
    // while models shared with other holders stay alive.
    bundle_.reset();
}

std::shared_ptr<platform::ml::MLModel> AsrInferencePipeline::preprocessor() const {
    return bundle_ ? bundle_->preprocessor : nullptr;
}

std::shared_ptr<platform::ml::MLModel> AsrInferencePipeline::encoder() const {
    // Null for a bundle without a split frontend, even if its encoder field is set, which matches
    // what runPass would use.
    return bundle_ && bundle_->usesSplitFrontend() ? bundle_->encoder : nullptr;
}

std::shared_ptr<platform::ml::MLModel> AsrInferencePipeline::decoder() const {
    return bundle_ ? bundle_->decoder : nullptr;
}

std::shared_ptr<platform::ml::MLModel> AsrInferencePipeline::joint() const {
    return bundle_ ? bundle_->joint : nullptr;
}

int AsrInferencePipeline::decoderLayers() const {
    // The qualified name reaches the free function, which this member of the same name hides.
    // Without a bundle the answer is 2.
    return bundle_ ? sonavex::decoderLayers(bundle_->version) : 2;
}

bool AsrInferencePipeline::isComplete() const {
    if (!bundle_) {
        return false;
    }
    // Either one fused decoder-joint model or the separate pair will do; runPass makes the same
    // test before decoding. The encoder counts only for a split frontend.
    const bool hasDecoder = bundle_->decoderJoint || (bundle_->decoder && bundle_->joint);
    return hasDecoder && bundle_->preprocessor &&
           (!bundle_->usesSplitFrontend() || bundle_->encoder);
}

AsrInferencePipeline::Result AsrInferencePipeline::decode(std::span<const float> samples,
                                                          TdtDecoderState& decoderState,
                                                          const Arguments& arguments) const {
    using namespace EmptyDecodeRecovery;
    // `samples` may be padded beyond the audio; originalLength then says how much of it is real.
    // Without it the whole span counts as audio.
    const std::int64_t actualLength =
        arguments.originalLength.value_or(static_cast<std::int64_t>(samples.size()));
    const bool recoveryAllowed =
        bundle_ && isV3Family(bundle_->version) && shouldRecoverEmptyDecode(samples, actualLength);
    std::optional<TdtDecoderState> snapshot;
    if (recoveryAllowed) {
        // Taken before the first pass, which decodes into decoderState, so that a retry can start
        // where the window began. It is skipped when no retry can follow.
        snapshot = TdtDecoderState::from(decoderState);
    }

    // The empty policy trims nothing and uses the real audio length throughout.
    auto first = runPass(samples, {}, decoderState, arguments);
    if (!recoveryAllowed || !decodedNothing(first.hypothesis)) {
        return first;
    }
    for (const auto policy : emptyDecodeRecoveryPolicies()) {
        // Each policy gets its own state from the snapshot, so a rejected retry leaves no trace in
        // the next one or in the caller's state.
        auto retryState = TdtDecoderState::from(*snapshot);
        auto retry = runPass(samples, policy, retryState, arguments);
        if (!recoveryIsCredible(retry.hypothesis)) {
            continue;
        }
        const std::string seconds = platform::text::fixedDecimal(
            static_cast<double>(actualLength) / ASRConstants::sampleRate, 1);
        logger_.info("Empty decode of " + seconds + " s of speech recovered with the " +
                     policy.description() + " length policy (#909): " +
                     std::to_string(retry.hypothesis.ySequence.size()) + " tokens");
        // The state must change together with the hypothesis returned, or the next window would
        // continue from the empty first pass.
        decoderState = std::move(retryState);
        return retry;
    }
    // No retry was credible: the caller gets the empty first result, and decoderState stays as
    // that pass left it.
    return first;
}

AsrInferencePipeline::Result AsrInferencePipeline::runPass(std::span<const float> samples,
                                                           InferenceLengthPolicy lengthPolicy,
                                                           TdtDecoderState& decoderState,
                                                           const Arguments& arguments) const {
    const auto arrayLength = static_cast<std::int64_t>(samples.size());
    const std::int64_t actualLength = arguments.originalLength.value_or(arrayLength);
    const bool trimsTail = lengthPolicy.contains(InferenceLengthPolicy::trimmedTail);
    // The trimmed length is cut down to whole frames. For 50000 samples, 46800 remain and become
    // 36 frames, or 46080 samples. For 33000, the floor of 32000 applies, which is exactly 25
    // frames.
    const std::int64_t audioLength =
        trimsTail ? std::max(actualLength - trimmedTailSamples, shortestTrimmedSamples) /
                        samplesPerFrame * samplesPerFrame
                  : actualLength;

    // Under preprocessorFull no audio length is passed on, but audioLength still governs the
    // zeroing and the frame limit below.
    const auto input = ModelPassInputs::preparePreprocessorInput(
        samples, lengthPolicy.contains(InferenceLengthPolicy::preprocessorFull)
                     ? std::nullopt
                     : std::optional<std::int64_t>(audioLength));
    // Borrowed before the first check that can throw, so the array also goes back when a model is
    // missing. It is held until the pass ends, because encode reads the same input again.
    const CachedArrayLoan window(multiArrayOutput(*input, "audio_signal"));
    if (trimsTail && audioLength < arrayLength) {
        // For 50000 real samples in a longer array this clears [46080, 50000). The upper bound
        // keeps the writes inside the array when originalLength exceeds it. If the 2 s floor lies
        // beyond the real audio, the range is empty.
        window.zero(audioLength, std::min(actualLength, arrayLength));
    }

    if (!bundle_ || !bundle_->preprocessor) {
        throw ASRError::notInitialized();
    }
    checkCancellation();
    const auto preprocessorOutput = bundle_->preprocessor->prediction(*input, predictionOptions_);
    // Without a separate encoder the preprocessor's own output has to carry the "encoder" and
    // "encoder_length" features read below.
    const auto encoderOutput = bundle_->usesSplitFrontend() && bundle_->encoder
                                   ? encode(preprocessorOutput, *input, lengthPolicy)
                                   : preprocessorOutput;

    const auto encoded = multiArrayOutput(*encoderOutput, "encoder");
    if (!encoded) {
        throw ASRError::processingFailed("Invalid encoder output");
    }
    const std::int64_t encoderSequenceLength = validFrameCount(*encoderOutput);
    // A trimmed pass ignores the caller's actualAudioFrames, which describes the untrimmed audio.
    // In the 50000-sample case the limit is 36 frames, where the full length would cover 40.
    const std::int64_t frameLimit =
        trimsTail ? framesCovering(audioLength)
                  : arguments.actualAudioFrames.value_or(framesCovering(actualLength));

    if (!bundle_->decoderJoint && !(bundle_->decoder && bundle_->joint)) {
        throw ASRError::notInitialized();
    }
    auto hypothesis =
        decodeFrames(encoded, encoderSequenceLength, frameLimit, decoderState, arguments);
    return {std::move(hypothesis), encoderSequenceLength};
}

// Requires bundle_->encoder, which runPass has tested; it is dereferenced here without another
// check.
std::shared_ptr<MLFeatureProvider> AsrInferencePipeline::encode(
    const std::shared_ptr<MLFeatureProvider>& preprocessorOutput,
    const MLFeatureProvider& preprocessorInput, InferenceLengthPolicy lengthPolicy) const {
    const auto& encoder = *bundle_->encoder;
    auto encoderInput =
        ModelPassInputs::prepareEncoderInput(encoder, preprocessorOutput, preprocessorInput);
    // The prepared input is replaced by one that declares the full mel length; otherwise it goes
    // to the model as prepared.
    if (lengthPolicy.contains(InferenceLengthPolicy::encoderFull)) {
        encoderInput = ModelPassInputs::declaringFullMelLength(std::move(encoderInput));
    }
    // Checked again here because the preprocessor has run since the check in runPass.
    checkCancellation();
    return encoder.prediction(*encoderInput, predictionOptions_);
}

TdtHypothesis AsrInferencePipeline::decodeFrames(const std::shared_ptr<MLMultiArray>& encoderOutput,
                                                 std::int64_t encoderSequenceLength,
                                                 std::int64_t frameLimit,
                                                 TdtDecoderState& decoderState,
                                                 const Arguments& arguments) const {
    const AsrModelVersion version = bundle_->version;
    // A copy, so that config_ stays as configured. The blank id and encoder width always come from
    // the loaded version, whatever the configuration says.
    ASRConfig decoderConfig = config_;
    decoderConfig.tdtConfig.blankId = blankId(version);
    decoderConfig.encoderHiddenSize = encoderHiddenSize(version);

    // Only the v3 family's joint model gives the top-K candidates that script filtering
    // chooses from.
    const bool filtersByScript = isV3Family(version);
    // The hint is dropped rather than refused: decoding goes on with no language, and the log is
    // the only sign of it.
    if (arguments.language && !filtersByScript) {
        logger_.debug(version == AsrModelVersion::tdtJa
                          ? "Ignoring `language` hint for tdtJa: TokenLanguageFilter currently "
                            "supports Latin/Cyrillic only; Japanese output is always kept."
                          : "Ignoring `language` hint: script filtering requires the v3 joint "
                            "decoder; loaded model is " +
                                std::string(toString(version)) + ".");
    }
    // Under the version's blank id (1024 for the English v2 layouts, as TdtDecoderV2 sets
    // it) one greedy decoder serves every version.
    TdtDecoderV3 decoder(std::move(decoderConfig));
    // The frame conversions are evaluated before the decoder is entered, so an out-of-range value
    // throws while decoderState is still untouched. The vocabulary is passed as plain pointers
    // into vocabulary_, which must therefore be set and stay in place until the call returns. Its
    // pieces go along only for the v3 family, its punctuation ids for every version.
    return decoder.decodeWithTimings(
        {
            .encoderOutput = encoderOutput,
            .encoderSequenceLength = decoderFrame(encoderSequenceLength, "Encoder length"),
            .actualAudioFrames = decoderFrame(frameLimit, "Frame limit"),
            .decoderModel = bundle_->decoder,
            .jointModel = bundle_->joint,
            .decoderJointModel = bundle_->decoderJoint,
            .contextFrameAdjustment =
                decoderFrame(arguments.contextFrameAdjustment, "Context frame adjustment"),
            .isLastChunk = arguments.isLastChunk,
            .globalFrameOffset = decoderFrame(arguments.globalFrameOffset, "Global frame offset"),
            .language = filtersByScript ? arguments.language : std::nullopt,
            .vocabulary = filtersByScript ? &vocabulary_->pieces : nullptr,
            .punctuationTokenIds = &vocabulary_->punctuationTokenIds,
            .emitTokensAfterGlobalFrame =
                decoderFrame(arguments.emitTokensAfterGlobalFrame, "Emit-after frame"),
            .initialTimeIndexOverride =
                decoderFrame(arguments.initialTimeIndexOverride, "Initial time index"),
        },
        decoderState);
}

}  // namespace sonavex
