// One diarizer window around models that cost nothing: segmenting 160,000 samples and
// embedding three masks, as a share of the 10 s the window covers (aim under 0.01%, 1 ms), with
// the allocations each window needs. Those are the few aligned inputs (the audio, the waveform
// and the mask), the model layer's per-prediction records and the results, and they must not
// grow with the frame count F: the program runs at F = 589 and at twice that.
//
// The models answer at once with arrays they keep, so what is measured is the input
// preparation, the decoding and the reading of the embeddings.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Sonavex/Diarizer/Extraction/EmbeddingExtractor.h"
#include "Sonavex/Diarizer/Segmentation/SegmentationProcessor.h"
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
using Clock = std::chrono::steady_clock;

constexpr double windowSeconds = 10.0;

struct FreeModels {
    explicit FreeModels(std::int64_t frames) {
        auto scores = MLMultiArray::make({1, frames, 7}, MLMultiArrayDataType::float32);
        // Every frame one speaker, so that each mask passes the threshold.
        for (std::int64_t f = 0; f < frames; ++f) {
            scores->data<float>()[f * 7 + 1 + f % 3] = 1.0f;
        }
        auto embedding = MLMultiArray::make({3, 256}, MLMultiArrayDataType::float32);
        const auto floats = [](const char* name, platform::ml::MLShape shape) {
            return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::float32,
                                                    std::move(shape));
        };
        const std::string suffix = std::to_string(frames);
        segmentation = testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "free-segmentation-" + suffix,
            {MLModelDescription::withFeatures({floats("audio", {1, 1, 160000})},
                                              {floats("segments", {})}),
             [scores](const MLFeatureProvider&, platform::ml::MLState*) {
                 return MLFeatureDictionary{{"segments", MLFeatureValue::fromMultiArray(scores)}};
             }});
        extractor = std::make_unique<sonavex::EmbeddingExtractor>(
            testsupport::parakeet::loadProgrammaticModel(
                folder.path(), "free-embedding-" + suffix,
                {MLModelDescription::withFeatures(
                     {floats("waveform", {3, 160000}), floats("mask", {3, frames})},
                     {floats("embedding", {})}),
                 [embedding](const MLFeatureProvider&, platform::ml::MLState*) {
                     return MLFeatureDictionary{
                         {"embedding", MLFeatureValue::fromMultiArray(embedding)}};
                 }}));
    }

    testsupport::TemporaryDirectory folder;
    std::shared_ptr<platform::ml::MLModel> segmentation;
    std::unique_ptr<sonavex::EmbeddingExtractor> extractor;
};

void BM_OneWindow(benchmark::State& state) {
    const std::int64_t frames = state.range(0);
    FreeModels free(frames);
    const sonavex::SegmentationProcessor processor;
    const std::vector<float> audio(160000, 0.01f);
    std::vector<std::vector<float>> masks(3, std::vector<float>(static_cast<std::size_t>(frames)));
    const auto window = [&] {
        const auto segments = processor.getSegments(audio, *free.segmentation, 160000);
        for (std::int64_t f = 0; f < frames; ++f) {
            for (std::size_t k = 0; k < 3; ++k) {
                masks[k][static_cast<std::size_t>(f)] =
                    segments.segmentation.activity(f, static_cast<std::int64_t>(k));
            }
        }
        return free.extractor->getEmbeddings(audio, masks, 10.0f).size();
    };
    window();

    long allocations = 0;
    double seconds = 0;
    std::int64_t windows = 0;
    for (auto _ : state) {
        const long before = bench::allocationCount.load();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(window());
        seconds += bench::secondsSince(start);
        allocations += bench::allocationCount.load() - before;
        ++windows;
    }
    state.counters["share_of_window_pct"] =
        seconds / static_cast<double>(windows) / windowSeconds * 100;
    state.counters["allocations_per_window"] =
        static_cast<double>(allocations) / static_cast<double>(windows);
}
BENCHMARK(BM_OneWindow)->Arg(589)->Arg(1178)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
