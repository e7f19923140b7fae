/*
 * Makes the English lexicon present in a models folder and hands back the folder that holds it. A
 * file already in place ends the work before any request is built; otherwise the hub fetch gets
 * the destination together with the check its body has to pass.
 */
#include "Sonavex/TTS/G2P/EnglishFrontEndFiles.h"

#include <stdexcept>
#include <string>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/Shared/Download/HubFile.h"

namespace sonavex::EnglishFrontEndFiles {

namespace fs = std::filesystem;

namespace {

// The lexicon body reaches the disk only as a JSON object.
void requireLexiconObject(std::string_view body, int) {
    bool isObject = false;
    try {
        isObject = platform::json::Value::parse(body).is_object();
    } catch (const platform::json::Error& error) {
        throw std::runtime_error(std::string("the body is not JSON (") + error.what() + ")");
    }
    // Valid JSON of another kind, such as the array `[1]` or a bare string, parses without an
    // error and is turned away here, with a message of its own.
    if (!isObject) {
        throw std::runtime_error("the body is not a JSON object");
    }
}

}  // namespace

fs::path ensureLexicon(const fs::path& modelsFolder, const AppLogger& logger) {
    const fs::path folder = modelsFolder / folderName(Repo::kokoro);
    // The folder comes before the file check, so it exists for the fetch to write into, and it
    // stays behind when that fetch throws.
    platform::files::createDirectory(folder, true);
    const fs::path destination = folder / lexiconFile;
    if (platform::files::fileExists(destination)) {
        return folder;
    }
    const std::string description(lexiconFile);
    const HubFile::Request request{.repo = Repo::kokoro,
                                   .path = description,
                                   .description = description,
                                   .refusedOffline = true};
    // A fetch the offline hub refuses announces nothing.
    if (!HFClient::offlineMode()) {
        logger.info("Downloading " + description + "\u2026");
    }
    HubFile::fetchToFile(request, destination, requireLexiconObject, logger);
    logger.info("Cached " + description + " to " + destination.string());
    return folder;
}

}  // namespace sonavex::EnglishFrontEndFiles
