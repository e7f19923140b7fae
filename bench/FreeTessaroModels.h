#pragma once

// The Tessaro micro models around passes that cost nothing, for the benchmark programs: the
// encoder and every frame-bucket synthesizer answer each prediction with the same ready-made
// arrays. Every prior value is 0 and every log duration gives four frames; the audio is
// silence.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "ReadyAnswerModel.h"
#include "Sonavex/ModelNames/ModelNamesOtherSynthesizers.h"
#include "Sonavex/TTS/Tessaro/TessaroConstants.h"

namespace bench::tessaro {

inline constexpr std::int64_t channels = 192;
inline constexpr std::int64_t tokens = 512;
// exp(1.2) = 3.32: four frames a token.
inline constexpr float fourFrames = 1.2f;

struct FreeOutput {
    std::string name;
    platform::ml::MLShape shape;
    float value = 0.0f;
};

// Registers a model that answers every prediction with the same ready-made float32 arrays, each
// filled with its value, and writes its folder.
inline void writeFreeModel(const std::filesystem::path& folder, const std::string& name,
                           const std::vector<FreeOutput>& outputs) {
    namespace ml = platform::ml;
    ml::MLFeatureDictionary answer;
    for (const auto& [output, shape, value] : outputs) {
        auto array = ml::MLMultiArray::make(shape, ml::MLMultiArrayDataType::float32);
        std::fill_n(array->data<float>(), array->count(), value);
        answer.emplace(output, ml::MLFeatureValue::fromMultiArray(array));
    }
    ml::registerProgrammaticModel(name, bench::readyAnswerModel(std::move(answer)));
    ml::writeProgrammaticModelFolder(folder, name);
}

// The micro models under `root`, in "tessaro-v2-coreml/micro".
inline void writeFreeTessaroModels(const std::filesystem::path& root) {
    const auto folder = root / "tessaro-v2-coreml/micro";
    writeFreeModel(folder / std::string(sonavex::ModelNames::Tessaro::encoderFile),
                   "free-tessaro-encoder",
                   {{"m_p", {1, channels, tokens}},
                    {"logs_p", {1, channels, tokens}},
                    {"logw", {1, 1, tokens}, fourFrames}});
    for (const int bucket : sonavex::TessaroConstants::frameBuckets) {
        writeFreeModel(folder / sonavex::ModelNames::Tessaro::synthesizerFile(bucket),
                       "free-tessaro-synthesizer-" + std::to_string(bucket),
                       {{"audio", {1, 1, 256 * static_cast<std::int64_t>(bucket)}}});
    }
}

}  // namespace bench::tessaro
