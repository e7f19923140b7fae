#pragma once

// The offline diarizer's four models at no cost, for the benchmark programs: each hands back
// arrays it keeps (or, for the PLDA projection, copies what it was given), so that what is
// measured is the pipeline around them. The segmentation model scores every frame for one
// local speaker in turn, so each window gives three embeddings. With `voices`, each local
// speaker holds a third of the window instead, and embeddings cycle through that many
// speakers with a little noise each, so that clustering and reconstruction have work to do;
// without, every embedding is the same. runOfflineFrontEnd runs segmentation feeding the
// extractor on their own, as the pipeline's preparation runs them.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Platform/Concurrency/AsyncStream.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerModels.h"
#include "Sonavex/Diarizer/Offline/Extraction/OfflineEmbeddingExtractor.h"
#include "Sonavex/Diarizer/Offline/Segmentation/OfflineSegmentationProcessor.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace bench {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

inline constexpr std::int64_t offlineFrames = 589;
inline constexpr std::int64_t offlineWindow = 160000;
inline constexpr std::int64_t offlineStep = 32000;
// With voices, the frames of a local speaker's turn: a third of a window.
inline constexpr std::int64_t turnFrames = (offlineFrames + 2) / 3;

inline MLFeatureDescription floats(const char* name, MLShape shape) {
    return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::float32, std::move(shape));
}

inline MLFeatureDescription batchedFloats(const char* name, MLShape shape) {
    auto description = floats(name, shape);
    auto& constraint = description.multiArrayConstraint->shapeConstraint;
    constraint.type = platform::ml::MLShapeConstraintType::range;
    constraint.sizeRangeForDimension.push_back({1, 32});
    for (std::size_t d = 1; d < shape.size(); ++d) {
        constraint.sizeRangeForDimension.push_back({shape[d], shape[d]});
    }
    return description;
}

// A few pseudo-random values in [-0.5, 0.5), the same for the same seed.
inline std::vector<float> noise(std::int64_t count, std::uint32_t seed = 12345) {
    std::vector<float> values(static_cast<std::size_t>(count));
    for (auto& value : values) {
        seed = seed * 1664525u + 1013904223u;
        value = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return values;
}

struct FreeOfflineModels {
    explicit FreeOfflineModels(int voices = 0) {
        // One kept score array per batch size the run sends, made on first use.
        auto scores = std::make_shared<std::map<std::int64_t, std::shared_ptr<MLMultiArray>>>();
        const auto scoresFor = [scores, voices](std::int64_t batch) {
            auto& array = (*scores)[batch];
            if (!array) {
                array =
                    MLMultiArray::make({batch, offlineFrames, 7}, MLMultiArrayDataType::float32);
                for (std::int64_t row = 0; row < batch * offlineFrames; ++row) {
                    const auto speaker =
                        voices > 0 ? (row % offlineFrames) / turnFrames % 3 : row % 3;
                    array->data<float>()[row * 7 + 1 + speaker] = 1.0f;
                }
            }
            return array;
        };
        auto features = MLMultiArray::make({1, 1, 80, 590}, MLMultiArrayDataType::float32);
        auto embeddings = std::make_shared<std::vector<std::shared_ptr<MLMultiArray>>>();
        constexpr int variants = 64;
        for (int i = 0; i < (voices > 0 ? variants : 1); ++i) {
            auto embedding = MLMultiArray::make({1, 256}, MLMultiArrayDataType::float32);
            if (voices > 0) {
                const auto jitter = noise(256, static_cast<std::uint32_t>(i + 1));
                for (int d = 0; d < 256; ++d) {
                    embedding->data<float>()[d] = 0.05f * jitter[static_cast<std::size_t>(d)];
                }
                embedding->data<float>()[i % voices] += 1.0f;
            } else {
                embedding->data<float>()[1] = 1.0f;
            }
            embeddings->push_back(embedding);
        }
        auto calls = std::make_shared<std::atomic<std::uint64_t>>(0);
        auto rho = MLMultiArray::make({32, 128}, MLMultiArrayDataType::float32);
        const auto& path = folder.path();
        models.segmentationModel = testsupport::parakeet::loadProgrammaticModel(
            path, "free-offline-segmentation",
            {MLModelDescription::withFeatures({batchedFloats("audio", {1, 1, offlineWindow})},
                                              {floats("segments", {})}),
             [scoresFor](const MLFeatureProvider& input, platform::ml::MLState*) {
                 const auto batch = input.featureValue("audio")->multiArrayValue()->shape()[0];
                 return MLFeatureDictionary{
                     {"segments", MLFeatureValue::fromMultiArray(scoresFor(batch))}};
             }});
        models.fbankModel = testsupport::parakeet::loadProgrammaticModel(
            path, "free-offline-fbank",
            {MLModelDescription::withFeatures({floats("audio", {1, 1, offlineWindow})},
                                              {floats("fbank_features", {})}),
             [features](const MLFeatureProvider&, platform::ml::MLState*) {
                 return MLFeatureDictionary{
                     {"fbank_features", MLFeatureValue::fromMultiArray(features)}};
             }});
        // The extractor calls the embedding model from one thread at a time.
        models.embeddingModel = testsupport::parakeet::loadProgrammaticModel(
            path, "free-offline-embedding",
            {MLModelDescription::withFeatures(
                 {floats("fbank_features", {1, 1, 80, 590}), floats("weights", {1, offlineFrames})},
                 {floats("embedding", {})}),
             [embeddings, calls](const MLFeatureProvider&, platform::ml::MLState*) {
                 const auto& embedding = (*embeddings)[(*calls)++ % embeddings->size()];
                 return MLFeatureDictionary{
                     {"embedding", MLFeatureValue::fromMultiArray(embedding)}};
             }});
        models.pldaRhoModel = testsupport::parakeet::loadProgrammaticModel(
            path, "free-offline-plda",
            {MLModelDescription::withFeatures({batchedFloats("embeddings", {1, 256})},
                                              {floats("rho", {})}),
             [rho, voices](const MLFeatureProvider& input, platform::ml::MLState*) {
                 if (voices > 0) {
                     const auto& given = *input.featureValue("embeddings")->multiArrayValue();
                     const auto rows = given.shape()[0];
                     for (std::int64_t row = 0; row < rows; ++row) {
                         std::copy_n(given.data<float>() + row * 256, 128,
                                     rho->data<float>() + row * 128);
                     }
                 }
                 return MLFeatureDictionary{{"rho", MLFeatureValue::fromMultiArray(rho)}};
             }});
        models.pldaPsi.assign(128, 1.0);
    }

    testsupport::TemporaryDirectory folder;
    sonavex::OfflineDiarizerModels models;
};

// Segmentation feeding the extractor, as the pipeline runs them; the embeddings made.
inline std::size_t runOfflineFrontEnd(const sonavex::OfflineDiarizerModels& models,
                                      const sonavex::AudioSampleSource& source) {
    const sonavex::OfflineDiarizerConfig config;
    const sonavex::OfflineEmbeddingExtractor extractor(
        models.fbankModel, models.embeddingModel,
        sonavex::PLDATransform(models.pldaRhoModel, models.pldaPsi), config);
    auto [stream, continuation] =
        platform::concurrency::AsyncStream<sonavex::SegmentationChunk>::makeStream();
    platform::concurrency::Task<std::size_t> extraction([&extractor, &source, stream = stream] {
        return extractor.extractEmbeddings(source, stream).size();
    });
    sonavex::OfflineSegmentationProcessor().process(
        source, *models.segmentationModel, config, [&](const sonavex::SegmentationChunk& chunk) {
            continuation.yield(chunk);
            return sonavex::SegmentationChunkContinuation::proceed;
        });
    continuation.finish();
    return extraction.value();
}

}  // namespace bench
