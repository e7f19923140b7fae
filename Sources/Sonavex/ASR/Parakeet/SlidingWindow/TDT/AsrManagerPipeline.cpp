// The single model pass of the recognizer (preprocessor, encoder, greedy decoder) and the
// recovery from an empty decode of audible speech.

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderV3.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/MLArrayCache.h"

namespace sonavex {

namespace {

using platform::concurrency::checkCancellation;
using platform::ml::MLFeatureProvider;
using platform::ml::MLMultiArray;

constexpr std::int64_t samplesPerFrame = ASRConstants::samplesPerEncoderFrame;
constexpr std::int64_t windowSamples = ASRConstants::maxModelSamples;
// What `trimmedTail` cuts from the actual audio: 0.2 s.
constexpr std::int64_t trimmedTailSamples = 3200;
// Recovery looks only at windows of at least 2 s of audio, which is also the floor of the
// trimmed length.
constexpr std::int64_t minimumRecoverySamples = 32000;
// The level below which a window is quiet enough that decoding nothing is plausible.
constexpr double minimumRecoveryLevel = static_cast<double>(0.003f);
// Lowest mean token confidence at which `recoveryIsCredible` accepts a retry; a mean of exactly
// this value still passes.
constexpr float minimumCredibleConfidence = 0.7f;

// Rounds up, so a partly filled last frame counts as a whole one: samples worth 2.5 frames give 3,
// and 0 samples give 0.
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
    // Copying is barred because two loans of one array would hand it back to the cache twice, and
    // two later windows could then share it.
    CachedArrayLoan(const CachedArrayLoan&) = delete;
    CachedArrayLoan& operator=(const CachedArrayLoan&) = delete;

    // Zeroes the samples [from, to) of the [1, n] window.
    void zero(std::int64_t from, std::int64_t to) const {
        float* row = array_->data<float>();
        // Samples are reached through the stride of the last dimension, since a multi-array need
        // not store neighbouring elements side by side.
        const std::int64_t stride = array_->strides().back();
        for (std::int64_t i = from; i < to; ++i) {
            row[i * stride] = 0.0f;
        }
    }

  private:
    std::shared_ptr<MLMultiArray> array_;
};

// Gives null both when the feature is absent and when it holds no array, so callers need one test
// for either case.
std::shared_ptr<MLMultiArray> multiArrayFeature(const MLFeatureProvider& provider,
                                                const std::string& name) {
    const auto value = provider.featureValue(name);
    return value ? value->multiArrayValue() : nullptr;
}

// Element 0 of the encoder's "encoder_length". A model length is a 32-bit count; anything
// else (no element, not a number, out of range) cannot say how many frames are valid.
std::int64_t validFrameCount(const MLFeatureProvider& encoderOutput) {
    const auto length = multiArrayFeature(encoderOutput, "encoder_length");
    if (!length || length->count() < 1) {
        throw ASRError::processingFailed("Invalid encoder output length");
    }
    const double value = length->value(0);
    // The finiteness test has to stand beside the range test: NaN compares false with both limits
    // and would otherwise reach the integer conversion below, which is undefined for it.
    if (!std::isfinite(value) || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw ASRError::processingFailed("Invalid encoder output length");
    }
    // The conversion drops any fraction, so a reported 187.9 counts as 187 valid frames.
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

// Keeps an absent position absent, so the decoder can tell "not given" from frame 0, and applies
// the same range check to a given one.
std::optional<int> decoderFrame(std::optional<std::int64_t> value, std::string_view what) {
    if (!value) {
        return std::nullopt;
    }
    return decoderFrame(*value, what);
}

// Suppressed tokens count as a result: a window whose tokens were all suppressed did decode
// something, so it must not set off the recovery passes.
bool decodedNothing(const TdtHypothesis& hypothesis) {
    return hypothesis.ySequence.empty() && hypothesis.suppressedTokens.empty();
}

std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

}  // namespace

// The order matters, because `executeMLInferenceWithTimings` keeps the first policy that gives a
// credible result and does not compare the rest. The single changes come before the pairs. Each
// entry can cost one more full model pass, so a window on which none of them succeeds takes six
// passes with the first one. The list is built once, on first use.
const std::vector<InferenceLengthPolicy>& AsrManager::emptyDecodeRecoveryPolicies() {
    static const std::vector<InferenceLengthPolicy> policies = {
        InferenceLengthPolicy::encoderFull,
        InferenceLengthPolicy::preprocessorFull,
        InferenceLengthPolicy::trimmedTail,
        {InferenceLengthPolicy::encoderFull, InferenceLengthPolicy::trimmedTail},
        {InferenceLengthPolicy::preprocessorFull, InferenceLengthPolicy::trimmedTail},
    };
    return policies;
}

// Runs the plain pass first and, if it decodes nothing from audible speech, repeats it under each
// recovery policy until one is credible. The caller's `decoderState` ends up matching the returned
// result: it is the state left by the first pass, or that of the accepted retry. An error thrown
// in a retry leaves this method as well; the empty first result is not returned in its place.
AsrManager::InferenceResult AsrManager::executeMLInferenceWithTimings(
    std::span<const float> samples, TdtDecoderState& decoderState,
    const InferenceArguments& arguments) {
    return executor_.isolated([&] {
        const std::int64_t actualLength =
            arguments.originalLength.value_or(static_cast<std::int64_t>(samples.size()));
        // The conditions run from cheap to costly: the null test guards the version lookup, and
        // the scan over the samples happens only for the v3 family.
        const bool recoveryAllowed = asrModels_ && isV3Family(asrModels_->version) &&
                                     shouldRecoverEmptyDecode(samples, actualLength);
        // Taken before the first pass, which gets `decoderState` by reference and may change it.
        // Without the snapshot a retry would start from wherever the failed pass left the decoder.
        // It is made only when a retry is possible.
        std::optional<TdtDecoderState> snapshot;
        if (recoveryAllowed) {
            snapshot = TdtDecoderState::from(decoderState);
        }

        auto first = runInference(samples, {}, decoderState, arguments);
        if (!recoveryAllowed || !decodedNothing(first.hypothesis)) {
            return first;
        }
        for (const auto policy : emptyDecodeRecoveryPolicies()) {
            // Each retry works on its own copy of the snapshot, so a rejected retry leaves no
            // trace in the next one or in the caller's state.
            auto retryState = TdtDecoderState::from(*snapshot);
            auto retry = runInference(samples, policy, retryState, arguments);
            if (!recoveryIsCredible(retry.hypothesis)) {
                continue;
            }
            const std::string seconds = platform::text::fixedDecimal(
                static_cast<double>(actualLength) / ASRConstants::sampleRate, 1);
            logger_.info("Empty decode of " + seconds + " s of speech recovered with the " +
                         policy.description() + " length policy (#909): " +
                         std::to_string(retry.hypothesis.ySequence.size()) + " tokens");
            // Only an accepted retry replaces the caller's state, so that the next window
            // continues from the tokens actually returned.
            decoderState = std::move(retryState);
            return retry;
        }
        return first;
    });
}

// One pass over one window. `samples` is the whole, possibly padded window, while `originalLength`
// says how much of it is audio; without it the whole window counts as audio. The policy changes
// only the lengths declared to the models, the zeroed tail and the frame limit.
AsrManager::InferenceResult AsrManager::runInference(std::span<const float> samples,
                                                     InferenceLengthPolicy lengthPolicy,
                                                     TdtDecoderState& decoderState,
                                                     const InferenceArguments& arguments) {
    const auto arrayLength = static_cast<std::int64_t>(samples.size());
    const std::int64_t actualLength = arguments.originalLength.value_or(arrayLength);
    const bool trimsTail = lengthPolicy.contains(InferenceLengthPolicy::trimmedTail);
    // Trimming takes 3,200 samples off, applies the 32,000 floor and then rounds down to whole
    // frames. For 40,000 samples that is 36,800 before rounding; for 33,000 the difference of
    // 29,800 is raised to 32,000. The rounding comes last so that the length always ends on a
    // frame boundary.
    const std::int64_t audioLength =
        trimsTail ? std::max(actualLength - trimmedTailSamples, minimumRecoverySamples) /
                        samplesPerFrame * samplesPerFrame
                  : actualLength;

    // With `preprocessorFull` no audio length is passed on at all, even when the tail is trimmed
    // too; the trimmed length then still governs the zeroing and the frame limit below.
    const auto input = preparePreprocessorInput(
        samples, lengthPolicy.contains(InferenceLengthPolicy::preprocessorFull)
                     ? std::nullopt
                     : std::optional<std::int64_t>(audioLength));
    // The loan must last until the end of the pass, not just until the preprocessor has run,
    // because `encode` may read the same input again as a fallback.
    const CachedArrayLoan window(multiArrayFeature(*input, "audio_signal"));
    // Silences just the audio between the trimmed end and the original end. The upper bound is
    // also held to the array length, so the write stays inside the window when the stated length
    // is larger.
    if (trimsTail && audioLength < arrayLength) {
        window.zero(audioLength, std::min(actualLength, arrayLength));
    }

    if (!preprocessorModel_) {
        throw ASRError::notInitialized();
    }
    checkCancellation();
    const auto preprocessorOutput = preprocessorModel_->prediction(*input, predictionOptions_);
    // Without a separate encoder model the preprocessor's output is itself read as the encoder
    // output and must carry "encoder" and "encoder_length".
    const auto encoderOutput =
        encoderModel_ ? encode(preprocessorOutput, *input, lengthPolicy) : preprocessorOutput;

    const auto encoded = multiArrayFeature(*encoderOutput, "encoder");
    if (!encoded) {
        throw ASRError::processingFailed("Invalid encoder output");
    }
    const std::int64_t encoderSequenceLength = validFrameCount(*encoderOutput);
    // A trimmed pass ignores the caller's `actualAudioFrames`, which was counted for the untrimmed
    // audio and would let the decoder run into the zeroed tail.
    const std::int64_t frameLimit =
        trimsTail ? framesCovering(audioLength)
                  : arguments.actualAudioFrames.value_or(framesCovering(actualLength));

    // Decoding needs either the fused decoder-joint model or both separate ones. `decode` reads
    // `asrModels_` without a test of its own, so this check has to come before it.
    if (!asrModels_ || !(decoderJointModel_ || (decoderModel_ && jointModel_))) {
        throw ASRError::notInitialized();
    }
    auto hypothesis = decode(encoded, encoderSequenceLength, frameLimit, decoderState, arguments);
    return {std::move(hypothesis), encoderSequenceLength};
}

// Requires `encoderModel_` to be set; `runInference` calls it only then. The mel length is
// rewritten after the inputs are gathered, so it also reaches a length that came from the
// preprocessor's own input.
std::shared_ptr<MLFeatureProvider> AsrManager::encode(
    const std::shared_ptr<MLFeatureProvider>& preprocessorOutput,
    const MLFeatureProvider& preprocessorInput, InferenceLengthPolicy lengthPolicy) {
    auto encoderInput = prepareEncoderInput(*encoderModel_, preprocessorOutput, preprocessorInput);
    if (lengthPolicy.contains(InferenceLengthPolicy::encoderFull)) {
        encoderInput = declaringFullMelLength(std::move(encoderInput));
    }
    checkCancellation();
    return encoderModel_->prediction(*encoderInput, predictionOptions_);
}

TdtHypothesis AsrManager::decode(const std::shared_ptr<MLMultiArray>& encoderOutput,
                                 std::int64_t encoderSequenceLength, std::int64_t frameLimit,
                                 TdtDecoderState& decoderState,
                                 const InferenceArguments& arguments) {
    const AsrModelVersion version = asrModels_->version;
    // A copy, so the version's blank id and hidden size apply to this decode and the shared
    // configuration stays as it was.
    ASRConfig decoderConfig = config_;
    decoderConfig.tdtConfig.blankId = blankId(version);
    decoderConfig.encoderHiddenSize = encoderHiddenSize(version);

    // Only the v3 family's joint model gives the top-K candidates that script filtering
    // chooses from.
    const bool filtersByScript = isV3Family(version);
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
    // Every 64-bit position passes through `decoderFrame` on its way in, so an oversized value
    // raises an error before decoding starts. Outside the v3 family both the language and the
    // vocabulary are withheld, which leaves the decoder nothing to filter scripts with.
    return decoder.decodeWithTimings(
        {
            .encoderOutput = encoderOutput,
            .encoderSequenceLength = decoderFrame(encoderSequenceLength, "Encoder length"),
            .actualAudioFrames = decoderFrame(frameLimit, "Frame limit"),
            .decoderModel = decoderModel_,
            .jointModel = jointModel_,
            .decoderJointModel = decoderJointModel_,
            .contextFrameAdjustment =
                decoderFrame(arguments.contextFrameAdjustment, "Context frame adjustment"),
            .isLastChunk = arguments.isLastChunk,
            .globalFrameOffset = decoderFrame(arguments.globalFrameOffset, "Global frame offset"),
            .language = filtersByScript ? arguments.language : std::nullopt,
            .vocabulary = filtersByScript ? &vocabulary_ : nullptr,
            .punctuationTokenIds = &punctuationTokenIds_,
            .emitTokensAfterGlobalFrame =
                decoderFrame(arguments.emitTokensAfterGlobalFrame, "Emit-after frame"),
            .initialTimeIndexOverride =
                decoderFrame(arguments.initialTimeIndexOverride, "Initial time index"),
        },
        decoderState);
}

// Collects what the encoder declares as its inputs. If the preprocessor's output has them all,
// that object is passed on as it is. Otherwise a new set is built with just the declared names,
// each taken from the preprocessor's output first and from the preprocessor's own input second. A
// name found in neither is an error that lists what was available.
std::shared_ptr<MLFeatureProvider> AsrManager::prepareEncoderInput(
    const platform::ml::MLModel& encoder,
    const std::shared_ptr<MLFeatureProvider>& preprocessorOutput,
    const MLFeatureProvider& originalInput) {
    const auto& declared = encoder.description().inputDescriptionsByName;
    const bool outputSuffices =
        std::all_of(declared.begin(), declared.end(), [&](const auto& input) {
            return preprocessorOutput->featureValue(input.first).has_value();
        });
    if (outputSuffices) {
        return preprocessorOutput;
    }
    platform::ml::MLFeatureDictionary inputs;
    for (const auto& [name, description] : declared) {
        auto value = preprocessorOutput->featureValue(name);
        if (!value) {
            value = originalInput.featureValue(name);
        }
        if (!value) {
            throw ASRError::processingFailed(
                "Missing required encoder input: " + name +
                ". Available inputs: " + joined(preprocessorOutput->featureNames()) +
                ", fallback inputs: " + joined(originalInput.featureNames()));
        }
        inputs.emplace(name, std::move(*value));
    }
    return std::make_shared<platform::ml::MLDictionaryFeatureProvider>(std::move(inputs));
}

// Makes the encoder treat every mel frame as valid: for a mel of shape [1, 128, 1500] the declared
// length becomes 1500, whatever the preprocessor reported. If either array is missing or has an
// unexpected shape, the input comes back unchanged and the pass runs with its ordinary length.
std::shared_ptr<MLFeatureProvider> AsrManager::declaringFullMelLength(
    std::shared_ptr<MLFeatureProvider> encoderInput) {
    const auto mel = multiArrayFeature(*encoderInput, "mel");
    const auto melLength = multiArrayFeature(*encoderInput, "mel_length");
    if (!mel || !melLength || mel->shape().size() != 3 || melLength->count() < 1) {
        return encoderInput;
    }
    // The length goes into a fresh array of the same shape and type, since writing into the
    // existing one would alter the preprocessor's output itself.
    auto everyFrame = MLMultiArray::make(melLength->shape(), melLength->dataType());
    everyFrame->setValue(0, static_cast<double>(mel->shape()[2]));
    platform::ml::MLFeatureDictionary features;
    for (const auto& name : encoderInput->featureNames()) {
        features.emplace(name, *encoderInput->featureValue(name));
    }
    // The old length was copied over with the other features, so it must be overwritten; a plain
    // insert would keep it.
    features.insert_or_assign("mel_length",
                              platform::ml::MLFeatureValue::fromMultiArray(everyFrame));
    return std::make_shared<platform::ml::MLDictionaryFeatureProvider>(std::move(features));
}

// Measures the root mean square level of the real audio, leaving out the padding, which would
// dilute it. For example, 32,000 samples at a level of 0.006 pass, but averaged over a
// 240,000-sample window they would come to about 0.0022 and fail the 0.003 limit.
bool AsrManager::shouldRecoverEmptyDecode(std::span<const float> samples,
                                          std::int64_t actualLength) {
    const std::int64_t count = std::min(static_cast<std::int64_t>(samples.size()), actualLength);
    // This early return also keeps the division below from ever seeing a count of zero.
    if (count < minimumRecoverySamples) {
        return false;
    }
    double sumOfSquares = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const float sample = samples[static_cast<std::size_t>(i)];
        sumOfSquares += static_cast<double>(sample * sample);
    }
    return std::sqrt(sumOfSquares / static_cast<double>(count)) >= minimumRecoveryLevel;
}

bool AsrManager::recoveryIsCredible(const TdtHypothesis& hypothesis) {
    if (hypothesis.ySequence.size() <= 1 || hypothesis.tokenConfidences.empty()) {
        return false;
    }
    float sum = 0;
    for (const float confidence : hypothesis.tokenConfidences) {
        sum += confidence;
    }
    return sum / static_cast<float>(hypothesis.tokenConfidences.size()) >=
           minimumCredibleConfidence;
}

// Pads with zeros up to the next whole frame, so audio of 2.5 frames becomes 3. Audio already on a
// boundary, or whose next boundary lies beyond the model window, keeps its length. The returned
// length includes this padding.
AsrManager::FrameAlignedAudio AsrManager::frameAlignedAudio(std::vector<float> samples,
                                                            bool allowAlignment) {
    const auto count = static_cast<std::int64_t>(samples.size());
    const std::int64_t alignedCount = framesCovering(count) * samplesPerFrame;
    if (allowAlignment && count % samplesPerFrame != 0 && alignedCount <= windowSamples) {
        samples.resize(static_cast<std::size_t>(alignedCount), 0.0f);
    }
    // Read before the vector is moved into the result, and after any padding.
    const auto length = static_cast<std::int64_t>(samples.size());
    return {std::move(samples), length};
}

}  // namespace sonavex
