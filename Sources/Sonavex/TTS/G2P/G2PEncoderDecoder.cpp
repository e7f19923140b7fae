/*
 * Finds and loads the encoder and decoder as a pair, and shapes token ids into the integer rows
 * such models take as input. Both models get the same configuration, and a missing file is
 * reported through the caller's callback, so each model keeps its own error type.
 */
#include "Sonavex/TTS/G2P/G2PEncoderDecoder.h"

#include <algorithm>

#include "Platform/Files/FileManager.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex {

std::filesystem::path G2PEncoderDecoder::folder() {
    return TtsCacheDirectory::ensure() / "Models" / "kokoro";
}

G2PEncoderDecoder G2PEncoderDecoder::load(const std::filesystem::path& folder,
                                          std::string_view encoderFile,
                                          std::string_view decoderFile,
                                          void (*throwMissing)(const std::string& message)) {
    const auto encoderFolder = folder / encoderFile;
    const auto decoderFolder = folder / decoderFile;
    // The callback has to throw: if it returned, the loop would go on and the loads below would
    // run on a path that does not exist.
    for (const auto& [name, path] :
         {std::pair{encoderFile, encoderFolder}, std::pair{decoderFile, decoderFolder}}) {
        if (!platform::files::fileExists(path)) {
            throwMissing(std::string(name) + " not found at " + path.string());
        }
    }
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = platform::ml::MLComputeUnits::cpuOnly;
    auto encoder = platform::ml::MLModel::load(encoderFolder, configuration);
    auto decoder = platform::ml::MLModel::load(decoderFolder, configuration);
    return {std::move(encoder), std::move(decoder)};
}

std::shared_ptr<platform::ml::MLMultiArray> g2pIdRow(const std::vector<std::int32_t>& ids) {
    auto array = platform::ml::MLMultiArray::make({1, static_cast<std::int64_t>(ids.size())},
                                                  platform::ml::MLMultiArrayDataType::int32);
    // With a single row, the flat copy is already in the array's order: three ids give the shape
    // [1, 3] and fill it from left to right.
    std::copy(ids.begin(), ids.end(), array->data<std::int32_t>());
    return array;
}

}  // namespace sonavex
