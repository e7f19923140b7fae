#pragma once

#include <filesystem>
#include <memory>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"

namespace sonavex {

// Loads a model source (a package that does not load as it is) by compiling it first. The
// compiled folder serves this load alone and is removed afterwards, whether or not the load
// succeeds. Throws the model runtime's compile or load error.
std::shared_ptr<platform::ml::MLModel> compileAndLoad(
    const std::filesystem::path& source, const platform::ml::MLModelConfiguration& configuration);

}  // namespace sonavex
