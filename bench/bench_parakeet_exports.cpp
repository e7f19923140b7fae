// The batch recognizer on the Parakeet ONNX exports, at the real models' inner sizes (random
// weights: what they say does not matter, what they cost does).
//
// BM_RecognizerAroundTheRuntime transcribes 60 s of audio and splits the time in two: the
// runtime's predictions (encoder and fused decoder-joint, timed around each call) and
// everything else the recognizer does (the feature front end, handing tensors over, the
// decoding loop, windows and merging), with one window at a time. `own_share` is the second
// over the first; the aim is 0.05 or less. What the benchmark's timing wrapper costs per call
// is measured on its own and counted to neither. `allocations_between_steps` is the median
// count of allocations between two decoding steps (decoder-joint calls) outside the runtime:
// the aim is none beyond `wrapper_allocations_per_call`, the wrapper's own. `own_allocations`
// counts all of the recognizer's in a transcription: its windows, front end, merging, text.
//
// BM_FrontEndAgainstBareFFTs times the exports' feature front end over 60 s against the bare
// real transforms of the same frames, as the log-mel benchmark does for the engine's own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "BareTransforms.h"
#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/ASR/Parakeet/OnnxExports/NormalizedMelFrontEnd.h"
#include "Sonavex/ASR/Parakeet/OnnxExports/ParakeetExportModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/Download/RevisionMarker.h"
#include "SpeechLikeAudio.h"
#include "TestSupport/MultiArrayValues.h"
#include "TestSupport/OnnxTestGraphs.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using platform::ml::MLFeatureDictionary;
using platform::ml::MLModel;

constexpr std::size_t seconds = 60;

// What the runtime's calls took, and what they allocated, since the last reset.
struct RuntimeShare {
    double seconds = 0;
    long allocations = 0;
    long calls = 0;

    RuntimeShare& operator+=(const RuntimeShare& other) {
        seconds += other.seconds;
        allocations += other.allocations;
        calls += other.calls;
        return *this;
    }
};

// A model that passes every prediction to the runtime's model and adds the runtime's time and
// allocations to a share. It keeps the first input it sees, to measure what the wrapping
// itself costs.
class TimedModel {
  public:
    TimedModel(const testsupport::TemporaryDirectory& folder, const std::string& name,
               std::shared_ptr<MLModel> inner)
        : inner_(std::move(inner)) {
        platform::ml::ProgrammaticModel model{
            inner_->description(), [this](const platform::ml::MLFeatureProvider& input,
                                          platform::ml::MLState*) { return predict(input); }};
        wrapper_ =
            testsupport::parakeet::loadProgrammaticModel(folder.path(), name, std::move(model));
    }

    std::shared_ptr<MLModel> model() const { return wrapper_; }
    RuntimeShare share;

    // The median count of allocations between the runtime's return from one call and its
    // start of the next: the wrapping's and whatever its caller does between two steps.
    long medianAllocationsBetweenCalls() const {
        auto sorted = gaps_;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }

    // The wrapping's own time and allocations per call, outside the runtime's.
    RuntimeShare wrappingCost(int calls) {
        const platform::ml::MLDictionaryFeatureProvider input(sample_);
        const RuntimeShare before = share;
        const long allocationsBefore = bench::allocationCount.load();
        const auto start = std::chrono::steady_clock::now();
        for (int call = 0; call < calls; ++call) {
            benchmark::DoNotOptimize(wrapper_->prediction(input));
        }
        RuntimeShare cost;
        cost.seconds = (bench::secondsSince(start) - (share.seconds - before.seconds)) / calls;
        cost.allocations = (bench::allocationCount.load() - allocationsBefore -
                            (share.allocations - before.allocations)) /
                           calls;
        share = before;
        return cost;
    }

  private:
    MLFeatureDictionary predict(const platform::ml::MLFeatureProvider& input) {
        if (sample_.empty()) {
            for (const auto& featureName : input.featureNames()) {
                sample_.emplace(featureName, *input.featureValue(featureName));
            }
        }
        const long allocationsBefore = bench::allocationCount.load();
        if (lastReturn_ >= 0 && gaps_.size() < gaps_.capacity()) {
            gaps_.push_back(allocationsBefore - lastReturn_);
        }
        const auto start = std::chrono::steady_clock::now();
        const auto output = inner_->prediction(input);
        share.seconds += bench::secondsSince(start);
        share.allocations += bench::allocationCount.load() - allocationsBefore;
        share.calls += 1;
        MLFeatureDictionary features;
        for (const auto& featureName : output->featureNames()) {
            features.emplace(featureName, *output->featureValue(featureName));
        }
        lastReturn_ = bench::allocationCount.load();
        return features;
    }

    std::shared_ptr<MLModel> inner_;
    std::shared_ptr<MLModel> wrapper_;
    MLFeatureDictionary sample_;
    long lastReturn_ = -1;
    std::vector<long> gaps_ = [] {
        std::vector<long> reserved;
        reserved.reserve(100'000);
        return reserved;
    }();
};

void BM_RecognizerAroundTheRuntime(benchmark::State& state) {
    // The stand-in laid out as a model cache holds it, with the revision it was fetched at,
    // so that the loader takes it as it is.
    const testsupport::TemporaryDirectory folder;
    const auto exports = folder / sonavex::folderName(sonavex::Repo::parakeetV3Onnx);
    std::filesystem::copy(testsupport::parakeetExportStandIn("tdt-v3", {"--real-size"}), exports);
    sonavex::RevisionMarker::write(exports, "main");
    auto models =
        sonavex::ParakeetExportModels::loadTransducer(exports, sonavex::AsrModelVersion::v3, {});
    TimedModel encoder(folder, "timedEncoder", models.encoder);
    TimedModel decoderJoint(folder, "timedDecoderJoint", models.decoderJoint);
    models.encoder = encoder.model();
    models.decoderJoint = decoderJoint.model();
    // One window at a time, so that the runtime's time and the rest add up to the wall time.
    sonavex::ASRConfig::Options sequential;
    sequential.parallelChunkConcurrency = 1;
    const auto recognizer = sonavex::AsrManager::make(sonavex::ASRConfig(sequential));
    recognizer->loadModels(models);
    const auto audio = bench::speechLikeAudio(seconds);
    const auto transcribe = [&] {
        auto decoderState = sonavex::TdtDecoderState::make(recognizer->decoderLayerCount());
        auto result = recognizer->transcribe(audio, decoderState);
        benchmark::DoNotOptimize(result);
    };
    transcribe();  // warms up, and gives each wrapper an input to measure itself with
    const RuntimeShare encoderWrapping = encoder.wrappingCost(3);
    const RuntimeShare decoderJointWrapping = decoderJoint.wrappingCost(200);

    double totalSeconds = 0;
    long totalAllocations = 0;
    RuntimeShare runtime;
    double wrappingSeconds = 0;
    long wrappingAllocations = 0;
    long steps = 0;
    for (auto _ : state) {
        encoder.share = {};
        decoderJoint.share = {};
        const long allocationsBefore = bench::allocationCount.load();
        const auto start = std::chrono::steady_clock::now();
        transcribe();
        totalSeconds += bench::secondsSince(start);
        totalAllocations += bench::allocationCount.load() - allocationsBefore;
        runtime += encoder.share;
        runtime += decoderJoint.share;
        steps += decoderJoint.share.calls;
        for (const auto* model : {&encoder, &decoderJoint}) {
            const auto& cost = model == &encoder ? encoderWrapping : decoderJointWrapping;
            wrappingSeconds += cost.seconds * static_cast<double>(model->share.calls);
            wrappingAllocations += cost.allocations * model->share.calls;
        }
    }
    const auto iterations = static_cast<double>(state.iterations());
    const double ownSeconds = totalSeconds - runtime.seconds - wrappingSeconds;
    state.counters["total_ms"] = totalSeconds / iterations * 1e3;
    state.counters["runtime_ms"] = runtime.seconds / iterations * 1e3;
    state.counters["own_ms"] = ownSeconds / iterations * 1e3;
    state.counters["own_share"] = ownSeconds / runtime.seconds;
    state.counters["steps"] = static_cast<double>(steps) / iterations;
    state.counters["own_allocations"] =
        static_cast<double>(totalAllocations - runtime.allocations - wrappingAllocations) /
        iterations;
    state.counters["allocations_between_steps"] =
        static_cast<double>(decoderJoint.medianAllocationsBetweenCalls());
    state.counters["wrapper_allocations_per_call"] =
        static_cast<double>(decoderJointWrapping.allocations);
}

void BM_FrontEndAgainstBareFFTs(benchmark::State& state) {
    constexpr std::size_t fftSize = 512;
    constexpr std::size_t window = 400;
    constexpr std::size_t hop = 160;
    const auto audio = bench::speechLikeAudio(seconds);
    const auto frontEnd = sonavex::makeNormalizedMelFrontEnd(128);
    const platform::ml::MLDictionaryFeatureProvider input({
        {"audio_signal", platform::ml::MLFeatureValue::fromMultiArray(
                             testsupport::filled({1, static_cast<std::int64_t>(audio.size())},
                                                 std::vector<double>(audio.begin(), audio.end())))},
        {"audio_length",
         platform::ml::MLFeatureValue::fromMultiArray(testsupport::filled(
             {1}, {static_cast<double>(audio.size())}, platform::ml::MLMultiArrayDataType::int32))},
    });
    // The front end's frames: one more than whole hops, the padding giving the last its window.
    const std::size_t frames = 1 + audio.size() / hop;
    std::vector<float> padded(audio.size() + fftSize, 0.0f);
    std::copy(audio.begin(), audio.end(), padded.begin() + fftSize / 2);
    bench::BareTransforms bare(fftSize, window, hop);

    double frontEndSeconds = 0;
    double fftSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto features = frontEnd->prediction(input);
        benchmark::DoNotOptimize(features);
        frontEndSeconds += bench::secondsSince(start);

        start = std::chrono::steady_clock::now();
        bare.run(padded, frames);
        fftSeconds += bench::secondsSince(start);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["front_end_ms"] = frontEndSeconds / iterations * 1e3;
    state.counters["fft_ms"] = fftSeconds / iterations * 1e3;
    state.counters["ratio"] = frontEndSeconds / fftSeconds;
}

BENCHMARK(BM_RecognizerAroundTheRuntime)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FrontEndAgainstBareFFTs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
