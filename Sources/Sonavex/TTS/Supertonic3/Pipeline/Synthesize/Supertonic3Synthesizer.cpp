/*
 * Speaks one text by running four models in turn: duration predictor, text encoder, vector
 * estimator in a loop, and vocoder. The durations, scaled by speed, fix the number of latent
 * frames; that number selects the estimator, whose own length may be larger and then forces
 * padding of latent and mask. The padding is cut off again before the vocoder, and the waveform is
 * trimmed to the first duration. Text ids, text mask and style arrays are built once and reused by
 * the stages that read them.
 */
#include "Sonavex/TTS/Supertonic3/Pipeline/Synthesize/Supertonic3Synthesizer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <utility>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/TTS/Shared/AlignedModelArrays.h"
#include "Sonavex/TTS/Supertonic3/Pipeline/Synthesize/Supertonic3MultiArray.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using ArrayPointer = std::shared_ptr<MLMultiArray>;

// The divisor never falls below this, so a zero or negative speed stretches the speech to twenty
// times its predicted length instead of dividing by zero.
constexpr float minimumSpeed = 0.05f;
// Applied after the division by speed, so a zero or negative prediction still ends as a positive
// duration.
constexpr float minimumDuration = 0.05f;

// An input array, its size fault worded as the synthesizer's.
template <typename Element>
ArrayPointer supertonic3Input(const std::vector<Element>& values, const MLShape& shape) {
    try {
        // Float goes one way and everything else is taken as int32; a vector of another element
        // type does not compile.
        if constexpr (std::is_same_v<Element, float>) {
            return Supertonic3MultiArray::makeFloat32(values, shape);
        } else {
            return Supertonic3MultiArray::makeInt32(values, shape);
        }
    } catch (const Supertonic3Error& error) {
        throw Supertonic3Error::invalidTensorShape(
            "tensor", platform::ml::formatShape(shape),
            "len=" + std::to_string(values.size()) + " (" + error.what() + ")");
    }
}

// A style as the models take it: 1 followed by the file's dims after the first.
ArrayPointer supertonic3Style(const std::vector<float>& values,
                              const std::vector<std::int64_t>& dims) {
    // The first dim is replaced by 1, not multiplied in: dims 1, 50, 256 need exactly 12800
    // values. Without dims the shape stays {1} and needs a single value.
    MLShape shape{1};
    if (!dims.empty()) {
        shape.insert(shape.end(), dims.begin() + 1, dims.end());
    }
    return supertonic3Input(values, shape);
}

// Runs one model and picks one named array from its result. An exception from the prediction and
// an absent output both become inferenceFailed with the stage's name, so callers get a non-null
// array.
ArrayPointer supertonic3Output(const char* stage, const MLModel& model, MLFeatureDictionary inputs,
                               const std::string& outputName) {
    std::shared_ptr<platform::ml::MLFeatureProvider> outputs;
    try {
        outputs = model.prediction(platform::ml::MLDictionaryFeatureProvider(std::move(inputs)));
    } catch (const std::exception& error) {
        throw Supertonic3Error::inferenceFailed(stage, error.what());
    }
    auto array = multiArrayOutput(*outputs, outputName);
    if (!array) {
        throw Supertonic3Error::inferenceFailed(stage, "missing '" + outputName + "' output");
    }
    return array;
}

// The array as float32 of the shape: itself when it already is one, else a copy.
ArrayPointer reshapedSupertonic3Latent(const ArrayPointer& array, const MLShape& shape) {
    std::int64_t product = 1;
    for (const auto extent : shape) {
        product *= extent;
    }
    // Only the value count has to match. An output shaped {144, 64} is accepted for {1, 144, 64},
    // as both hold 9216 values, and is then copied into the wanted shape.
    if (array->count() != product) {
        throw Supertonic3Error::invalidTensorShape("vector_estimator",
                                                   platform::ml::formatShape(shape),
                                                   "count=" + std::to_string(array->count()));
    }
    if (array->shape() == shape && array->dataType() == MLMultiArrayDataType::float32) {
        return array;
    }
    return Supertonic3MultiArray::makeFloat32(AlignedModelArrays::readFloats(*array), shape);
}

// Rows of `from` values copied into rows of `to` values (zeros after them when longer).
std::vector<float> resizedSupertonic3Rows(const std::vector<float>& values, std::int64_t rows,
                                          std::int64_t from, std::int64_t to) {
    std::vector<float> resized(static_cast<std::size_t>(rows * to), 0.0f);
    // Works in both directions. From 3 to 5, row 1 is read at index 3 and written at index 5, with
    // two zeros at its end; from 5 to 3, the last two values of each row are dropped.
    const std::int64_t kept = std::min(from, to);
    for (std::int64_t row = 0; row < rows; ++row) {
        std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(row * from), kept,
                    resized.begin() + static_cast<std::ptrdiff_t>(row * to));
    }
    return resized;
}

// Refuses durations whose sample count leaves 64 bits or whose latent cannot be held.
void checkSupertonic3Durations(const std::vector<float>& durations,
                               const Supertonic3Config& config) {
    // Lies below 2^63, about 9.22e18, so the cast to 64 bits is defined and frames has room for
    // the amount it adds before dividing.
    constexpr float sampleLimit = 9.0e18f;
    for (const float duration : durations) {
        const float samples = duration * static_cast<float>(config.ae.sampleRate);
        // The negated comparison refuses infinity and would refuse NaN too, which a plain "samples
        // >= sampleLimit" would let through.
        if (!(samples < sampleLimit)) {
            throw Supertonic3Error::inferenceFailed(
                "duration_predictor", "predicted duration " + std::to_string(duration) +
                                          " s leaves the range of sample counts");
        }
        const std::int64_t frames = Supertonic3LatentSampler::frames(
            static_cast<std::int64_t>(samples), config.samplesPerLatentFrame());
        const auto batch = static_cast<std::int64_t>(durations.size());
        // Dividing the limit avoids the overflow that frames × channels × batch could cause. With
        // a limit of 1000, 10 channels and a batch of 2, 50 frames pass and 51 are refused.
        // Testing every duration covers the longest one, which sets the width of the whole latent.
        if (frames > Supertonic3Synthesizer::maxLatentValues / config.latentChannels() / batch) {
            throw Supertonic3Error::inferenceFailed(
                "duration_predictor", "predicted duration " + std::to_string(duration) +
                                          " s needs a latent of " + std::to_string(frames) +
                                          " frames, more than can be held");
        }
    }
}

}  // namespace

Supertonic3Synthesizer::Supertonic3Synthesizer(
    std::shared_ptr<Supertonic3ModelStore> store, Supertonic3UnicodeProcessor processor,
    Supertonic3LatentSampler::UniformSource uniformSource)
    : store_(std::move(store)),
      processor_(std::move(processor)),
      uniformSource_(std::move(uniformSource)) {}

// A worked case: 3 s predicted at speed 1.5 become 2 s, which at 24000 Hz are 48000 samples. With
// 3072 samples per latent frame that is 15.625, so 16 frames are drawn. An estimator of length 32
// gets 16 zero frames added to each row, the vocoder gets 16 frames again, and a longer waveform
// is cut to 48000 samples.
Supertonic3Synthesizer::Result Supertonic3Synthesizer::infer(std::string_view text,
                                                             std::string_view language,
                                                             const Supertonic3VoiceStyle& style,
                                                             int totalSteps, float speed) const {
    // 1. Text ids, mask and styles.
    const auto encoded = processor_.encode({std::string(text)}, {std::string(language)});
    // Guards the reads of row 0 below.
    if (encoded.ids.empty() || encoded.mask.empty()) {
        throw Supertonic3Error::emptyText();
    }
    std::vector<std::int32_t> ids;
    ids.reserve(encoded.ids[0].size());
    // The table's ids have 64 bits and the model input 32, so an id out of range is clamped to the
    // nearest limit rather than wrapped. The -1 of an unmapped scalar passes unchanged.
    for (const std::int64_t id : encoded.ids[0]) {
        ids.push_back(static_cast<std::int32_t>(
            std::clamp<std::int64_t>(id, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max())));
    }
    const auto textLength = static_cast<std::int64_t>(ids.size());
    const MLFeatureValue textIds =
        MLFeatureValue::fromMultiArray(supertonic3Input(ids, {1, textLength}));
    // The mask has an extra middle dimension: 128 positions give {1, 1, 128}, while the ids are
    // {1, 128}.
    const MLFeatureValue textMask = MLFeatureValue::fromMultiArray(supertonic3Input(
        encoded.mask[0], {1, 1, static_cast<std::int64_t>(encoded.mask[0].size())}));
    // This style feeds the text encoder and every estimator step; the other one, styleDp, feeds
    // the duration predictor alone.
    const MLFeatureValue styleTtl =
        MLFeatureValue::fromMultiArray(supertonic3Style(style.ttlValues, style.ttlDims));
    const MLFeatureValue styleDp =
        MLFeatureValue::fromMultiArray(supertonic3Style(style.dpValues, style.dpDims));

    // 2. Durations, scaled by the speed.
    const auto durationArray = supertonic3Output(
        "duration_predictor", *store_->durationPredictor(),
        {{"text_ids", textIds}, {"text_mask", textMask}, {"style_dp", styleDp}}, "duration");
    std::vector<float> durations = AlignedModelArrays::readFloats(*durationArray);
    // The comparison is false for NaN, so a NaN speed also falls back to the minimum.
    const float scale = speed > minimumSpeed ? speed : minimumSpeed;
    for (float& duration : durations) {
        // When one argument is NaN, fmax returns the other, so a NaN prediction becomes the
        // minimum duration.
        duration = std::fmax(duration / scale, minimumDuration);
    }
    // One copy serves the check, the noise and the final cut, which must agree on the sample rate.
    const Supertonic3Config config = store_->config();
    // Has to come before the noise is drawn: the sampler converts the same products to integers
    // and allocates from them without a check of its own.
    checkSupertonic3Durations(durations, config);

    // 3. Text embedding.
    const auto textEmb = MLFeatureValue::fromMultiArray(supertonic3Output(
        "text_encoder", *store_->textEncoder(),
        {{"text_ids", textIds}, {"text_mask", textMask}, {"style_ttl", styleTtl}}, "text_emb"));

    // 4. Noise, 5. the estimator and its length, 6.-7. the padded latent and mask.
    auto noise = Supertonic3LatentSampler::sampleNoisyLatent(
        durations, config.ae.sampleRate, config.ae.baseChunkSize, config.ttl.chunkCompressFactor,
        config.ttl.latentDim, uniformSource_);
    const std::int64_t batch = noise.batch;
    const std::int64_t channels = noise.channels;
    const std::int64_t frames = noise.length;
    const auto estimator = store_->vectorEstimator(frames);
    const std::int64_t padded = estimator.paddedLength;
    // Equal lengths need no copy. An estimator shorter than the noise is not cut to fit; the value
    // count then exceeds the shape's product and supertonic3Input throws.
    if (padded > frames) {
        // The latent has one row per item and channel, the mask one per item. Both are extended
        // with zeros, so the added frames are masked out.
        noise.noisyLatent =
            resizedSupertonic3Rows(noise.noisyLatent, batch * channels, frames, padded);
        noise.latentMask = resizedSupertonic3Rows(noise.latentMask, batch, frames, padded);
    }
    const MLShape latentShape{batch, channels, padded};
    ArrayPointer latent = supertonic3Input(noise.noisyLatent, latentShape);
    const MLFeatureValue latentMask =
        MLFeatureValue::fromMultiArray(supertonic3Input(noise.latentMask, {batch, 1, padded}));

    // 8. Denoising: the model's output is the next step's input.
    const std::vector<float> total{static_cast<float>(totalSteps)};
    const MLFeatureValue totalStep = MLFeatureValue::fromMultiArray(supertonic3Input(total, {1}));
    // The model sees steps counted from zero: with totalSteps 5, current_step runs from 0 to 4
    // while total_step stays 5.
    for (int step = 0; step < totalSteps; ++step) {
        const std::vector<float> current{static_cast<float>(step)};
        const auto denoised = supertonic3Output(
            "vector_estimator", *estimator.model,
            {{"noisy_latent", MLFeatureValue::fromMultiArray(latent)},
             {"text_emb", textEmb},
             {"style_ttl", styleTtl},
             {"latent_mask", latentMask},
             {"text_mask", textMask},
             {"current_step", MLFeatureValue::fromMultiArray(supertonic3Input(current, {1}))},
             {"total_step", totalStep}},
            "denoised_latent");
        // Brings the output to float32 in the input's shape before it is fed back. A model that
        // already answers in that form costs no copy here.
        latent = reshapedSupertonic3Latent(denoised, latentShape);
    }

    // 9. The latent cut back to its own length, 10. the vocoder.
    if (padded > frames) {
        // Undoes the padding row by row, so the vocoder does not turn the added frames into sound.
        latent = supertonic3Input(resizedSupertonic3Rows(AlignedModelArrays::readFloats(*latent),
                                                         batch * channels, padded, frames),
                                  {batch, channels, frames});
    }
    const auto wavArray = supertonic3Output(
        "vocoder", *store_->vocoder(), {{"latent", MLFeatureValue::fromMultiArray(latent)}}, "wav");
    Result result;
    result.samples = AlignedModelArrays::readFloats(*wavArray);

    // 11. The waveform cut to the first duration.
    result.duration = durations.empty() ? 0.0f : durations.front();
    // Taking the smaller count means the resize below can only shorten the waveform, never fill it
    // up with silence.
    const std::int64_t wanted =
        std::min(static_cast<std::int64_t>(result.samples.size()),
                 Supertonic3LatentSampler::sampleCount(result.duration, config.ae.sampleRate));
    // A count of zero, as when no durations were predicted, leaves the waveform whole.
    if (wanted >= 1) {
        result.samples.resize(static_cast<std::size_t>(wanted));
    }
    return result;
}

}  // namespace sonavex
