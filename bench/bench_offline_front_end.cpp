// The offline diarizer's front end over an hour of audio (1,800 windows of 10 s every 2 s)
// around models that cost nothing: segmentation feeding the embedding extractor through a
// stream, as both run in the pipeline. Reported: the time as a share of the hour (aim under
// 0.05%, 1.8 s) and its ratio to a floor from the same run, reading the audio once and copying
// every window into a model input once (aim within 10 times); the allocations per window, which
// must not grow with the length of the recording (a tenth of the hour beside the whole of it);
// and the peak memory the run adds above the audio (aim under 150 MB).
//
// The segmentation model scores every frame for one local speaker in turn, so each window
// gives three embeddings; the other models hand back arrays they keep.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CountedAllocations.h"
#include "PeakMemory.h"
#include "Platform/Concurrency/AsyncStream.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Sonavex/Diarizer/Offline/Extraction/OfflineEmbeddingExtractor.h"
#include "Sonavex/Diarizer/Offline/Segmentation/OfflineSegmentationProcessor.h"
#include "Sonavex/Shared/ANEMemoryOptimizer.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t frames = 589;
constexpr std::int64_t window = 160000;
constexpr std::int64_t step = 32000;
constexpr double hourSeconds = 3600;

MLFeatureDescription floats(const char* name, MLShape shape) {
    return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::float32, std::move(shape));
}

MLFeatureDescription batchedFloats(const char* name, MLShape shape) {
    auto description = floats(name, shape);
    auto& constraint = description.multiArrayConstraint->shapeConstraint;
    constraint.type = platform::ml::MLShapeConstraintType::range;
    constraint.sizeRangeForDimension.push_back({1, 32});
    for (std::size_t d = 1; d < shape.size(); ++d) {
        constraint.sizeRangeForDimension.push_back({shape[d], shape[d]});
    }
    return description;
}

struct FreeModels {
    FreeModels() {
        // One kept score array per batch size the run sends, made on first use.
        auto scores = std::make_shared<std::map<std::int64_t, std::shared_ptr<MLMultiArray>>>();
        const auto scoresFor = [scores](std::int64_t batch) {
            auto& array = (*scores)[batch];
            if (!array) {
                array = MLMultiArray::make({batch, frames, 7}, MLMultiArrayDataType::float32);
                for (std::int64_t row = 0; row < batch * frames; ++row) {
                    array->data<float>()[row * 7 + 1 + row % 3] = 1.0f;
                }
            }
            return array;
        };
        auto features = MLMultiArray::make({1, 1, 80, 590}, MLMultiArrayDataType::float32);
        auto embedding = MLMultiArray::make({1, 256}, MLMultiArrayDataType::float32);
        embedding->data<float>()[1] = 1.0f;
        auto rho = MLMultiArray::make({32, 128}, MLMultiArrayDataType::float32);
        const auto& path = folder.path();
        segmentation = testsupport::parakeet::loadProgrammaticModel(
            path, "free-offline-segmentation",
            {MLModelDescription::withFeatures({batchedFloats("audio", {1, 1, window})},
                                              {floats("segments", {})}),
             [scoresFor](const MLFeatureProvider& input, platform::ml::MLState*) {
                 const auto batch = input.featureValue("audio")->multiArrayValue()->shape()[0];
                 return MLFeatureDictionary{
                     {"segments", MLFeatureValue::fromMultiArray(scoresFor(batch))}};
             }});
        fbank = testsupport::parakeet::loadProgrammaticModel(
            path, "free-offline-fbank",
            {MLModelDescription::withFeatures({floats("audio", {1, 1, window})},
                                              {floats("fbank_features", {})}),
             [features](const MLFeatureProvider&, platform::ml::MLState*) {
                 return MLFeatureDictionary{
                     {"fbank_features", MLFeatureValue::fromMultiArray(features)}};
             }});
        embeddingModel = testsupport::parakeet::loadProgrammaticModel(
            path, "free-offline-embedding",
            {MLModelDescription::withFeatures(
                 {floats("fbank_features", {1, 1, 80, 590}), floats("weights", {1, frames})},
                 {floats("embedding", {})}),
             [embedding](const MLFeatureProvider&, platform::ml::MLState*) {
                 return MLFeatureDictionary{
                     {"embedding", MLFeatureValue::fromMultiArray(embedding)}};
             }});
        plda = testsupport::parakeet::loadProgrammaticModel(
            path, "free-offline-plda",
            {MLModelDescription::withFeatures({batchedFloats("embeddings", {1, 256})},
                                              {floats("rho", {})}),
             [rho](const MLFeatureProvider&, platform::ml::MLState*) {
                 return MLFeatureDictionary{{"rho", MLFeatureValue::fromMultiArray(rho)}};
             }});
    }

    testsupport::TemporaryDirectory folder;
    std::shared_ptr<platform::ml::MLModel> segmentation;
    std::shared_ptr<platform::ml::MLModel> fbank;
    std::shared_ptr<platform::ml::MLModel> embeddingModel;
    std::shared_ptr<platform::ml::MLModel> plda;
};

std::vector<float> noise(std::int64_t samples) {
    std::vector<float> audio(static_cast<std::size_t>(samples));
    std::uint32_t state = 12345;
    for (auto& sample : audio) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    }
    return audio;
}

// Segmentation feeding the extractor, as the pipeline runs them; the embeddings made.
std::size_t runFrontEnd(const FreeModels& models, const sonavex::AudioSampleSource& source) {
    const sonavex::OfflineDiarizerConfig config;
    const sonavex::OfflineEmbeddingExtractor extractor(
        models.fbank, models.embeddingModel,
        sonavex::PLDATransform(models.plda, std::vector<double>(128, 1.0)), config);
    auto [stream, continuation] =
        platform::concurrency::AsyncStream<sonavex::SegmentationChunk>::makeStream();
    platform::concurrency::Task<std::size_t> extraction([&extractor, &source, stream = stream] {
        return extractor.extractEmbeddings(source, stream).size();
    });
    sonavex::OfflineSegmentationProcessor().process(
        source, *models.segmentation, config, [&](const sonavex::SegmentationChunk& chunk) {
            continuation.yield(chunk);
            return sonavex::SegmentationChunkContinuation::proceed;
        });
    continuation.finish();
    return extraction.value();
}

// Reads every window of the recording once and copies it into a model input once.
double floorSeconds(const sonavex::AudioSampleSource& source) {
    const sonavex::ANEMemoryOptimizer memory;
    std::vector<float> buffer(window);
    const auto input = memory.createAlignedArray({1, 1, window}, MLMultiArrayDataType::float32);
    const auto start = Clock::now();
    for (std::int64_t first = 0; first < source.sampleCount(); first += step) {
        source.copySamples(buffer.data(), first, std::min(window, source.sampleCount() - first));
        memory.optimizedCopy(buffer, *input, 0, false);
        benchmark::DoNotOptimize(input->data<float>()[window - 1]);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_OfflineFrontEnd(benchmark::State& state) {
    const auto seconds = static_cast<double>(state.range(0));
    const FreeModels models;
    const sonavex::ArrayAudioSampleSource source(noise(static_cast<std::int64_t>(seconds * 16000)));
    const auto windows = static_cast<double>((source.sampleCount() + step - 1) / step);
    const double memoryBefore = bench::peakResidentMegabytes();

    double frontEnd = 0;
    double floor = 0;
    long allocations = 0;
    std::size_t embeddings = 0;
    for (auto _ : state) {
        const long before = bench::allocationCount.load();
        const auto start = Clock::now();
        embeddings = runFrontEnd(models, source);
        frontEnd += std::chrono::duration<double>(Clock::now() - start).count();
        allocations += bench::allocationCount.load() - before;
        floor += floorSeconds(source);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["share_of_audio_pct"] = frontEnd / runs / seconds * 100;
    state.counters["share_of_hour_pct"] = frontEnd / runs / hourSeconds * 100;
    state.counters["ratio_to_floor"] = frontEnd / floor;
    state.counters["allocations_per_window"] = static_cast<double>(allocations) / runs / windows;
    state.counters["peak_above_audio_MB"] = bench::peakResidentMegabytes() - memoryBefore;
    state.counters["embeddings"] = static_cast<double>(embeddings);
}
BENCHMARK(BM_OfflineFrontEnd)->Arg(3600)->Arg(360)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
