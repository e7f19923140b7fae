// The Kokoro synthesizer's own work around models that cost nothing.
//
// A legacy chunk of 2000 frames (50 s of audio) through the seven-stage chain, whose stage
// models hand back ready-made outputs of the sizes such a chunk produces: the chain's own time
// (the run less its model calls) as a share of the audio it speaks, aim under 0.2 %, and the
// allocations of the hundredth chunk against the first, aim 1 (flat).
//
// The v3 pipeline at 2000 frames: its own time, the harmonic source included, as a share of the
// audio (aim under 1 %), and the peak memory it adds beyond the audio (aim under 100 MB).
//
// The v3 harmonic source over 4000 F0 values (2000 frames, 1,200,000 samples) against its floor
// measured in the same run: nine sine passes over as many samples and one product of the
// spectrum's shape; aim within 3 times the floor. The source reuses one workspace across calls.

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "PeakMemory.h"
#include "ReadyAnswerModel.h"
#include "RoundSpread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "Platform/DSP/Blas.h"
#include "Platform/DSP/VectorElementaryFunctions.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudSynthesizer.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3NativeSource.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Pipeline.h"
#include "SonavexTestSupport/ScriptedRovizeRudV3Models.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using sonavex::RovizeRudStage;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t tokens = 200;
constexpr std::int64_t frames = 2000;
constexpr double audioSeconds = frames * 600 / 24000.0;

struct Output {
    const char* name;
    MLShape shape;
    MLMultiArrayDataType type = MLMultiArrayDataType::float16;
};

// Stage models that answer every prediction with the same ready-made arrays; the duration
// model speaks ten frames per token.
class FreeStages : public sonavex::RovizeRudStageModels {
  public:
    FreeStages() {
        const auto f16 = MLMultiArrayDataType::float16;
        const auto f32 = MLMultiArrayDataType::float32;
        add(RovizeRudStage::albert, {{"bert_dur", {1, tokens, 768}}});
        add(RovizeRudStage::postAlbert,
            {{"duration", {1, tokens}, f32}, {"d", {1, tokens, 640}}, {"t_en", {1, 512, tokens}}},
            [](MLMultiArray& array) {
                if (array.dataType() == MLMultiArrayDataType::float32) {
                    std::fill_n(array.data<float>(), array.count(), 10.0F);
                }
            });
        add(RovizeRudStage::alignment, {{"en", {1, 640, frames}}, {"asr", {1, 512, frames}}});
        add(RovizeRudStage::prosody, {{"F0", {1, 2 * frames}, f32}, {"N", {1, 2 * frames}, f32}});
        add(RovizeRudStage::noise,
            {{"x_source_0", {1, 1, 600 * frames}, f32}, {"x_source_1", {1, 1, 600 * frames}, f32}});
        add(RovizeRudStage::vocoder, {{"x_pre", {1, 22, 120 * frames + 1}, f16}});
        add(RovizeRudStage::tail, {{"audio", {1, 600 * frames}, f32}});
    }

    std::shared_ptr<platform::ml::MLModel> model(RovizeRudStage stage) override {
        return models_.at(stage);
    }

  private:
    void add(RovizeRudStage stage, const std::vector<Output>& outputs,
             const std::function<void(MLMultiArray&)>& fill = {}) {
        MLFeatureDictionary answer;
        for (const Output& output : outputs) {
            auto array = MLMultiArray::make(output.shape, output.type);
            if (fill) {
                fill(*array);
            }
            answer.emplace(output.name, MLFeatureValue::fromMultiArray(array));
        }
        models_[stage] = testsupport::parakeet::loadProgrammaticModel(
            folder_.path(), "free-" + sonavex::rawValue(stage),
            bench::readyAnswerModel(std::move(answer)));
    }

    testsupport::TemporaryDirectory folder_;
    std::map<RovizeRudStage, std::shared_ptr<platform::ml::MLModel>> models_;
};

void BM_LegacyChunkOf2000Frames(benchmark::State& state) {
    FreeStages stages;
    std::vector<std::int32_t> ids(tokens, 5);
    ids.front() = ids.back() = 0;
    const std::vector<float> styleS(128, 0.5F);
    const std::vector<float> styleTimbre(128, 0.25F);
    std::vector<double> ownPercents;
    long firstAllocations = 0;
    long lastAllocations = 0;
    for (auto _ : state) {
        for (int chunk = 1; chunk <= 100; ++chunk) {
            const long allocationsBefore = bench::allocationCount.load();
            const auto start = Clock::now();
            const auto result =
                sonavex::RovizeRudSynthesizer::synthesize(ids, styleS, styleTimbre, 1.0F, stages);
            const double seconds = bench::secondsSince(start);
            const long allocations = bench::allocationCount.load() - allocationsBefore;
            benchmark::DoNotOptimize(result.samples.data());
            if (chunk == 1) {
                firstAllocations = allocations;
            }
            lastAllocations = allocations;
            ownPercents.push_back((seconds - result.timings.totalMs() / 1000.0) / audioSeconds *
                                  100.0);
        }
    }
    bench::reportSpread(state, "own_percent_of_audio", ownPercents);
    state.counters["allocations_first"] = static_cast<double>(firstAllocations);
    state.counters["allocations_hundredth_x_first"] =
        static_cast<double>(lastAllocations) / static_cast<double>(firstAllocations);
}
BENCHMARK(BM_LegacyChunkOf2000Frames)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NativeSourceAgainstItsFloor(benchmark::State& state) {
    std::vector<float> basis(220);
    std::iota(basis.begin(), basis.end(), -110.0F);
    for (float& value : basis) {
        value /= 110.0F;
    }
    const sonavex::RovizeRudV3NativeSource source(
        {{0.1F, 0.2F, 0.3F, 0.1F, 0.2F, 0.3F, 0.1F, 0.2F, 0.3F}, 0.01F, basis, basis});
    std::vector<float> f0(2 * frames);
    for (std::size_t index = 0; index < f0.size(); ++index) {
        f0[index] = index % 7 == 0 ? 0.0F : 120.0F + static_cast<float>(index % 50);
    }
    const std::size_t samples = f0.size() * 300;
    const int columns = static_cast<int>(samples / 5 + 1);
    std::vector<float> phases(samples);
    std::iota(phases.begin(), phases.end(), 0.0F);
    std::vector<float> sines(samples);
    std::vector<float> frameMatrix(20 * static_cast<std::size_t>(columns), 0.5F);
    std::vector<float> product(22 * static_cast<std::size_t>(columns));
    std::vector<float> bases(440, 0.25F);
    // The source's buffers live across calls, as the pipeline keeps them; like the floor's,
    // they are in place before the first round.
    sonavex::RovizeRudV3NativeSource::Workspace workspace;
    source.spectrum(source.waveform(f0, workspace), workspace);
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int round = 0; round < 9; ++round) {
            const double floorSeconds = bench::secondsOf([&] {
                for (int harmonic = 0; harmonic < 9; ++harmonic) {
                    platform::dsp::sine(phases, sines);
                }
                platform::dsp::blas::sgemm(platform::dsp::blas::Transpose::none,
                                           platform::dsp::blas::Transpose::none, 22, columns, 20,
                                           1.0F, bases.data(), 20, frameMatrix.data(), columns,
                                           0.0F, product.data(), columns);
                benchmark::DoNotOptimize(product.data());
            });
            const double sourceSeconds = bench::secondsOf([&] {
                benchmark::DoNotOptimize(
                    source.spectrum(source.waveform(f0, workspace), workspace).data());
            });
            ratios.push_back(sourceSeconds / floorSeconds);
        }
    }
    bench::reportSpread(state, "source_x_floor", ratios);
}
BENCHMARK(BM_NativeSourceAgainstItsFloor)->Unit(benchmark::kMillisecond)->Iterations(1);

// The v3 pipeline at 2000 frames through its fast path (text bucket 16, decoder bucket 2000),
// over the test stand-ins: the run less its model calls, the harmonic source included, as a
// share of the 50 s of audio (aim under 1 %), and the peak memory the run adds beyond the
// audio it returns (aim under 100 MB).
void BM_V3RunOf2000Frames(benchmark::State& state) {
    testsupport::TemporaryDirectory folder;
    testsupport::rovizerud::ScriptedRovizeRudV3Models models(
        folder.path(), {.albertBuckets = {16},
                        .decoderBuckets = {2000},
                        .durations = [](const std::vector<std::int32_t>& ids) {
                            return std::vector<float>(ids.size(), 200.0F);
                        }});
    sonavex::RovizeRudV3Pipeline pipeline(models.base(), models.fast(), models.decoder());
    std::vector<std::int32_t> ids(10, 5);
    ids.front() = ids.back() = 0;
    const std::vector<float> style(256, 0.5F);
    std::vector<double> ownPercents;
    std::vector<double> peakMegabytes;
    for (auto _ : state) {
        for (int run = 0; run < 5; ++run) {
            bench::resetPeakResidentMemory();
            const double before = bench::peakResidentMegabytes();
            const auto start = Clock::now();
            const auto result = pipeline.synthesize(ids, style, 1.0F);
            const double seconds = bench::secondsSince(start);
            double modelMs = 0;
            for (const auto& [key, milliseconds] : result.stageMilliseconds) {
                modelMs += key == "NativeSource" ? 0 : milliseconds;
            }
            ownPercents.push_back((seconds - modelMs / 1000.0) / audioSeconds * 100.0);
            const double audioMegabytes =
                static_cast<double>(result.samples.size() * sizeof(float)) / (1024 * 1024);
            peakMegabytes.push_back(bench::peakResidentMegabytes() - before - audioMegabytes);
        }
    }
    bench::reportSpread(state, "own_percent_of_audio", ownPercents);
    bench::reportSpread(state, "peak_mb_above_audio", peakMegabytes);
}
BENCHMARK(BM_V3RunOf2000Frames)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
