/*
 * Adapts the shared array transfer and model loading to the Chatterbox code. The two transfer
 * functions forward their arguments and rethrow a transfer fault as a ChatterboxError with the
 * same text, so callers handle one error type for bad model data.
 */
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxMLSupport.h"

#include "Sonavex/TTS/Shared/ModelArrayTransfer.h"

namespace sonavex::ChatterboxMLSupport {

// Only Fault is translated; anything else thrown, such as a failed allocation, passes unchanged.
std::vector<float> floatBuffer(const platform::ml::MLMultiArray& array) {
    try {
        return ModelArrayTransfer::floatBuffer(array);
    } catch (const ModelArrayTransfer::Fault& fault) {
        throw ChatterboxError::processingFailed(fault.what());
    }
}

void seedState(platform::ml::MLState& state, const platform::ml::MLMultiArray& kvK,
               const platform::ml::MLMultiArray& kvV, std::int64_t layerCount,
               std::int64_t layerElements) {
    try {
        ModelArrayTransfer::seedState(state, {kvK, "key cache"}, {kvV, "value cache"}, layerCount,
                                      layerElements);
    } catch (const ModelArrayTransfer::Fault& fault) {
        throw ChatterboxError::processingFailed(fault.what());
    }
}

std::shared_ptr<const platform::ml::MLModel> loadModel(const std::filesystem::path& repoDir,
                                                       std::string_view file) {
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = platform::ml::MLComputeUnits::cpuAndGPU;
    // The name must be relative, because operator/ drops repoDir when its right side is an
    // absolute path.
    return platform::ml::MLModel::load(repoDir / file, configuration);
}

}  // namespace sonavex::ChatterboxMLSupport
