#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLState.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"

// Moving model outputs of both Chatterbox synthesizers into plain floats and into the half-
// precision caches of a stateful decode model: the synthesizers' shared transfer
// (TTS/Shared/ModelArrayTransfer.h) with its faults worded as Chatterbox errors.
namespace sonavex::ChatterboxMLSupport {

// The array's values in row-major order, float16 widened: as many as the product of its shape
// (none when a dimension is 0; the platform has no 0-d arrays). Padded strides are honoured; an
// innermost stride other than 1 ("innermost stride [a, b] unsupported") and a type other than
// float16 or float32 ("unexpected MLMultiArray dataType <raw value>") fail with processingFailed.
std::vector<float> floatBuffer(const platform::ml::MLMultiArray& array);

// Writes layer l of the keys and values (row-major values l × layerElements ..< (l + 1) ×
// layerElements of each output) as float16 into the state tensors "kv_k_<l>" and "kv_v_<l>",
// for l < layerCount, reading each layer straight from the outputs' own storage. Everything is
// checked before anything is written: either output failing floatBuffer's rules or holding
// fewer values than layerCount × layerElements, and a state tensor that is missing, not
// float16 or not of layerElements densely packed values, fail with processingFailed naming it
// and leave the state unchanged.
void seedState(platform::ml::MLState& state, const platform::ml::MLMultiArray& kvK,
               const platform::ml::MLMultiArray& kvV, std::int64_t layerCount,
               std::int64_t layerElements);

// The model bundle `file` of the repository folder, loaded for the CPU and GPU as every
// Chatterbox model is. The loader's errors pass unchanged.
std::shared_ptr<const platform::ml::MLModel> loadModel(const std::filesystem::path& repoDir,
                                                       std::string_view file);

// The named multi-array outputs, in the order named; processingFailed with `missingMessage`
// when any is absent or not a multi-array.
template <std::size_t Count>
std::array<std::shared_ptr<platform::ml::MLMultiArray>, Count> requiredOutputs(
    const platform::ml::MLFeatureProvider& output, const std::array<const char*, Count>& names,
    const char* missingMessage) {
    std::array<std::shared_ptr<platform::ml::MLMultiArray>, Count> arrays;
    for (std::size_t i = 0; i < Count; ++i) {
        arrays[i] = multiArrayOutput(output, names[i]);
        if (!arrays[i]) {
            throw ChatterboxError::processingFailed(missingMessage);
        }
    }
    return arrays;
}

}  // namespace sonavex::ChatterboxMLSupport
