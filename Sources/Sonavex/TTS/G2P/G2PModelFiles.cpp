/*
 * Describes the two models' files as ModelBundle values, which differ in how much they list and
 * how they are fetched. The English one lists top-level names and selects a variant; the
 * multilingual one also lists files inside its bundles and supplies its own download function.
 * That function tests each bundle for the same inner files, so a bundle already complete is left
 * alone.
 */
#include "Sonavex/TTS/G2P/G2PModelFiles.h"

#include <algorithm>
#include <set>
#include <string>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNames/ModelNamesSynthesisFrontEnd.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/Download/ModelHub.h"

namespace sonavex::G2PModelFiles {

namespace fs = std::filesystem;

namespace {

bool holdsCompiledBundle(const fs::path& bundle) {
    return std::all_of(compiledBundleFiles.begin(), compiledBundleFiles.end(),
                       [&](std::string_view file) {
                           return platform::files::fileExists(bundle / std::string(file));
                       });
}

std::set<std::string> multilingualFiles() {
    // The bundles themselves too, so that a damaged one is found as a model in place.
    std::set<std::string> files = ModelNames::MultilingualG2P::requiredModels();
    // Each bundle contributes six entries, its own name and five inner paths such as
    // name/weights/weight.bin, so a folder left half filled does not count as a present model.
    for (const auto& name : ModelNames::MultilingualG2P::requiredModels()) {
        for (const auto file : compiledBundleFiles) {
            files.insert(name + "/" + std::string(file));
        }
    }
    return files;
}

}  // namespace

ModelBundle english(const fs::path& modelsFolder, BundleNotes notes, BundleErrors errors,
                    const AppLogger& logger) {
    return {{.repo = Repo::kokoro,
             .root = modelsFolder,
             .requiredFiles = ModelNames::G2P::requiredModels(),
             .variant = std::string("g2p-only"),
             .presence = BundlePresence::exists,
             .notes = std::move(notes),
             .errors = std::move(errors)},
            logger};
}

ModelBundle multilingual(const fs::path& modelsFolder, const AppLogger& logger) {
    // The download function holds logger by reference, so the logger must outlive the returned
    // bundle.
    return {{.repo = Repo::kokoro,
             .root = modelsFolder,
             .requiredFiles = multilingualFiles(),
             .variant = std::nullopt,
             .presence = BundlePresence::exists,
             .hubDownload =
                 [&logger](const fs::path& root, const DownloadProgressHandler& progressHandler) {
                     const fs::path folder = root / folderName(Repo::kokoro);
                     // A set iterates in ascending order: the decoder before the encoder.
                     for (const auto& name : ModelNames::MultilingualG2P::requiredModels()) {
                         // Tested per bundle because a set found incomplete does not tell which
                         // bundle lacks a file.
                         if (holdsCompiledBundle(folder / name)) {
                             continue;
                         }
                         logger.info("Downloading " + name + " from HuggingFace...");
                         ModelHub::download(Repo::kokoro, name, folder, DownloadConfig{},
                                            progressHandler);
                     }
                 }},
            logger};
}

}  // namespace sonavex::G2PModelFiles
