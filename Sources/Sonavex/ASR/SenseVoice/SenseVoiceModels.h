#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "Platform/ML/MLModel.h"
#include "Sonavex/ASR/SenseVoice/SenseVoiceEncoderPrecision.h"
#include "Sonavex/ASR/Shared/VocabularyJson.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// The SenseVoice recognizer's loaded models and vocabulary, from the folder "sensevoice-small"
// of the engine's models root: the preprocessor "SenseVoicePreprocessor" (on the CPU only),
// the encoder of the precision ("SenseVoiceSmall", "SenseVoiceSmall_int8" or
// "SenseVoiceSmall_fp32", on the compute units of the precision) and "vocab.json". Immutable
// once made; copies share the models.
struct SenseVoiceModels {
    std::shared_ptr<platform::ml::MLModel> preprocessor{};
    std::shared_ptr<platform::ml::MLModel> encoder{};
    PieceVocabulary vocabulary{};

    // Category "SenseVoiceModels".
    static const AppLogger& logger();

    // The engine's models root followed by "sensevoice-small".
    static std::filesystem::path modelsFolder();

    // The two models' compiled forms and "vocab.json".
    static std::set<std::string> requiredFiles(SenseVoiceEncoderPrecision precision);

    // Loads the preprocessor and the encoder, then the vocabulary, and logs what it loaded.
    // Throws ASRError::processingFailed ("SenseVoice model not found: " and the base name) for
    // a model the folder holds in neither form, the vocabulary's errors and the model
    // runtime's.
    static SenseVoiceModels load(const std::filesystem::path& folder,
                                 SenseVoiceEncoderPrecision precision);

    // Makes sure the precision's files are in the models folder and returns it
    // (ModelBundle::download, with the precision's raw value as the variant).
    static std::filesystem::path download(SenseVoiceEncoderPrecision precision, bool force = false,
                                          const DownloadProgressHandler& progressHandler = {});

    // Whether the folder holds the precision's required files, complete.
    static bool modelsExist(const std::filesystem::path& folder,
                            SenseVoiceEncoderPrecision precision);

    // Loads from the models folder through the hub's loading with recovery.
    static SenseVoiceModels downloadAndLoad(SenseVoiceEncoderPrecision precision,
                                            const DownloadProgressHandler& progressHandler = {});
};

}  // namespace sonavex
