#pragma once

#include <filesystem>
#include <optional>

#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ModelNames/Repo.h"

// The engine's default Core ML configuration and the default place of its model cache.
namespace sonavex::MLModelConfigurationUtils {

// A configuration running on `computeUnits` that lets the GPU accumulate in low precision;
// every other setting keeps the platform's default.
platform::ml::MLModelConfiguration defaultConfiguration(platform::ml::MLComputeUnits computeUnits);

// "Sonavex/Models" in the user's Application Support folder, followed by the repository's
// folder when one is given. Only the path is computed: nothing is created or looked at.
std::filesystem::path defaultModelsDirectory(std::optional<Repo> repo = std::nullopt);

}  // namespace sonavex::MLModelConfigurationUtils
