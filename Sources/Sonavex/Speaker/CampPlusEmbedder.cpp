/*
 * Runs audio through two models in a row, the preprocessor and then the embedding network, and
 * scales the result to unit length so that a plain dot product can compare two voices. Both public
 * embed overloads end in embedIsolated, the file one after resampling, and that method runs inside
 * the executor, so calls on one embedder do not overlap. The models are the only member it reads,
 * and each call builds its own arrays.
 */
#include "Sonavex/Speaker/CampPlusEmbedder.h"

#include <algorithm>
#include <cmath>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// The 16-bit sample scale the preprocessor expects its input in.
constexpr float waveformScale = 32768.0f;

// Every element in logical order, float32 storage copied as it is, anything else by value.
std::vector<float> valuesOf(const MLMultiArray& array) {
    std::vector<float> values(static_cast<std::size_t>(array.count()));
    // The raw copy needs both conditions: in a float32 array with gaps between its elements,
    // reading count() values in a row from the start would pick up wrong ones. Such arrays, and
    // other element types, go through value() one logical index at a time.
    if (array.dataType() == MLMultiArrayDataType::float32 && array.isContiguous()) {
        std::copy_n(array.data<float>(), values.size(), values.begin());
        return values;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<float>(array.value(static_cast<std::int64_t>(i)));
    }
    return values;
}

}  // namespace

CampPlusEmbedder::CampPlusEmbedder(CampPlusModels models) : models_(std::move(models)) {}

std::unique_ptr<CampPlusEmbedder> CampPlusEmbedder::load(
    const DownloadProgressHandler& progressHandler) {
    return std::make_unique<CampPlusEmbedder>(CampPlusModels::downloadAndLoad(progressHandler));
}

std::vector<float> CampPlusEmbedder::embed(const std::filesystem::path& audioURL) {
    // The conversion happens before the executor is entered, so a long file does not hold up other
    // embeddings.
    const auto samples = AudioConverter().resampleAudioFile(audioURL);
    return embed(samples);
}

std::vector<float> CampPlusEmbedder::embed(std::span<const float> audio) {
    // Capturing the span by reference holds because isolated gives back the finished vector before
    // this call returns.
    return executor_.isolated([&] { return embedIsolated(audio); });
}

std::vector<float> CampPlusEmbedder::embedIsolated(std::span<const float> audio) const {
    if (audio.empty()) {
        throw ASRError::processingFailed("CAM++ cannot embed empty audio");
    }
    auto waveform = MLMultiArray::make({1, static_cast<std::int64_t>(audio.size())},
                                       MLMultiArrayDataType::float32);
    // A sample of 0.5 becomes 16384 and -1 becomes -32768. The scaled copy goes into a new array,
    // so the caller's samples stay as they were.
    std::transform(audio.begin(), audio.end(), waveform->data<float>(),
                   [](float sample) { return sample * waveformScale; });
    const auto prepared =
        models_.preprocessor->prediction(platform::ml::MLDictionaryFeatureProvider(
            {{"waveform", MLFeatureValue::fromMultiArray(waveform)}}));
    const auto features = multiArrayOutput(*prepared, "features");
    if (!features) {
        throw ASRError::processingFailed("CAM++ preprocessor produced no `features`");
    }
    const auto output = models_.model->prediction(platform::ml::MLDictionaryFeatureProvider(
        {{"feats", MLFeatureValue::fromMultiArray(features)}}));
    const auto embedding = multiArrayOutput(*output, "embedding");
    if (!embedding) {
        throw ASRError::processingFailed("CAM++ produced no `embedding`");
    }
    auto values = valuesOf(*embedding);
    // Summed in double to limit rounding. Values 3 and 4 give 25, a norm of 5 and the result 0.6
    // and 0.8. An embedding of zeros gets the floor 1e-9 as its norm and stays zeros, where
    // dividing by 0 would give NaN.
    double squares = 0;
    for (const float value : values) {
        squares += static_cast<double>(value) * value;
    }
    const float norm = std::max(static_cast<float>(std::sqrt(squares)), 1e-9f);
    for (float& value : values) {
        value /= norm;
    }
    return values;
}

float CampPlusEmbedder::cosine(std::span<const float> a, std::span<const float> b) {
    // Extra elements of the longer span are ignored. For 0.6, 0.8 against 0.8, 0.6 the sum is 0.48
    // + 0.48 = 0.96.
    const std::size_t length = std::min(a.size(), b.size());
    float sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        sum += a[i] * b[i];
    }
    return sum;
}

}  // namespace sonavex
