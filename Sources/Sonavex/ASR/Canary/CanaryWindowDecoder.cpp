/*
 * Decodes one window of audio into token ids by running four models in turn. The preprocessor and
 * encoder run once per window and fill the encoder embeddings and mask; the decoder and projection
 * then run once per predicted token, with the sequence so far as input. The input arrays are made
 * once and reused, so each stage overwrites what the previous window left. That makes the order in
 * decode binding, and one decoder object must not serve two windows at the same time.
 */
#include "Sonavex/ASR/Canary/CanaryWindowDecoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Platform/DSP/VectorSearch.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/ASR/Canary/CanaryConfig.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/FloatElementReader.h"
#include "Sonavex/Shared/Int32Input.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using Config = CanaryConfig;

const AppLogger& logger() {
    static const AppLogger shared("CanaryManager");
    return shared;
}

// Takes the last axis of the decoder's input_ids as its sequence length, so a declared shape of
// {1, 256} gives 256. Without such an input, constraint or axis the configured 128 is used.
std::int64_t declaredSequenceLength(const platform::ml::MLModel& decoder) {
    const auto& inputs = decoder.description().inputDescriptionsByName;
    const auto found = inputs.find("input_ids");
    if (found == inputs.end() || !found->second.multiArrayConstraint ||
        found->second.multiArrayConstraint->shape.empty()) {
        return Config::maxDecoderSteps;
    }
    return found->second.multiArrayConstraint->shape.back();
}

// Element 0 of a length output, refused when it is no number a length can be.
double lengthValue(const MLMultiArray& array, const std::string& output) {
    // An empty array is turned into NaN, so it fails the same check as a value that is not finite.
    // The bound on the magnitude keeps the later conversion to an integer defined. Zero and
    // negative values pass; for the encoder's length the caller clamps them.
    const double value = array.count() > 0 ? array.value(std::int64_t{0}) : std::nan("");
    if (!std::isfinite(value) || std::abs(value) > std::numeric_limits<std::int32_t>::max()) {
        throw ASRError::processingFailed(output + " holds " + std::to_string(value) +
                                         ", not a frame count");
    }
    return value;
}

// Guards the raw stride arithmetic that follows in the callers, which has no bounds check of its
// own. The number of axes must match exactly, while each axis may be larger than asked: {1, 1024,
// 200} passes for {1, 1024, 188}, and the extra frames are not read.
void requireAtLeast(const MLMultiArray& array, const std::string& output, const MLShape& least) {
    const auto& shape = array.shape();
    bool fits = shape.size() == least.size();
    for (std::size_t axis = 0; fits && axis < shape.size(); ++axis) {
        fits = shape[axis] >= least[axis];
    }
    if (!fits) {
        throw ASRError::processingFailed(output + " has the shape " +
                                         platform::ml::formatShape(shape) + ", not at least " +
                                         platform::ml::formatShape(least));
    }
}

}  // namespace

// Gives the flat index of the highest score, which is the token id when the axes before the last
// have length 1. Both paths must agree: for NaN, 1, 3, 3 the result is 2, the first of the equal
// maxima, and scores that are all NaN or negative infinity give 0. An empty array would also give
// 0, so the caller refuses one beforehand.
int canaryArgmax(const MLMultiArray& logits) {
    constexpr float floor = std::numeric_limits<float>::lowest();
    if (logits.dataType() == MLMultiArrayDataType::float32 && logits.isContiguous()) {
        // The first of the largest values that are not NaN; none above the floor gives 0,
        // just as a strict comparison from the floor does.
        const auto best = platform::dsp::maximumWithIndex(
            {logits.data<float>(), static_cast<std::size_t>(logits.count())});
        return best.value > floor ? static_cast<int>(best.index) : 0;
    }
    const FloatElementReader read(logits);
    const bool contiguous = logits.isContiguous();
    float best = floor;
    std::int64_t bestIndex = 0;
    for (std::int64_t i = 0; i < logits.count(); ++i) {
        // The reader wants a position in storage. For an array with gaps between its elements that
        // differs from the logical index i, while bestIndex must stay logical to be a token id.
        const float value = read(contiguous ? i : logits.storageOffset(i));
        if (value > best) {
            best = value;
            bestIndex = i;
        }
    }
    return static_cast<int>(bestIndex);
}

// The length is worked out first because it sizes inputIds_ and decoderMask_, so it has to be
// initialised before them. A negative declared length becomes 0, and greedyDecode then returns no
// tokens, as the prompt already fills the sequence.
CanaryWindowDecoder::CanaryWindowDecoder(const CanaryModels& models,
                                         std::span<const std::int32_t> prompt)
    : models_(models),
      prompt_(prompt.begin(), prompt.end()),
      sequenceLength_(std::max<std::int64_t>(0, declaredSequenceLength(*models.decoder))),
      audioSignal_(MLMultiArray::make({1, Config::maxSamples}, MLMultiArrayDataType::float32)),
      encoderEmbeddings_(MLMultiArray::make({1, Config::encoderFrames, Config::encoderHidden},
                                            MLMultiArrayDataType::float32)),
      encoderMask_(MLMultiArray::make({1, Config::encoderFrames}, MLMultiArrayDataType::float32)),
      inputIds_(MLMultiArray::make({1, sequenceLength_}, MLMultiArrayDataType::int32)),
      decoderMask_(MLMultiArray::make({1, sequenceLength_}, MLMultiArrayDataType::float32)),
      hidden_(MLMultiArray::make({1, Config::encoderHidden}, MLMultiArrayDataType::float32)) {}

// The context must be made first: greedyDecode reads the encoder embeddings and mask from the
// members and would otherwise work on those of an earlier window.
std::vector<int> CanaryWindowDecoder::decode(std::span<const float> window) {
    makeDecoderContext(window);
    return greedyDecode();
}

// Returns the features and, through frames, how many of them are valid. A window longer than
// 240,000 samples is cut to its beginning with a warning instead of failing.
std::shared_ptr<MLMultiArray> CanaryWindowDecoder::runPreprocessor(std::span<const float> window,
                                                                   std::int64_t& frames) {
    auto samples = window;
    if (static_cast<std::int64_t>(samples.size()) > Config::maxSamples) {
        logger().warning("Audio " + std::to_string(samples.size()) +
                         " samples > 15 s window; truncating to " +
                         std::to_string(Config::maxSamples));
        samples = samples.first(static_cast<std::size_t>(Config::maxSamples));
    }
    float* signal = audioSignal_->data<float>();
    // The model input has a fixed size and the array is reused, so it is cleared first; otherwise
    // a short last window would be followed by samples of the window before. The true count goes
    // along as audio_length.
    std::fill_n(signal, Config::maxSamples, 0.0f);
    std::ranges::copy(samples, signal);
    const auto outputs = models_.preprocessor->prediction(MLDictionaryFeatureProvider(
        {{"audio_signal", MLFeatureValue::fromMultiArray(audioSignal_)},
         {"audio_length", MLFeatureValue::fromMultiArray(
                              int32Input({1}, static_cast<std::int64_t>(samples.size())))}}));
    auto processed = multiArrayOutput(*outputs, "processed");
    const auto length = multiArrayOutput(*outputs, "processed_length");
    if (!processed || !length) {
        throw ASRError::processingFailed("Canary preprocessor produced no `processed`");
    }
    frames =
        static_cast<std::int64_t>(lengthValue(*length, "Canary preprocessor `processed_length`"));
    return processed;
}

void CanaryWindowDecoder::makeDecoderContext(std::span<const float> window) {
    std::int64_t featureFrames = 0;
    const auto processed = runPreprocessor(window, featureFrames);
    const auto outputs = models_.encoder->prediction(MLDictionaryFeatureProvider(
        {{"features", MLFeatureValue::fromMultiArray(processed)},
         {"features_length", MLFeatureValue::fromMultiArray(int32Input({1}, featureFrames))}}));
    const auto encoder = multiArrayOutput(*outputs, "encoder");
    if (!encoder) {
        throw ASRError::processingFailed("Canary encoder produced no `encoder`");
    }
    requireAtLeast(*encoder, "Canary encoder `encoder`",
                   {1, Config::encoderHidden, Config::encoderFrames});
    // The encoder's length output is optional: without it all 188 frames count as valid.
    double validFrames = static_cast<double>(Config::encoderFrames);
    if (const auto length = multiArrayOutput(*outputs, "encoder_length")) {
        validFrames = lengthValue(*length, "Canary encoder `encoder_length`");
    }

    // Hidden-first to frame-first, through the encoder's own strides.
    const FloatElementReader read(*encoder);
    // The strides come from the array and are not computed from its shape, because a runtime may
    // pad its rows.
    const std::int64_t hiddenStride = encoder->strides()[1];
    const std::int64_t frameStride = encoder->strides()[2];
    float* context = encoderEmbeddings_->data<float>();
    for (std::int64_t t = 0; t < Config::encoderFrames; ++t) {
        for (std::int64_t k = 0; k < Config::encoderHidden; ++k) {
            // The encoder has the hidden axis before the frames and the decoder wants frames
            // first. With unpadded strides of 188 and 1, hidden value 2 of frame 5 is read at 2 *
            // 188 + 5 = 381 and written at 5 * 1024 + 2 = 5122.
            context[t * Config::encoderHidden + k] = read(k * hiddenStride + t * frameStride);
        }
    }
    // Clamped to 1 to 188 before the conversion, which drops any fraction: 0 gives 1, 93.7 gives
    // 93 and 250 gives 188. At least one frame therefore stays unmasked even when the model
    // reports none.
    const auto masked = static_cast<std::int64_t>(
        std::min(std::max(validFrames, 1.0), static_cast<double>(Config::encoderFrames)));
    float* mask = encoderMask_->data<float>();
    for (std::int64_t t = 0; t < Config::encoderFrames; ++t) {
        mask[t] = t < masked ? 1.0f : 0.0f;
    }
}

// Picks the best token at each step and feeds it back as input, until the end token appears or the
// sequence is full. The prompt and the end token are not part of the result. With a prompt of 10
// tokens and a length of 128, at most 118 tokens come out.
std::vector<int> CanaryWindowDecoder::greedyDecode() {
    const std::int64_t length = sequenceLength_;
    const auto promptLength = static_cast<std::int64_t>(prompt_.size());
    std::int32_t* ids = inputIds_->data<std::int32_t>();
    float* mask = decoderMask_->data<float>();
    // Ids and mask still hold the previous window's tokens, so both are cleared before the prompt
    // goes in. Positions not filled yet keep mask 0.
    std::fill_n(ids, length, 0);
    std::fill_n(mask, length, 0.0f);
    for (std::int64_t i = 0; i < std::min(length, promptLength); ++i) {
        ids[i] = prompt_[static_cast<std::size_t>(i)];
        mask[i] = 1.0f;
    }
    std::vector<int> tokens;
    // A prompt that fills the sequence leaves no room for a new token, so the decoder is not run
    // at all.
    if (promptLength >= length) {
        return tokens;
    }
    // Built once, outside the loop. The steps below write the new token through ids and mask into
    // the same arrays, and the next prediction relies on seeing those writes.
    const MLDictionaryFeatureProvider inputs(
        {{"input_ids", MLFeatureValue::fromMultiArray(inputIds_)},
         {"decoder_mask", MLFeatureValue::fromMultiArray(decoderMask_)},
         {"encoder_embeddings", MLFeatureValue::fromMultiArray(encoderEmbeddings_)},
         {"encoder_mask", MLFeatureValue::fromMultiArray(encoderMask_)}});
    const MLDictionaryFeatureProvider projectionInput(
        {{"hidden", MLFeatureValue::fromMultiArray(hidden_)}});
    // filled is the number of positions in use and also the place for the next token. It starts at
    // the prompt's length, which must be at least 1 because the loop reads position filled - 1.
    for (std::int64_t filled = promptLength; filled < length;) {
        const auto outputs = models_.decoder->prediction(inputs);
        const auto states = multiArrayOutput(*outputs, "decoder");
        if (!states) {
            throw ASRError::processingFailed("Canary decoder produced no `decoder`");
        }
        // The check covers the full sequence length, so the row read below is in range at every
        // step.
        requireAtLeast(*states, "Canary decoder `decoder`", {1, length, Config::encoderHidden});
        const FloatElementReader read(*states);
        // The state at the last filled position predicts the token after it: with 10 tokens in
        // place, row 9 is read and the result goes to position 10. The whole sequence is run again
        // for each token, as no decoder state is carried over.
        const std::int64_t row = (filled - 1) * states->strides()[1];
        // The projection scores a single position, so that row is copied into the array that
        // projectionInput already refers to.
        float* hidden = hidden_->data<float>();
        for (std::int64_t k = 0; k < Config::encoderHidden; ++k) {
            hidden[k] = read(row + k * states->strides()[2]);
        }
        const auto scored = models_.projection->prediction(projectionInput);
        const auto logits = multiArrayOutput(*scored, "logits");
        if (!logits) {
            throw ASRError::processingFailed("Canary projection produced no `logits`");
        }
        // canaryArgmax would answer 0 for an empty array, and that would pass for a real token.
        if (logits->count() == 0) {
            throw ASRError::processingFailed("Canary projection `logits` has the shape " +
                                             platform::ml::formatShape(logits->shape()) +
                                             ", with no score");
        }
        const int token = canaryArgmax(*logits);
        // Checked before the token is stored, so the end marker reaches neither the result nor the
        // decoder's input.
        if (token == Config::eosId) {
            break;
        }
        tokens.push_back(token);
        // Id and mask are set together; with the mask left at 0 the position would stay marked as
        // unused in the next step.
        ids[filled] = token;
        mask[filled] = 1.0f;
        ++filled;
    }
    return tokens;
}

}  // namespace sonavex
