/*
 * Fetches the auxiliary files missing from a repository folder, reads them into a tokenizer,
 * tables and voice, and cross-checks the three. Fetching goes by presence alone, so a damaged file
 * is noticed only when it is read. The repair therefore deletes the whole set before fetching
 * again, then repeats the load once.
 */
#include "Sonavex/TTS/Chatterbox/ChatterboxAuxAssets.h"

#include <exception>
#include <string>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNamesChatterbox.h"
#include "Sonavex/ModelRegistry.h"
#include "Sonavex/Repo.h"
#include "Sonavex/Shared/AssetDownloader.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/Download/RetryPolicy.h"

namespace sonavex::ChatterboxAuxAssets {

namespace fs = std::filesystem;
namespace names = ModelNames::Chatterbox;

const Source multilingualSource{Repo::chatterbox, "chatterbox", names::auxFiles};

void ensureAuxAssets(const fs::path& repoDir, const Source& source, const AppLogger& logger) {
    for (const auto path : source.files) {
        const fs::path file = repoDir / path;
        // A file that exists is skipped whatever it contains, so replacing one means deleting it
        // first.
        if (platform::files::fileExists(file)) {
            continue;
        }
        platform::files::createDirectory(file.parent_path());
        const auto url = ModelRegistry::resolveModel(remotePath(source.repo), path, "main");
        const std::string body = AssetDownloader::fetchData(
            url, std::string(source.label) + " " + std::string(path), HFClient::session(), logger);
        platform::files::writeAtomically(file, body);
    }
}

void ensureAuxAssets(const fs::path& repoDir, const AppLogger& logger) {
    ensureAuxAssets(repoDir, multilingualSource, logger);
}

Loaded loadAux(const fs::path& repoDir) {
    auto tokenizer = std::make_shared<const ChatterboxTokenizer>(repoDir / names::tokenizerFile);
    auto tables = std::make_shared<const ChatterboxTables>(
        ChatterboxTables::load(repoDir / names::tablesFile));
    auto voice = std::make_shared<const ChatterboxTables::Voice>(
        ChatterboxTables::loadVoice(repoDir / names::defaultVoiceFile));
    // The checks need all the parts: the voice is held against the tables, and the tokenizer
    // against the row count of the text table.
    ChatterboxTables::validate(*tables, *voice);
    tokenizer->validate(tables->textEmb.rows);
    return {std::move(tokenizer), std::move(tables), std::move(voice)};
}

void runWithRepair(const fs::path& repoDir, const Source& source, const AppLogger& logger,
                   const std::function<void()>& load) {
    try {
        load();
        return;
    } catch (const std::exception& error) {
        // Both early exits come before the deletion, so being offline or cancelled leaves the
        // files on disk as they were.
        if (ModelHub::offlineMode()) {
            logger.warning(
                std::string("Offline mode: aux assets failed to load and re-fetch blocked. ") +
                error.what());
            throw;
        }
        if (RetryPolicy::isCancellation(std::current_exception())) {
            throw;
        }
        logger.warning(std::string("Aux assets failed to load (") + error.what() +
                       "); re-fetching");
    }
    for (const auto path : source.files) {
        try {
            platform::files::removeItemIfPresent(repoDir / path);
        } catch (const std::exception&) {
            // A file that cannot be deleted stays, and the second read reports it.
        }
    }
    ensureAuxAssets(repoDir, source, logger);
    // This second run is outside the try block, so its error reaches the caller and no further
    // repair starts.
    load();
}

Loaded loadWithRepair(const fs::path& repoDir, const AppLogger& logger) {
    Loaded loaded;
    // The assignment happens only when loadAux returns, so a failed first attempt leaves nothing
    // half filled in loaded.
    runWithRepair(repoDir, multilingualSource, logger, [&] { loaded = loadAux(repoDir); });
    return loaded;
}

}  // namespace sonavex::ChatterboxAuxAssets
