#pragma once

#include <filesystem>
#include <memory>

#include "Platform/ML/MLModel.h"
#include "Sonavex/ASR/Shared/Tokenizer.h"
#include "Sonavex/ModelNames/CanaryPrecision.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// The Canary recognizer's loaded models and vocabulary, from the folder "canary-1b-v2" of the
// engine's models root: "Preprocessor" (on the CPU only), the encoder and decoder of the
// precision (on its compute units), "Projection" (on the CPU and the Neural Engine) and
// "vocab.json". Immutable once made; copies share the models.
struct CanaryModels {
    std::shared_ptr<platform::ml::MLModel> preprocessor{};
    std::shared_ptr<platform::ml::MLModel> encoder{};
    std::shared_ptr<platform::ml::MLModel> decoder{};
    std::shared_ptr<platform::ml::MLModel> projection{};
    std::shared_ptr<const Tokenizer> tokenizer{};

    // Category "CanaryModels".
    static const AppLogger& logger();

    // The engine's models root followed by "canary-1b-v2".
    static std::filesystem::path modelsFolder();

    // Makes sure the precision's files are in the models folder and returns it: at once when
    // they are all there and complete, unless forced (ModelBundle::download, with the
    // precision's raw value as the variant). The hub's errors pass through.
    static std::filesystem::path download(CanaryPrecision precision, bool force = false,
                                          const DownloadProgressHandler& progressHandler = {});

    // Loads the preprocessor, encoder, decoder and projection, in that order, compiling a
    // source package where the compiled model is missing, then the vocabulary. Throws
    // ASRError::processingFailed ("Canary model not found: " and the name), the tokenizer's
    // errors and the model runtime's.
    static CanaryModels load(const std::filesystem::path& folder, CanaryPrecision precision);

    // Loads from the models folder through the hub's loading with recovery: missing files are
    // downloaded first, and a failed load clears the folder, downloads again and loads once
    // more.
    static CanaryModels downloadAndLoad(CanaryPrecision precision,
                                        const DownloadProgressHandler& progressHandler = {});

    // Whether the folder holds the precision's required files, complete: none missing and no
    // compiled model holding a leftover partial download.
    static bool modelsExist(const std::filesystem::path& folder, CanaryPrecision precision);
};

}  // namespace sonavex
