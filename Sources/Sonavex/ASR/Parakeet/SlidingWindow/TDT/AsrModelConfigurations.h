#pragma once

#include "Platform/ML/MLModelConfiguration.h"
#include "Platform/ML/MLPredictionOptions.h"

// The model configurations the batch recognizer loads and runs its models with.
namespace sonavex::AsrModelConfigurations {

// CPU and Neural Engine, low-precision GPU accumulation allowed.
platform::ml::MLModelConfiguration defaultConfiguration();
// CPU only when the environment holds "CI", else CPU and Neural Engine; low-precision GPU
// accumulation as asked. Nothing on the loading path uses it.
platform::ml::MLModelConfiguration optimizedConfiguration(bool enableFP16);
// Options without output backings.
platform::ml::MLPredictionOptions optimizedPredictionOptions();

// A configuration of the platform's defaults running on `computeUnits`.
platform::ml::MLModelConfiguration runningOn(platform::ml::MLComputeUnits computeUnits,
                                             bool allowLowPrecisionAccumulationOnGPU = false);

}  // namespace sonavex::AsrModelConfigurations
