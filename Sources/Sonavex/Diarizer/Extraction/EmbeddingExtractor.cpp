/*
 * Computes one speaker embedding per mask for a single clip of audio. The clip is laid out once in
 * a waveform array, then each mask with enough activity is written into a shared mask array and
 * sent through the model with that same waveform. The length of the first mask fixes the size of
 * the mask array, so the masks are checked against it before anything is allocated. Both arrays
 * are reused from mask to mask, which makes clearing the mask row before each fill essential.
 */
#include "Sonavex/Diarizer/Extraction/EmbeddingExtractor.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "Platform/ML/MLFloatReader.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/Diarizer/Extraction/WaveformLooping.h"
#include "Sonavex/Shared/DiarizerError.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/Shared/NeuralEnginePrefetch.h"
#include "Sonavex/Shared/ZeroCopyDiarizerFeatureProvider.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// The first row of an aligned array, which holds its values from the start of the storage.
std::span<float> firstRow(const MLMultiArray& array) {
    return {array.data<float>(), static_cast<std::size_t>(array.shape().back())};
}

}  // namespace

EmbeddingExtractor::EmbeddingExtractor(std::shared_ptr<platform::ml::MLModel> embeddingModel)
    : model_(std::move(embeddingModel)) {
    logger_.info("EmbeddingExtractor ready with ANE memory optimizer");
}

std::vector<std::vector<float>> EmbeddingExtractor::getEmbeddings(
    std::span<const float> audio, const std::vector<std::vector<float>>& masks,
    float minActivityThreshold) {
    if (masks.empty()) {
        return {};
    }
    const std::size_t frames = masks.front().size();
    for (std::size_t index = 0; index < masks.size(); ++index) {
        if (masks[index].size() != frames) {
            throw DiarizerError::processingFailed(
                "Mask " + std::to_string(index) + " holds " + std::to_string(masks[index].size()) +
                " frames, not the " + std::to_string(frames) + " of the first mask");
        }
    }
    const auto waveform = memoryOptimizer_.createAlignedArray({batchRows, windowSamples},
                                                              MLMultiArrayDataType::float32);
    const auto mask = memoryOptimizer_.createAlignedArray(
        {batchRows, static_cast<std::int64_t>(frames)}, MLMultiArrayDataType::float32);

    // Rows of 160,000 values are whole tiles, so the waveform is densely packed.
    fillLoopedWaveform(audio,
                       {waveform->data<float>(), static_cast<std::size_t>(waveform->count())},
                       windowSamples);
    // Depends only on the lengths of the clip and the masks, so one value serves the whole loop.
    const std::int64_t validFrames = validMaskFrames(
        static_cast<std::int64_t>(frames), static_cast<std::int64_t>(audio.size()), windowSamples);

    std::vector<std::vector<float>> embeddings;
    embeddings.reserve(masks.size());
    for (const auto& weights : masks) {
        // The sum covers the whole mask, including frames past `validFrames` that the model will
        // not see. A mask exactly at the threshold is still run.
        const float mass = std::accumulate(weights.begin(), weights.end(), 0.0f);
        if (mass < minActivityThreshold) {
            // The zero vector holds the mask's place, so that result i still belongs to mask i.
            embeddings.emplace_back(embeddingSize, 0.0f);
            continue;
        }
        // Rows 1 and 2 of the mask stay zero from the allocation on.
        const auto row = firstRow(*mask);
        // The row still holds the previous mask. fillLoopedMask() writes nothing when no frame is
        // valid, so without this the old weights would be used again.
        std::fill(row.begin(), row.end(), 0.0f);
        fillLoopedMask(weights, validFrames, row);
        // The result is a vector of its own, so the next round may overwrite the mask array.
        embeddings.push_back(embedRowZero(waveform, mask));
    }
    return embeddings;
}

// Both arrays must be completely filled on entry, since they are handed to the model as they
// stand.
std::vector<float> EmbeddingExtractor::embedRowZero(const std::shared_ptr<MLMultiArray>& waveform,
                                                    const std::shared_ptr<MLMultiArray>& mask) {
    const ZeroCopyDiarizerFeatureProvider input(
        {{"waveform", MLFeatureValue::fromMultiArray(waveform)},
         {"mask", MLFeatureValue::fromMultiArray(mask)}});
    prefetchToNeuralEngine(*waveform);
    prefetchToNeuralEngine(*mask);
    const auto output = model_->prediction(input);

    const auto embedding = multiArrayOutput(*output, "embedding");
    if (!embedding) {
        throw DiarizerError::embeddingExtractionFailed();
    }
    const auto& shape = embedding->shape();
    // Checked before the read, which needs a row 0 with enough values for `values`. A wider row is
    // accepted and its further values are ignored.
    if (shape.size() != 2 || shape[0] < 1 || shape[1] < embeddingSize) {
        throw DiarizerError::processingFailed(
            "Embedding model output embedding has the unsupported shape " +
            platform::ml::formatShape(shape));
    }
    // Row 0 through the output's strides, whatever its layout.
    std::vector<float> values(embeddingSize);
    platform::ml::MLFloatReader(*embedding, "embedding").readRows({0, 0}, 0, 1, values);
    return values;
}

}  // namespace sonavex
