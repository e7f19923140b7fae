/*
 * Runs one chunk of token ids through two models in sequence and returns the audio samples. The
 * text model yields a duration and two feature sets per token; the durations become frame counts,
 * which stretch both feature sets to one common length and also fix the length of the noise. The
 * acoustic model takes these three inputs together. Inputs are wrapped without copying, while
 * outputs are checked and copied into dense vectors, so the later steps need not know the models'
 * memory layout.
 */
#include "Sonavex/TTS/Corvina/Pipeline/CorvinaSynthesizer.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <numeric>
#include <string>
#include <utility>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/TTS/Corvina/CorvinaConstants.h"
#include "Sonavex/TTS/Corvina/CorvinaError.h"
#include "Sonavex/TTS/Corvina/Pipeline/CorvinaFrameExpansion.h"
#include "Sonavex/TTS/Shared/SeededGaussianNoise.h"

namespace sonavex::CorvinaSynthesizer {

namespace {

using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureType;
using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

constexpr std::int64_t kCorvinaMinTokens = 3;
constexpr std::int64_t kCorvinaMaxTokens = CorvinaConstants::maxPhonemeLength + 2;

// An input array over the values themselves: the array owns them, so a chunk's largest
// buffers (expanded features, noise) are never copied on their way to the model.
template <typename Element>
std::shared_ptr<MLMultiArray> corvinaInputArray(std::vector<Element> values, MLShape shape,
                                                MLMultiArrayDataType dataType) {
    // The vector moves to the heap before its data pointer is taken, so the address stays valid
    // after this function returns. The callback below holds the reference that keeps it alive, and
    // drops it when called.
    auto storage = std::make_shared<std::vector<Element>>(std::move(values));
    // Worked out before the shape is moved from in the next statement.
    MLShape strides = platform::ml::rowMajorStrides(shape);
    return MLMultiArray::wrapping(storage->data(), std::move(shape), dataType, std::move(strides),
                                  [storage](void*) mutable { storage.reset(); });
}

std::shared_ptr<MLFeatureProvider> corvinaPredict(const MLModel& model,
                                                  platform::ml::MLFeatureDictionary features) {
    // Gives callers a single error type: whatever standard exception building the provider or
    // running the model raises is rethrown with its text kept.
    try {
        const platform::ml::MLDictionaryFeatureProvider provider(std::move(features));
        return model.prediction(provider);
    } catch (const std::exception& error) {
        throw CorvinaError::predictionFailed(error.what());
    }
}

// The C × T values of an output, channel-major. The output must be float32, end in a dimension
// of T and hold C·T elements; every run along its last dimension is read through the strides,
// so padded layouts read as dense ones.
std::vector<float> readChannelsByTime(const MLFeatureProvider& outputs, const std::string& name,
                                      std::int64_t channels, std::int64_t time) {
    const auto value = outputs.featureValue(name);
    if (!value || value->type() != MLFeatureType::multiArray || !value->multiArrayValue()) {
        throw CorvinaError::predictionFailed("missing output '" + name + "'");
    }
    // The reference is used while `value` is still in scope, which keeps the feature value alive
    // for the whole read.
    const MLMultiArray& array = *value->multiArrayValue();
    if (array.dataType() != MLMultiArrayDataType::float32) {
        throw CorvinaError::predictionFailed("output '" + name + "' is not float32");
    }
    const MLShape& shape = array.shape();
    // Only the last dimension and the total are compared, so for 224 channels and 56 tokens both
    // [1, 224, 56] and [224, 56] pass. The emptiness test comes first because the last dimension,
    // and later the last stride, are read from the back.
    if (shape.empty() || shape.back() != time || array.count() != channels * time) {
        throw CorvinaError::predictionFailed(
            "output '" + name + "' has shape " + platform::ml::formatShape(shape) + ", expected " +
            std::to_string(channels) + "\u00D7" + std::to_string(time));
    }
    std::vector<float> values(static_cast<std::size_t>(channels * time));
    const float* data = array.data<float>();
    const std::int64_t step = array.strides().back();
    // Padding shows up as a gap between the two offsets: for shape [1, 2, 3] with strides [8, 4,
    // 1], the second row is read from element 4 and written at element 3.
    platform::ml::forEachRow(shape, array.strides(), platform::ml::rowMajorStrides(shape),
                             [&](std::int64_t storageOffset, std::int64_t denseOffset) {
                                 const float* run = data + storageOffset;
                                 float* destination = values.data() + denseOffset;
                                 // Adjacent elements are copied as a block; any other stride, as
                                 // when the time axis is not the innermost in memory, is gathered
                                 // one value at a time.
                                 if (step == 1) {
                                     std::copy_n(run, time, destination);
                                     return;
                                 }
                                 for (std::int64_t t = 0; t < time; ++t) {
                                     destination[t] = run[t * step];
                                 }
                             });
    return values;
}

}  // namespace

std::vector<float> synthesize(std::span<const std::int32_t> inputIds, float speed,
                              std::uint64_t noiseSeed, const MLModel& text,
                              const MLModel& acoustic) {
    const auto tokens = static_cast<std::int64_t>(inputIds.size());
    // Both argument checks come before the first prediction, so bad input costs no model run.
    if (tokens < kCorvinaMinTokens || tokens > kCorvinaMaxTokens) {
        throw CorvinaError::inputProcessingFailed(
            "token count " + std::to_string(tokens) + " out of range (" +
            std::to_string(kCorvinaMinTokens) + "..." + std::to_string(kCorvinaMaxTokens) + ")");
    }
    // Written as a negated comparison so that NaN is rejected too; `speed <= 0` would let it
    // through.
    if (!(speed > 0.0f)) {
        throw CorvinaError::inputProcessingFailed("speed must be > 0, got " +
                                                  platform::text::shortestDecimal(speed));
    }

    const auto textOutputs = corvinaPredict(
        text, {{"input_ids", MLFeatureValue::fromMultiArray(corvinaInputArray(
                                 std::vector<std::int32_t>(inputIds.begin(), inputIds.end()),
                                 {1, tokens}, MLMultiArrayDataType::int32))}});
    // All three outputs are read before any counting, so a faulty feature output is reported ahead
    // of a bad duration.
    const auto durations = readChannelsByTime(*textOutputs, "duration", 1, tokens);
    const auto prosody =
        readChannelsByTime(*textOutputs, "d", CorvinaConstants::prosodyChannels, tokens);
    const auto textFeatures =
        readChannelsByTime(*textOutputs, "asr_tok", CorvinaConstants::textChannels, tokens);

    const auto counts = CorvinaFrameExpansion::frameCounts(durations, speed);
    // This sum cannot overflow, since frameCounts has already added up the same counts with an
    // overflow check.
    const std::int64_t frames = std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
    // Has to stay ahead of the expansion and the noise, whose buffers grow with the frame count: a
    // single huge duration would otherwise ask for an enormous allocation or overflow the size
    // products.
    if (frames > CorvinaConstants::maxFrames) {
        throw CorvinaError::durationOverflow(frames, CorvinaConstants::maxFrames);
    }
    const std::int64_t samples = frames * CorvinaConstants::samplesPerFrame;

    // Both feature sets are expanded with the same counts, so their last dimensions agree, and the
    // noise has samplesPerFrame values for each of those frames. With counts {2, 1, 3}, both have
    // 6 frames and the noise 6 × samplesPerFrame values.
    const auto acousticOutputs = corvinaPredict(
        acoustic,
        {{"en",
          MLFeatureValue::fromMultiArray(corvinaInputArray(
              CorvinaFrameExpansion::expand(prosody, CorvinaConstants::prosodyChannels, counts),
              {1, CorvinaConstants::prosodyChannels, frames}, MLMultiArrayDataType::float32))},
         {"asr",
          MLFeatureValue::fromMultiArray(corvinaInputArray(
              CorvinaFrameExpansion::expand(textFeatures, CorvinaConstants::textChannels, counts),
              {1, CorvinaConstants::textChannels, frames}, MLMultiArrayDataType::float32))},
         {"noise", MLFeatureValue::fromMultiArray(corvinaInputArray(
                       SeededGaussianNoise::values(noiseSeed, static_cast<std::size_t>(samples)),
                       {1, 1, samples}, MLMultiArrayDataType::float32))}});
    // An output of any other length is an error rather than being cut or padded, so the caller can
    // derive the sample count from the frames.
    return readChannelsByTime(*acousticOutputs, "audio", 1, samples);
}

}  // namespace sonavex::CorvinaSynthesizer
