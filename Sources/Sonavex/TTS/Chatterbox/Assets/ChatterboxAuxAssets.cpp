/*
 * Ties the files beside a Chatterbox repository's models into the bundle's presence test, download
 * and recovery. bundle lists them as required next to the models and passes ensureAuxAssets along
 * to fetch the missing ones. loadAux then reads and cross-checks them, and a caller wraps it in
 * Repair::read, which sets a flag on failure. The recovery's callbacks consult that flag to decide
 * whether the failure counts as damage and whether to log it.
 */
#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxAuxAssets.h"

#include <exception>
#include <set>
#include <string>
#include <utility>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNames/ModelNamesChatterbox.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/Download/HubFile.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/Download/RetryPolicy.h"

namespace sonavex::ChatterboxAuxAssets {

namespace fs = std::filesystem;
namespace names = ModelNames::Chatterbox;

const Source chatterboxSource{Repo::chatterbox, "chatterbox", names::auxFiles};

// The returned object has static lifetime, which suits bundle, whose callback keeps a reference to
// its source.
const Source& multilingualSource() {
    return chatterboxSource;
}

void ensureAuxAssets(const fs::path& repoDir, const Source& source, const AppLogger& logger) {
    for (const auto path : source.files) {
        const fs::path file = repoDir / path;
        // Only existence is tested, so a damaged file is kept here; it goes when the recovery
        // deletes the folder.
        if (platform::files::fileExists(file)) {
            continue;
        }
        // The listed paths can have subfolders, such as "tables/", that a new repository folder
        // does not have yet.
        platform::files::createDirectory(file.parent_path());
        HubFile::fetchToFile({.repo = source.repo,
                              .path = std::string(path),
                              .description = std::string(source.label) + " " + std::string(path)},
                             file, {}, logger);
    }
}

void ensureAuxAssets(const fs::path& repoDir, const AppLogger& logger) {
    ensureAuxAssets(repoDir, chatterboxSource, logger);
}

Loaded loadAux(const fs::path& repoDir) {
    auto tokenizer = std::make_shared<const ChatterboxTokenizer>(repoDir / names::tokenizerFile);
    auto tables = std::make_shared<const ChatterboxTables>(
        ChatterboxTables::load(repoDir / names::tablesFile));
    auto voice = std::make_shared<const ChatterboxTables::Voice>(
        ChatterboxTables::loadVoice(repoDir / names::defaultVoiceFile));
    // Shapes come first, then the tokenizer, whose ids are checked against the number of rows
    // really loaded rather than a constant.
    ChatterboxTables::validate(*tables, *voice);
    tokenizer->validate(tables->textEmb.rows);
    return {std::move(tokenizer), std::move(tables), std::move(voice)};
}

ModelBundle bundle(const Source& source, const fs::path& root,
                   std::span<const std::string_view> models, std::optional<std::string> variant,
                   std::string foundLine, std::string downloading, const AppLogger& logger) {
    // The set owns copies of the names, so the views in `models` need not outlive this call, and a
    // name listed twice counts once.
    std::set<std::string> required;
    for (const auto file : models) {
        required.emplace(file);
    }
    for (const auto file : source.files) {
        required.emplace(file);
    }
    // The fetchBeside callback holds `source` and `logger` by reference: both must live as long as
    // the returned bundle can still fetch.
    return {
        {.repo = source.repo,
         .root = root,
         .requiredFiles = std::move(required),
         .variant = std::move(variant),
         .presence = BundlePresence::exists,
         .notes = {.alreadyPresentAt = std::move(foundLine), .downloading = std::move(downloading)},
         .fetchBeside = [&source, &logger](
                            const fs::path& folder) { ensureAuxAssets(folder, source, logger); }},
        logger};
}

// alsoDamage ignores the exception and answers with the flag as it stands when asked, so a failed
// model load leaves it false and is left to the hub's own judgement. The flag is never cleared, so
// one Repair belongs to one recovered load.
ModelBundle::Recovery Repair::recovery(DownloadProgressHandler progressHandler) const {
    return {.progressHandler = std::move(progressHandler),
            .alsoDamage = [this](const std::exception_ptr&) { return failed_; },
            .notes = {.firstLoadFailed = [this](const std::exception_ptr& failure) {
                tellFailure(failure);
            }}};
}

void Repair::tellFailure(const std::exception_ptr& failure) const {
    // A model's failure is not this class's to report.
    if (!failed_) {
        return;
    }
    try {
        // An exception_ptr gives no direct access to its message, so it is rethrown here to reach
        // what().
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        if (ModelHub::offlineMode()) {
            logger_.warning(
                std::string("Offline mode: aux assets failed to load and re-fetch blocked. ") +
                error.what());
            return;
        }
        if (RetryPolicy::isCancellation(failure)) {
            return;
        }
        logger_.warning(std::string("Aux assets failed to load (") + error.what() +
                        "); re-fetching");
    } catch (...) {
        // Only the files' own errors have ever been told.
    }
}

}  // namespace sonavex::ChatterboxAuxAssets
