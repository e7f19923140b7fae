/*
 * Supplies the default model settings for given compute units and composes the models path, both
 * built afresh on each call.
 */
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

#include "Platform/System/StandardFolders.h"

namespace sonavex::MLModelConfigurationUtils {

platform::ml::MLModelConfiguration defaultConfiguration(platform::ml::MLComputeUnits computeUnits) {
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits;
    configuration.allowLowPrecisionAccumulationOnGPU = true;
    return configuration;
}

std::filesystem::path defaultModelsDirectory(std::optional<Repo> repo) {
    auto directory = platform::system::applicationSupportDirectory() / "Sonavex" / "Models";
    if (repo) {
        // Appending an absolute path would replace everything before it, so the folder name must
        // be relative.
        directory /= std::filesystem::path(folderName(*repo));
    }
    return directory;
}

}  // namespace sonavex::MLModelConfigurationUtils
