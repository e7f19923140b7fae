// The FSMN voice-activity detector around models that cost nothing: detecting speech in an
// hour of audio against a floor from the same run that does the least any detector must (scale
// every sample once and copy every chunk's frames once into the scorer's input), aim within
// 3 times it; and the window vote over 360,000 frames (an hour), aim under 2 ms.
//
// The models answer at once with arrays they keep, one per frame count, so what is measured
// is the chunk walk, the input preparation and the vote.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "ElapsedTime.h"
#include "KeptArrays.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Sonavex/VAD/Fsmn/FsmnVadDecision.h"
#include "Sonavex/VAD/Fsmn/FsmnVadManager.h"
#include "TestSupport/RangedInputs.h"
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

constexpr std::int64_t hourSamples = std::int64_t{3600} * 16000;

std::int64_t framesOf(std::int64_t samples) {
    return samples < 400 ? 0 : (samples - 400) / 160 + 1;
}

struct FreeModels {
    FreeModels() {
        auto kept = std::make_shared<bench::KeptArrays>();
        const auto any = [](const char* name) {
            return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::float32, {});
        };
        sonavex::FsmnVadModels models;
        models.preprocessor = testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "free-fsmn-preprocessor",
            {MLModelDescription::withFeatures(
                 {testsupport::rangedInput("waveform", platform::ml::MLMultiArrayDataType::float32,
                                           {{1, 1}, {1, -1}})},
                 {any("features")}),
             [kept](const MLFeatureProvider& input, platform::ml::MLState*) {
                 const auto samples = input.featureValue("waveform")->multiArrayValue()->shape()[1];
                 return MLFeatureDictionary{{"features", MLFeatureValue::fromMultiArray(kept->of(
                                                             {1, framesOf(samples), 400}))}};
             }});
        models.scorer = testsupport::parakeet::loadProgrammaticModel(
            folder.path(), "free-fsmn-scorer",
            {MLModelDescription::withFeatures({any("feats")}, {any("scores")}),
             [kept](const MLFeatureProvider& input, platform::ml::MLState*) {
                 const auto frames = input.featureValue("feats")->multiArrayValue()->shape()[1];
                 return MLFeatureDictionary{
                     {"scores", MLFeatureValue::fromMultiArray(kept->of({1, frames, 2}))}};
             }});
        manager = std::make_unique<sonavex::FsmnVadManager>(models);
    }

    testsupport::TemporaryDirectory folder;
    std::unique_ptr<sonavex::FsmnVadManager> manager;
};

// What every detector must do: scale each chunk's samples once and copy its frames once.
double floorSeconds(const std::vector<float>& audio) {
    std::vector<float> scaled(sonavex::FsmnVadManager::chunkSamples);
    std::vector<float> frames(static_cast<std::size_t>(3072 * 400));
    const std::vector<float> features(frames.size(), 0.5f);
    const auto start = Clock::now();
    for (std::int64_t chunk = 0; chunk < hourSamples; chunk += 487680) {
        const std::int64_t end =
            std::min(chunk + sonavex::FsmnVadManager::chunkSamples, hourSamples);
        std::transform(audio.begin() + chunk, audio.begin() + end, scaled.begin(),
                       [](float sample) { return sample * 32768.0f; });
        const auto count = static_cast<std::size_t>(framesOf(end - chunk) * 400);
        std::copy_n(features.begin(), count, frames.begin());
        benchmark::DoNotOptimize(scaled.data());
        benchmark::DoNotOptimize(frames.data());
    }
    return bench::secondsSince(start);
}

void BM_DetectAnHour(benchmark::State& state) {
    const std::vector<float> audio(static_cast<std::size_t>(hourSamples), 0.01f);
    FreeModels free;
    free.manager->detect(std::vector<float>(16000, 0.0f));
    double seconds = 0;
    std::size_t segments = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        segments = free.manager->detect(audio).size();
        seconds = bench::secondsSince(start);
    }
    const double floor = floorSeconds(audio);
    state.counters["detect_s"] = seconds;
    state.counters["floor_s"] = floor;
    state.counters["x_floor"] = seconds / floor;
    state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_DetectAnHour)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_VoteOverAnHourOfFrames(benchmark::State& state) {
    // Speech of 8 s and pauses of 2 s, with some frames of doubt inside.
    std::vector<float> silence(360000);
    for (std::size_t t = 0; t < silence.size(); ++t) {
        const std::size_t inCycle = t % 1000;
        silence[t] = inCycle < 800 ? (t % 7 == 0 ? 0.6f : 0.1f) : 0.9f;
    }
    std::size_t segments = 0;
    for (auto _ : state) {
        segments = sonavex::decideFsmnVadSegments(silence).size();
        benchmark::DoNotOptimize(segments);
    }
    state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_VoteOverAnHourOfFrames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
