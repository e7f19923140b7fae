/*
 * Builds the settings the speech models are loaded and run with. The default comes from the shared
 * helper, while the optimized one only chooses the compute units and leaves the filling in to
 * runningOn. No state is kept, so each call returns a fresh value.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelConfigurations.h"

#include "Platform/System/Environment.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace sonavex::AsrModelConfigurations {

using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;

MLModelConfiguration defaultConfiguration() {
    return MLModelConfigurationUtils::defaultConfiguration(MLComputeUnits::cpuAndNeuralEngine);
}

// Only the presence of "CI" counts, not its text: CI=false selects cpuOnly just as CI=true does.
MLModelConfiguration optimizedConfiguration(bool enableFP16) {
    // Build machines have no Neural Engine to speak of.
    const bool onContinuousIntegration = platform::system::environmentValue("CI").has_value();
    return runningOn(
        onContinuousIntegration ? MLComputeUnits::cpuOnly : MLComputeUnits::cpuAndNeuralEngine,
        enableFP16);
}

platform::ml::MLPredictionOptions optimizedPredictionOptions() {
    return {};
}

MLModelConfiguration runningOn(MLComputeUnits computeUnits,
                               bool allowLowPrecisionAccumulationOnGPU) {
    MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits;
    configuration.allowLowPrecisionAccumulationOnGPU = allowLowPrecisionAccumulationOnGPU;
    return configuration;
}

}  // namespace sonavex::AsrModelConfigurations
