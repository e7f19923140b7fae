#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "Platform/ML/MLModel.h"
#include "Sonavex/ASR/Paraformer/ParaformerPrecision.h"
#include "Sonavex/ASR/Shared/VocabularyJson.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// The Paraformer recognizer's loaded models and vocabulary, from the folder
// "paraformer-large-zh" of the engine's models root: the preprocessor
// "ParaformerPreprocessor" (on the CPU only), the encoder and decoder of the precision
// ("ParaformerEncoder" and "ParaformerDecoder" for fp16, with "_int8" for int8) and the CIF
// alphas model "ParaformerCifAlphas" (on the CPU and the Neural Engine), and "vocab.json".
// Immutable once made; copies share the models.
struct ParaformerModels {
    std::shared_ptr<platform::ml::MLModel> preprocessor{};
    std::shared_ptr<platform::ml::MLModel> encoder{};
    std::shared_ptr<platform::ml::MLModel> cifAlphas{};
    std::shared_ptr<platform::ml::MLModel> decoder{};
    PieceVocabulary vocabulary{};

    // Category "ParaformerModels".
    static const AppLogger& logger();

    // The engine's models root followed by "paraformer-large-zh".
    static std::filesystem::path modelsFolder();

    // The four models' compiled forms and "vocab.json".
    static std::set<std::string> requiredFiles(ParaformerPrecision precision);

    // Loads the preprocessor, encoder, CIF alphas model and decoder, in that order, then the
    // vocabulary, and logs what it loaded. Throws
    // ASRError::processingFailed ("Paraformer model not found: " and the base name) for a model
    // the folder holds in neither form, the vocabulary's errors and the model runtime's.
    static ParaformerModels load(const std::filesystem::path& folder,
                                 ParaformerPrecision precision);

    // Makes sure the precision's files are in the models folder and returns it
    // (ModelBundle::download, with no variant: the hub fetches both precisions).
    static std::filesystem::path download(ParaformerPrecision precision, bool force = false,
                                          const DownloadProgressHandler& progressHandler = {});

    // Whether the folder holds the precision's required files, complete.
    static bool modelsExist(const std::filesystem::path& folder, ParaformerPrecision precision);

    // Loads from the models folder through the hub's loading with recovery: missing files are
    // downloaded first, and a failed load clears the folder, downloads again and loads once
    // more.
    static ParaformerModels downloadAndLoad(ParaformerPrecision precision,
                                            const DownloadProgressHandler& progressHandler = {});
};

}  // namespace sonavex
