#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::ml {

// Which processors a model may run on.
enum class MLComputeUnits { cpuOnly, cpuAndGPU, all, cpuAndNeuralEngine };

// "cpuOnly", "cpuAndGPU", "all", "cpuAndNeuralEngine".
std::string_view toString(MLComputeUnits units);

struct MLModelConfiguration {
    MLComputeUnits computeUnits = MLComputeUnits::all;
    bool allowLowPrecisionAccumulationOnGPU = false;
    // The function of a multi-function model to load; none loads the default function.
    std::optional<std::string> functionName;
    // Threads one prediction may use; none leaves the choice to the runtime.
    std::optional<int> threadCount;
};

}  // namespace platform::ml
