#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"

namespace sonavex {

// Loads a model source (a package that does not load as it is) by compiling it first. The
// compiled folder serves this load alone and is removed afterwards, whether or not the load
// succeeds. Throws the model runtime's compile or load error.
std::shared_ptr<platform::ml::MLModel> compileAndLoad(
    const std::filesystem::path& source, const platform::ml::MLModelConfiguration& configuration);

// The model `name` of `folder`: its compiled form ("<name>.mlmodelc") when the folder holds
// one, otherwise its source package ("<name>.mlpackage") compiled for this load alone; null
// when the folder holds neither. Throws the model runtime's compile or load error.
std::shared_ptr<platform::ml::MLModel> loadCompiledOrPackage(
    const std::filesystem::path& folder, std::string_view name,
    const platform::ml::MLModelConfiguration& configuration);

}  // namespace sonavex
