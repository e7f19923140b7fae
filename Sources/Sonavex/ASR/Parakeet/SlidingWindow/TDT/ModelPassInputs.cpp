/*
 * Builds the feature providers for one model pass. Samples can first be padded to whole encoder
 * frames, then wrapped with their length as preprocessor input. For a split front end, the
 * encoder's input is assembled from the preprocessor's output, with that first input as fallback,
 * and its mel length can then be overridden. Providers passed in are never modified: a change of
 * features yields a new provider.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ModelPassInputs.h"

#include <algorithm>
#include <set>

#include "Platform/ML/MLFeatureValue.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/MLArrayCache.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex::ModelPassInputs {

namespace {

using platform::ml::MLFeatureProvider;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::int64_t samplesPerFrame = ASRConstants::samplesPerEncoderFrame;
constexpr std::int64_t windowSamples = ASRConstants::maxModelSamples;

// The set is ordered, so the names in an error message come out sorted whatever order the provider
// holds them in.
std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

}  // namespace

std::shared_ptr<MLFeatureProvider> preparePreprocessorInput(
    std::span<const float> samples, std::optional<std::int64_t> actualLength) {
    const auto count = static_cast<std::int64_t>(samples.size());
    auto audio = sharedMLArrayCache().getArray({1, count}, MLMultiArrayDataType::float32);
    float* row = audio->data<float>();
    // Elements are placed by the array's own stride, because neighbouring samples need not be
    // adjacent in its storage. With one row, the last stride is enough.
    const std::int64_t stride = audio->strides().back();
    for (std::int64_t i = 0; i < count; ++i) {
        row[i * stride] = samples[static_cast<std::size_t>(i)];
    }
    auto length = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    // The given length is not checked against the sample count; for a padded window it is the
    // smaller of the two.
    length->setValue(0, static_cast<double>(actualLength.value_or(count)));
    return createFeatureProvider({{"audio_signal", std::move(audio)}, {"audio_length", length}});
}

std::shared_ptr<MLFeatureProvider> createFeatureProvider(const FeatureList& features) {
    platform::ml::MLFeatureDictionary dictionary;
    for (const auto& [name, array] : features) {
        dictionary.insert_or_assign(name, platform::ml::MLFeatureValue::fromMultiArray(array));
    }
    return std::make_shared<platform::ml::MLDictionaryFeatureProvider>(std::move(dictionary));
}

std::shared_ptr<MLFeatureProvider> prepareEncoderInput(
    const platform::ml::MLModel& encoder,
    const std::shared_ptr<MLFeatureProvider>& preprocessorOutput,
    const MLFeatureProvider& originalInput) {
    const auto& declared = encoder.description().inputDescriptionsByName;
    const bool outputSuffices =
        std::all_of(declared.begin(), declared.end(), [&](const auto& input) {
            return preprocessorOutput->featureValue(input.first).has_value();
        });
    // Returning the same object also keeps features the encoder does not declare, whereas the
    // provider assembled below holds declared inputs only.
    if (outputSuffices) {
        return preprocessorOutput;
    }
    platform::ml::MLFeatureDictionary inputs;
    for (const auto& [name, description] : declared) {
        // The preprocessor's output wins when both providers have the name.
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

std::shared_ptr<MLFeatureProvider> declaringFullMelLength(
    std::shared_ptr<MLFeatureProvider> encoderInput) {
    const auto mel = multiArrayOutput(*encoderInput, "mel");
    const auto melLength = multiArrayOutput(*encoderInput, "mel_length");
    // The checks guard the reads below: the frame count is the third mel dimension, and element 0
    // of the length array must exist.
    if (!mel || !melLength || mel->shape().size() != 3 || melLength->count() < 1) {
        return encoderInput;
    }
    // A fresh array of the same shape and type leaves the caller's length array with its measured
    // value; writing in place would change it for every holder.
    auto everyFrame = MLMultiArray::make(melLength->shape(), melLength->dataType());
    everyFrame->setValue(0, static_cast<double>(mel->shape()[2]));
    platform::ml::MLFeatureDictionary features;
    for (const auto& name : encoderInput->featureNames()) {
        features.emplace(name, *encoderInput->featureValue(name));
    }
    // The loop has already copied the old length under this name, and a plain insert would keep
    // it.
    features.insert_or_assign("mel_length",
                              platform::ml::MLFeatureValue::fromMultiArray(everyFrame));
    return std::make_shared<platform::ml::MLDictionaryFeatureProvider>(std::move(features));
}

FrameAlignedAudio frameAlignedAudio(std::vector<float> samples, bool allowAlignment) {
    const auto count = static_cast<std::int64_t>(samples.size());
    // Rounds up to a whole frame. With 1,280 samples per frame, 20,000 samples become 16 frames,
    // or 20,480. A count of 239,500 would become 240,640, which exceeds the 240,000-sample window,
    // so it stays unpadded and its returned length is not a frame multiple.
    const std::int64_t alignedCount =
        (count + samplesPerFrame - 1) / samplesPerFrame * samplesPerFrame;
    if (allowAlignment && count % samplesPerFrame != 0 && alignedCount <= windowSamples) {
        samples.resize(static_cast<std::size_t>(alignedCount), 0.0f);
    }
    // Taken before the return, since the braces are evaluated left to right and the move would
    // empty the vector first.
    const auto length = static_cast<std::int64_t>(samples.size());
    return {std::move(samples), length};
}

}  // namespace sonavex::ModelPassInputs
