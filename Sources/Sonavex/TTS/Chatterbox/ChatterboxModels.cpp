/*
 * Assembles everything the multilingual synthesizer needs: four models, the tokenizer, the tables
 * and a voice. It looks for the complete set of files on disk, downloads when any is missing, then
 * loads the models and after them the auxiliary files. Errors pass to the caller, and the bundle
 * is returned only when every part has loaded.
 */
#include "Sonavex/TTS/Chatterbox/ChatterboxModels.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNamesChatterbox.h"
#include "Sonavex/Repo.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxAuxAssets.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxMLSupport.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex {

namespace {

namespace fs = std::filesystem;
namespace names = ModelNames::Chatterbox;

// The order the models are tested for and loaded in.
constexpr std::array<std::string_view, 4> chatterboxModelFiles{
    names::prefillFile, names::decodeFile, names::flowFile, names::vocoderFile};

// Tests presence, not content: one missing file sends the whole repository through the download,
// while a damaged one counts as present and shows up on loading.
bool chatterboxFilesPresent(const fs::path& repoDir) {
    const auto present = [&](std::string_view path) {
        return platform::files::fileExists(repoDir / path);
    };
    return std::all_of(names::auxFiles.begin(), names::auxFiles.end(), present) &&
           std::all_of(chatterboxModelFiles.begin(), chatterboxModelFiles.end(), present);
}

}  // namespace

const AppLogger& ChatterboxModels::logger() {
    static const AppLogger shared("ChatterboxModels");
    return shared;
}

ChatterboxModels ChatterboxModels::load(const std::optional<fs::path>& directory,
                                        const DownloadProgressHandler& progressHandler) {
    // A given directory is the parent of the repository folder, not the folder itself; the cache
    // root is asked for only when none is given.
    const fs::path root = directory ? *directory : TtsCacheDirectory::ensureModels();
    const fs::path repoDir = root / folderName(Repo::chatterbox);
    if (chatterboxFilesPresent(repoDir)) {
        logger().info("Chatterbox assets found in cache at " + repoDir.string());
    } else {
        logger().info("Downloading Chatterbox Multilingual CoreML assets from HuggingFace\u2026");
        ModelHub::download(Repo::chatterbox, root, std::nullopt, {}, DownloadConfig{},
                           progressHandler);
        // Fetches the auxiliary files that are still absent after the download; those already
        // there are skipped.
        ChatterboxAuxAssets::ensureAuxAssets(repoDir, logger());
    }

    ChatterboxModels models;
    // A model that fails to load throws out of here and starts no repair, and the auxiliary files
    // are then not read at all.
    models.prefill = ChatterboxMLSupport::loadModel(repoDir, names::prefillFile);
    models.decode = ChatterboxMLSupport::loadModel(repoDir, names::decodeFile);
    models.flow = ChatterboxMLSupport::loadModel(repoDir, names::flowFile);
    models.vocoder = ChatterboxMLSupport::loadModel(repoDir, names::vocoderFile);
    // The repair inside this call deletes and fetches auxiliary files only, so the four models
    // loaded above are left alone.
    auto aux = ChatterboxAuxAssets::loadWithRepair(repoDir, logger());
    models.tokenizer = std::move(aux.tokenizer);
    models.tables = std::move(aux.tables);
    models.voice = std::move(aux.voice);
    models.repoDir = repoDir;
    return models;
}

}  // namespace sonavex
