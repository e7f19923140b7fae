// The model layer's ONNX backend against bare ONNX Runtime on the same session work.
//
// Prediction: one prediction through MLModel (our arrays in, the description's checks, the
// tensors handed over, the outputs wrapped as our arrays) against Ort::Session::Run on the
// same model with the same input values in tensors made once, over the small affine test graph
// and the Silero voice-activity model. The aim is a ratio of 1.05 or below; the allocations
// each makes per prediction are counted, and their difference is the backend's own.
//
// Load: MLModel::load (the file checks, the session, the description) against creating the
// bare session of the same file with the same options.

#include <benchmark/benchmark.h>
#include <onnxruntime_cxx_api.h>

#include <chrono>
#include <string>
#include <vector>

#include "CountedAllocations.h"
#include "ElapsedTime.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/OnnxRuntime/OnnxRuntimeEnvironment.h"
#include "TestSupport/OnnxTestGraphs.h"

namespace {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureValue;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

Ort::Session bareSession(const std::filesystem::path& path) {
    Ort::SessionOptions options;
    options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
    // The process's one environment, the one the model layer's sessions are made on too.
    return Ort::Session(platform::ml::onnx::runtimeEnvironment(), path.c_str(), options);
}

// One input of a benchmark model: its values, shared by our array and the bare tensor.
struct Input {
    std::string name;
    std::shared_ptr<MLMultiArray> array;  // null for the int64 scalar
    std::int64_t scalar = 0;
};

struct Workload {
    std::filesystem::path model;
    std::vector<Input> inputs;
};

Workload affine() {
    auto x = MLMultiArray::make({2, 3}, MLMultiArrayDataType::float32);
    for (std::int64_t i = 0; i < x->count(); ++i) {
        x->setValue(i, 0.5 * static_cast<double>(i));
    }
    return {testsupport::onnxTestGraph("affine"), {{"x", x}}};
}

Workload voiceActivity() {
    auto input = MLMultiArray::make({1, 576}, MLMultiArrayDataType::float32);
    for (std::int64_t i = 0; i < input->count(); ++i) {
        input->setValue(i, 0.1 * std::sin(0.05 * static_cast<double>(i)));
    }
    return {testsupport::sileroVoiceActivityModel(),
            {{"input", input},
             {"state", MLMultiArray::make({2, 1, 128}, MLMultiArrayDataType::float32)},
             {"sr", nullptr, 16000}}};
}

void comparePredictions(benchmark::State& state, const Workload& workload) {
    const auto model = MLModel::load(workload.model);
    MLFeatureDictionary features;
    for (const auto& input : workload.inputs) {
        features.emplace(input.name, input.array ? MLFeatureValue::fromMultiArray(input.array)
                                                 : MLFeatureValue::fromInt64(input.scalar));
    }
    const MLDictionaryFeatureProvider provider(std::move(features));

    auto session = bareSession(workload.model);
    const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    std::vector<Ort::Value> tensors;
    std::vector<const char*> inputNames;
    for (auto& input : workload.inputs) {
        inputNames.push_back(input.name.c_str());
        if (input.array) {
            tensors.push_back(Ort::Value::CreateTensor(
                memory, input.array->dataPointer(), input.array->storageByteCount(),
                input.array->shape().data(), input.array->shape().size(),
                ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT));
        } else {
            tensors.push_back(Ort::Value::CreateTensor<std::int64_t>(
                memory, &const_cast<Input&>(input).scalar, 1, nullptr, 0));
        }
    }
    std::vector<std::string> outputNames;
    Ort::AllocatorWithDefaultOptions allocator;
    for (std::size_t i = 0; i < session.GetOutputCount(); ++i) {
        outputNames.push_back(session.GetOutputNameAllocated(i, allocator).get());
    }
    std::vector<const char*> outputPointers;
    for (const auto& name : outputNames) {
        outputPointers.push_back(name.c_str());
    }
    const auto bareRun = [&] {
        return session.Run(Ort::RunOptions{nullptr}, inputNames.data(), tensors.data(),
                           tensors.size(), outputPointers.data(), outputPointers.size());
    };
    // Both warm up first: the runtime's arena and thread pool settle on the first runs.
    for (int i = 0; i < 20; ++i) {
        benchmark::DoNotOptimize(model->prediction(provider));
        benchmark::DoNotOptimize(bareRun());
    }

    double oursSeconds = 0;
    double bareSeconds = 0;
    long oursAllocations = 0;
    long bareAllocations = 0;
    for (auto _ : state) {
        auto allocations = bench::allocationCount.load();
        auto start = std::chrono::steady_clock::now();
        {
            auto outputs = model->prediction(provider);
            benchmark::DoNotOptimize(outputs);
        }
        oursSeconds += bench::secondsSince(start);
        oursAllocations += bench::allocationCount.load() - allocations;

        allocations = bench::allocationCount.load();
        start = std::chrono::steady_clock::now();
        {
            auto outputs = bareRun();
            benchmark::DoNotOptimize(outputs);
        }
        bareSeconds += bench::secondsSince(start);
        bareAllocations += bench::allocationCount.load() - allocations;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ours_us"] = oursSeconds / iterations * 1e6;
    state.counters["bare_us"] = bareSeconds / iterations * 1e6;
    state.counters["ratio"] = oursSeconds / bareSeconds;
    state.counters["allocations"] = static_cast<double>(oursAllocations) / iterations;
    state.counters["bare_allocations"] = static_cast<double>(bareAllocations) / iterations;
    state.counters["extra_allocations"] =
        static_cast<double>(oursAllocations - bareAllocations) / iterations;
}

void BM_AffinePredictionAgainstBareRun(benchmark::State& state) {
    comparePredictions(state, affine());
}

void BM_VoiceActivityPredictionAgainstBareRun(benchmark::State& state) {
    comparePredictions(state, voiceActivity());
}

void BM_LoadAgainstBareSession(benchmark::State& state) {
    const auto path = testsupport::sileroVoiceActivityModel();
    benchmark::DoNotOptimize(MLModel::load(path));
    benchmark::DoNotOptimize(bareSession(path));
    double oursSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(MLModel::load(path));
        oursSeconds += bench::secondsSince(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bareSession(path));
        bareSeconds += bench::secondsSince(start);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursSeconds / iterations * 1e3;
    state.counters["bare_ms"] = bareSeconds / iterations * 1e3;
    state.counters["ratio"] = oursSeconds / bareSeconds;
}

}  // namespace

BENCHMARK(BM_AffinePredictionAgainstBareRun)->MinTime(2.0);
BENCHMARK(BM_VoiceActivityPredictionAgainstBareRun)->MinTime(2.0);
BENCHMARK(BM_LoadAgainstBareSession)->MinTime(2.0);
BENCHMARK_MAIN();
