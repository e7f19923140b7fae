/*
 * Carries the Mimi decoder's streaming state from one frame to the next. loadMimiInitialState
 * makes the first tensors, and runMimiDecoder feeds them to the model beside the latent, then
 * stores the model's state outputs under the input names, ready for the next call. The pairs in
 * the keys' mapping tie the two ends together: the input name serves both the state map and the
 * model, the output name only the lookup of the result. Steps that share a state must run one
 * after another in frame order, since each reads what the one before stored.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsMimiDecoding.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"

namespace sonavex::PocketTtsSynthesizer {

namespace {

namespace ml = platform::ml;

// The tensor stays zero unless its file holds exactly its bytes.
void fillFromInitialStateFile(ml::MLMultiArray& tensor, const std::filesystem::path& file) {
    if (!platform::files::fileExists(file)) {
        return;
    }
    const std::string bytes = platform::files::readContents(file);
    // The comparison is in bytes: a tensor of 512 values needs a file of exactly 2,048. Any other
    // size is passed over whole, so a state tensor is never filled in part.
    if (bytes.size() == static_cast<std::size_t>(tensor.count()) * sizeof(float)) {
        std::memcpy(tensor.data<float>(), bytes.data(), bytes.size());
    }
}

}  // namespace

MimiState loadMimiInitialState(const std::filesystem::path& languageRoot,
                               const PocketTtsMimiKeys& mimiKeys) {
    const std::filesystem::path folder = languageRoot / "constants_bin" / "mimi_init_state";
    MimiState state;
    for (const auto& [name, shape] : mimiKeys.stateShapes) {
        auto tensor = ml::MLMultiArray::make(shape, ml::MLMultiArrayDataType::float32);
        // A shape such as [1, 128, 0] holds no values, so there is nothing to fill. Its tensor is
        // still stored below, because runMimiDecoder throws for a mapped input without an entry.
        const bool empty = std::find(shape.begin(), shape.end(), 0) != shape.end();
        if (!empty) {
            // Zeros go in first, since the file step may return without writing and relies on them
            // being there.
            std::fill_n(tensor->data<float>(), tensor->count(), 0.0F);
            fillFromInitialStateFile(*tensor, folder / (name + ".bin"));
        }
        state.tensors.insert_or_assign(name, std::move(tensor));
    }
    return state;
}

std::vector<float> runMimiDecoder(const Latent& latent, MimiState& state, const ml::MLModel& model,
                                  const PocketTtsMimiKeys& mimiKeys) {
    auto latentInput = ml::MLMultiArray::make({1, PocketTtsConstants::latentDim},
                                              ml::MLMultiArrayDataType::float32);
    std::copy(latent.begin(), latent.end(), latentInput->data<float>());
    ml::MLFeatureDictionary inputs{
        {"latent", ml::MLFeatureValue::fromMultiArray(std::move(latentInput))}};
    for (const auto& pair : mimiKeys.stateMapping) {
        const auto tensor = state.tensors.find(pair.input);
        if (tensor == state.tensors.end()) {
            throw PocketTTSError::processingFailed("Mimi state missing tensor '" + pair.input +
                                                   "'");
        }
        inputs.insert_or_assign(pair.input, ml::MLFeatureValue::fromMultiArray(tensor->second));
    }
    const auto outputs = model.prediction(ml::MLDictionaryFeatureProvider(std::move(inputs)));

    const auto audio = multiArrayOutput(*outputs, mimiKeys.audioOutput);
    if (!audio) {
        throw PocketTTSError::processingFailed("Missing Mimi audio output");
    }
    // Read before the state is touched, so a short audio output throws while the old tensors are
    // still in place.
    std::vector<float> samples =
        readFloatArray(*audio, PocketTtsConstants::samplesPerFrame, "Mimi audio output");
    // Every state output is found before any is adopted, so a failed step changes nothing.
    std::vector<std::shared_ptr<ml::MLMultiArray>> next;
    next.reserve(mimiKeys.stateMapping.size());
    for (const auto& pair : mimiKeys.stateMapping) {
        auto tensor = multiArrayOutput(*outputs, pair.output);
        if (!tensor) {
            throw PocketTTSError::processingFailed("Missing Mimi state output: " + pair.output +
                                                   " (for " + pair.input + ")");
        }
        next.push_back(std::move(tensor));
    }
    // Position i matches on both sides because the loop above pushed one tensor per pair, in
    // mapping order. The input loop has already found each of these names, so this replaces
    // tensors and adds no entries.
    for (std::size_t i = 0; i < next.size(); ++i) {
        state.tensors[mimiKeys.stateMapping[i].input] = std::move(next[i]);
    }
    return samples;
}

std::vector<float> readFloatArray(const ml::MLMultiArray& array, std::int64_t count,
                                  const char* what) {
    if (array.count() < count) {
        throw PocketTTSError::processingFailed(std::string(what) + " has " +
                                               std::to_string(array.count()) +
                                               " values, expected " + std::to_string(count));
    }
    std::vector<float> values(static_cast<std::size_t>(count));
    // Both conditions are needed for the block copy: another element type would be misread as
    // floats, and strides with gaps would bring in values that are not elements.
    if (array.dataType() == ml::MLMultiArrayDataType::float32 && array.isContiguous()) {
        std::copy_n(array.data<float>(), count, values.begin());
    } else {
        for (std::int64_t i = 0; i < count; ++i) {
            values[i] = static_cast<float>(array.value(i));
        }
    }
    return values;
}

}  // namespace sonavex::PocketTtsSynthesizer
