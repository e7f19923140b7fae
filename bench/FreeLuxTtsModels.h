#pragma once

// The LuxTTS models around passes that cost nothing, for the benchmark programs: each model
// answers every call with an output array it made once (embeddings of 0.01, a velocity of
// −0.3, 555 × 512 samples of 0.25), so what is measured is the work around them.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"

namespace bench {

// A model that answers every call with the same output array, made once.
inline void registerFreeLuxTtsModel(const std::string& name,
                                    std::vector<platform::ml::MLFeatureDescription> inputs,
                                    const std::string& output, platform::ml::MLShape shape,
                                    float value) {
    namespace ml = platform::ml;
    auto array = ml::MLMultiArray::make(shape, ml::MLMultiArrayDataType::float32);
    std::fill_n(array->data<float>(), array->count(), value);
    ml::registerProgrammaticModel(
        name,
        {ml::MLModelDescription::withFeatures(
             std::move(inputs), {ml::MLFeatureDescription::multiArray(
                                    output, ml::MLMultiArrayDataType::float32, std::move(shape))}),
         [output, array](const ml::MLFeatureProvider&, ml::MLState*) {
             return ml::MLFeatureDictionary{{output, ml::MLFeatureValue::fromMultiArray(array)}};
         }});
}

// A cached "gpu" repository of the free models under <base>/luxtts, with the given tokens.
inline void writeFreeLuxTtsRepository(const std::filesystem::path& base,
                                      const std::string& tokensText) {
    namespace ml = platform::ml;
    constexpr auto float32 = ml::MLMultiArrayDataType::float32;
    const ml::MLShape frames{1, 1024, 100};
    registerFreeLuxTtsModel(
        "bench-lux-encoder",
        {ml::MLFeatureDescription::multiArray("tokens", ml::MLMultiArrayDataType::int32, {1, 256}),
         ml::MLFeatureDescription::multiArray("padding_mask", float32, {1, 256})},
        "token_embeds", {1, 256, 100}, 0.01f);
    registerFreeLuxTtsModel(
        "bench-lux-decoder",
        {ml::MLFeatureDescription::multiArray("t", float32, {1}),
         ml::MLFeatureDescription::multiArray("x", float32, frames),
         ml::MLFeatureDescription::multiArray("text_condition", float32, frames),
         ml::MLFeatureDescription::multiArray("speech_condition", float32, frames),
         ml::MLFeatureDescription::multiArray("guidance_scale", float32, {1}),
         ml::MLFeatureDescription::multiArray("padding_mask", float32, {1, 1024})},
        "v", frames, -0.3f);
    registerFreeLuxTtsModel("bench-lux-vocoder",
                            {ml::MLFeatureDescription::multiArray("mel", float32, {1, 100, 555})},
                            "audio", {1, 555 * 512}, 0.25f);
    const auto repository = base / "luxtts";
    ml::writeProgrammaticModelFolder(repository / "gpu/TextEncoder.mlmodelc", "bench-lux-encoder");
    ml::writeProgrammaticModelFolder(repository / "gpu/FmDecoder.mlmodelc", "bench-lux-decoder");
    ml::writeProgrammaticModelFolder(repository / "vocoder/Vocoder282.mlmodelc",
                                     "bench-lux-vocoder");
    ml::writeProgrammaticModelFolder(repository / "vocoder/Vocoder555.mlmodelc",
                                     "bench-lux-vocoder");
    platform::files::writeAtomically(repository / "tokens.txt", tokensText);
    platform::files::writeAtomically(repository / "config.json", "{}");
}

}  // namespace bench
