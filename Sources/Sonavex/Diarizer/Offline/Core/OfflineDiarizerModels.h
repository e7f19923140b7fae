#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/Shared/Download/LoadRecovery.h"

namespace sonavex {

// Everything the offline diarization pipeline loads from disk: the segmentation, filter-bank,
// embedding and PLDA models of the diarizer repository's "offline" variant and the PLDA psi
// vector of its "plda-parameters.json". Immutable once made; copies share the models. A
// caller may also fill one with models it loaded itself.
struct OfflineDiarizerModels {
    std::shared_ptr<platform::ml::MLModel> segmentationModel{};
    std::shared_ptr<platform::ml::MLModel> fbankModel{};
    std::shared_ptr<platform::ml::MLModel> embeddingModel{};
    std::shared_ptr<platform::ml::MLModel> pldaRhoModel{};
    std::vector<double> pldaPsi{};
    // Seconds the whole load took: downloads, model loading and the psi vector.
    double compilationDuration = 0;

    // The loader's logger (category "OfflineDiarizerModels").
    static const AppLogger& logger();

    // "Sonavex/Models" in the Application Support folder, for no particular repository.
    static std::filesystem::path defaultModelsDirectory();

    // Fetches what is missing through the model hub into "speaker-diarization" under `from`
    // (the models root; defaultModelsDirectory when absent) and loads the segmentation,
    // embedding and PLDA models with the configuration's compute units (all units without
    // one), the filter bank on the CPU only, then reads psi (readPLDAPsi on `from`), all of it
    // under the hub's loading with recovery: a damaged cache, psi file included, is deleted,
    // fetched again and loaded once more, with `notes` in the log. The hub's errors pass
    // through; OfflineDiarizationError::modelNotLoaded names "Segmentation", "Embedding",
    // "PldaRho" or "FBank" when a load hands back a set without it; the psi reader's errors
    // pass through. The progress handler may be called from any thread.
    static OfflineDiarizerModels load(
        const std::optional<std::filesystem::path>& from = std::nullopt,
        const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
        const DownloadProgressHandler& progressHandler = {}, const RecoveryNotes& notes = {});
};

}  // namespace sonavex
