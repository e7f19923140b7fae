/*
 * Resolves one model in a folder to a compiled bundle by trying the cheapest source first: the
 * named bundle, then a copy kept by an earlier call, then a fresh compile of the package.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronModelBundleLocator.h"

#include <exception>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModel.h"
#include "Sonavex/Shared/ASRError.h"

namespace sonavex {

namespace fs = std::filesystem;

fs::path locateModelBundle(const fs::path& folder, const std::string& compiled,
                           const std::string& uncompiled, const AppLogger& logger) {
    const fs::path compiledPath = folder / compiled;
    if (platform::files::fileExists(compiledPath)) {
        return compiledPath;
    }
    const fs::path package = folder / uncompiled;
    if (!platform::files::fileExists(package)) {
        throw ASRError::processingFailed("Could not find " + compiled + " or " + uncompiled +
                                         " in " + folder.string());
    }
    // The kept copy is named after `uncompiled`, not `compiled`: "joint.mlpackage" gives
    // "joint.mlmodelc". The two names may differ, so this is a check of its own.
    const fs::path cached = folder / fs::path(uncompiled).replace_extension(".mlmodelc");
    if (platform::files::fileExists(cached)) {
        return cached;
    }
    logger.info("Compiling " + uncompiled + " to .mlmodelc (first run only)...");
    const fs::path temporary = platform::ml::MLModel::compileModel(package);
    try {
        // Another load may have kept a copy while this one compiled.
        if (platform::files::fileExists(cached)) {
            // The bundle compiled here replaces that copy. If removing or moving throws, the catch
            // below still returns the temporary bundle.
            platform::files::removeItem(cached);
        }
        platform::files::moveItem(temporary, cached);
        return cached;
    } catch (const std::exception& error) {
        logger.warning(std::string("Could not cache compiled model next to .mlpackage (") +
                       error.what() + "); using temp path.");
        return temporary;
    }
}

}  // namespace sonavex
