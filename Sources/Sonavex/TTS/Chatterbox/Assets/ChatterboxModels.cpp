/*
 * Loads the multilingual bundle by describing it as a ModelBundle, whose recovery calls the lambda
 * with the ready folder and may call it again after a fresh download. Inside, the four models load
 * first and the auxiliary files follow, and only the latter go through repair.read, which tells
 * their failure apart from a model's. Each attempt fills a new ChatterboxModels, returned only
 * once every part has loaded.
 */
#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxModels.h"

#include <array>
#include <string_view>

#include "Sonavex/ModelNames/ModelNamesChatterbox.h"
#include "Sonavex/Shared/ModelBundle.h"
#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxAuxAssets.h"
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxMLSupport.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex {

namespace {

namespace fs = std::filesystem;
namespace names = ModelNames::Chatterbox;

// The order the models are tested for and loaded in.
constexpr std::array<std::string_view, 4> chatterboxModelFiles{
    names::prefillFile, names::decodeFile, names::flowFile, names::vocoderFile};

}  // namespace

const AppLogger& ChatterboxModels::logger() {
    static const AppLogger shared("ChatterboxModels");
    return shared;
}

ChatterboxModels ChatterboxModels::load(const std::optional<fs::path>& directory,
                                        const DownloadProgressHandler& progressHandler) {
    // ensureModels runs only when no directory is given. The source and the logger are statics, so
    // the references the bundle keeps stay valid.
    const ModelBundle bundle = ChatterboxAuxAssets::bundle(
        ChatterboxAuxAssets::multilingualSource(),
        directory ? *directory : TtsCacheDirectory::ensureModels(), chatterboxModelFiles,
        std::nullopt, "Chatterbox assets found in cache at ",
        "Downloading Chatterbox Multilingual CoreML assets from HuggingFace\u2026", logger());
    // Lives outside the lambda because the recovery's callbacks point to it and read its flag
    // after an attempt has thrown.
    ChatterboxAuxAssets::Repair repair(logger());
    return bundle.loadWithRecovery(repair.recovery(progressHandler), [&](const fs::path& repoDir) {
        ChatterboxModels models;
        models.prefill = ChatterboxMLSupport::loadModel(repoDir, names::prefillFile);
        models.decode = ChatterboxMLSupport::loadModel(repoDir, names::decodeFile);
        models.flow = ChatterboxMLSupport::loadModel(repoDir, names::flowFile);
        models.vocoder = ChatterboxMLSupport::loadModel(repoDir, names::vocoderFile);
        auto aux = repair.read([&] { return ChatterboxAuxAssets::loadAux(repoDir); });
        models.tokenizer = std::move(aux.tokenizer);
        models.tables = std::move(aux.tables);
        models.voice = std::move(aux.voice);
        // The repository's own folder as the bundle gives it, not `directory`, which is the root
        // above it.
        models.repoDir = repoDir;
        return models;
    });
}

}  // namespace sonavex
