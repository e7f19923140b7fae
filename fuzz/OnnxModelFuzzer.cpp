// Feeds arbitrary bytes as an ONNX model file to the model runtime's ONNX backend, as a model
// downloaded from the network would reach it: whatever the bytes, the load either gives a
// model whose description the model layer can use, or fails with an MLModelError. Beside the
// file lies the weights file the seed graph with external weights names, so that mutated
// references to it are followed too.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzCheck.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelError.h"

using platform::ml::MLFeatureType;
using platform::ml::MLModel;
using platform::ml::MLModelError;

namespace {

std::filesystem::path scratchFolder() {
    static const auto folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("onnx-model-fuzzer-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::ofstream weights(path / "affine_external.onnx.data", std::ios::binary);
        weights << std::string(64, '\x01');
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto model = scratchFolder() / "model.onnx";
    {
        std::ofstream file(model, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        const auto loaded = MLModel::load(model);
        for (const auto* features : {&loaded->description().inputDescriptionsByName,
                                     &loaded->description().outputDescriptionsByName}) {
            for (const auto& [name, feature] : *features) {
                FUZZ_REQUIRE(feature.name == name);
                FUZZ_REQUIRE(feature.type == MLFeatureType::multiArray
                                 ? feature.multiArrayConstraint.has_value()
                                 : feature.type == MLFeatureType::int64 ||
                                       feature.type == MLFeatureType::double_);
            }
        }
    } catch (const MLModelError& error) {
        FUZZ_REQUIRE(error.errorCase() == MLModelError::Case::modelLoadFailed);
        FUZZ_REQUIRE(error.path() == model);
    }
    return 0;
}
