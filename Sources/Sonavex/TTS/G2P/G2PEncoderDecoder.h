#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// The encoder and decoder pair both grapheme-to-phoneme models run, on the CPU only.
struct G2PEncoderDecoder {
    std::shared_ptr<platform::ml::MLModel> encoder;
    std::shared_ptr<platform::ml::MLModel> decoder;

    // "Models/kokoro" below TtsCacheDirectory (made when missing), where the synthesizers place
    // the files of both models (G2PModelFiles.h names them); nothing here downloads.
    static std::filesystem::path folder();

    // Loads the model folders `encoderFile` and `decoderFile` of `folder`. Both are looked for
    // before either loads: the first one missing (the encoder's first) calls `throwMissing`
    // with "<file> not found at <path>", which throws the model's own error. The model
    // runtime's errors pass unchanged.
    static G2PEncoderDecoder load(const std::filesystem::path& folder, std::string_view encoderFile,
                                  std::string_view decoderFile,
                                  void (*throwMissing)(const std::string& message));
};

// An int32 [1, n] array holding the ids in order.
std::shared_ptr<platform::ml::MLMultiArray> g2pIdRow(const std::vector<std::int32_t>& ids);

}  // namespace sonavex
