#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Platform/ML/MLModel.h"
#include "Sonavex/ModelNames/PocketTtsModelPlacement.h"
#include "Sonavex/ModelNames/PocketTtsPrecision.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsStateModels.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsLayerKeys.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsMimiKeys.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsComputeUnits.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsLanguage.h"

namespace sonavex {

// The Core ML models of one language pack and the names discovered from them, loaded whole or
// not at all: the model store keeps them only once every load and discovery has succeeded.
struct PocketTtsPackModels {
    // `gpu` and `ane`: the four separate models and their layer keys.
    std::shared_ptr<platform::ml::MLModel> conditioner;
    std::shared_ptr<platform::ml::MLModel> flowlmStep;
    std::shared_ptr<platform::ml::MLModel> flowDecoder;
    std::optional<PocketTtsLayerKeys> condLayerKeys;
    std::optional<PocketTtsLayerKeys> flowlmLayerKeys;
    // `aneState`: the two functions of the stateful model.
    std::optional<PocketTtsStateModels> stateModels;
    // Every placement.
    std::shared_ptr<platform::ml::MLModel> mimiDecoder;
    PocketTtsMimiKeys mimiDecoderKeys;
};

// What one pack load is made of.
struct PocketTtsPackRequest {
    PocketTtsLanguage language;
    PocketTtsPrecision precision;
    PocketTtsModelPlacement placement;
    PocketTtsComputeUnits computeUnits;
};

// Loads the models of the request's placement from the language root, each with a configuration
// of its own holding only its compute units (and, for the stateful model, its function), logging
// each load and the time they all took. `gpu` and `ane`: conditioner, flow-LM step, flow decoder,
// Mimi decoder, in that order, with the units PocketTtsComputeUnits::resolved gives; `gpu`
// discovers the layer keys by shape (the pack's transformerLayers), `ane` generates them.
// `aneState`: "pocket_state.mlmodelc" as "prefill" then "generate" (units flowLM, else CPU and
// Neural Engine), then the Mimi decoder (units mimiDecoder, else CPU only). The Mimi keys are
// always discovered. Load and discovery errors pass through; nothing loaded is kept then.
PocketTtsPackModels loadPocketTtsPackModels(const std::filesystem::path& languageRoot,
                                            const PocketTtsPackRequest& request,
                                            const AppLogger& logger);

}  // namespace sonavex
