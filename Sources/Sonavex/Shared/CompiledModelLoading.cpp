/*
 * Loads a model from a folder, preferring a compiled form over a package that must be compiled
 * first. Compilation leaves a folder on disk, which a scope guard removes once loading has
 * returned or thrown.
 */
#include "Sonavex/Shared/CompiledModelLoading.h"

#include <string>

#include "Platform/Files/FileManager.h"

namespace sonavex {

std::shared_ptr<platform::ml::MLModel> compileAndLoad(
    const std::filesystem::path& source, const platform::ml::MLModelConfiguration& configuration) {
    struct CompiledFolder {
        std::filesystem::path path;
        // Destructors are noexcept by default, so an exception escaping from the removal would end
        // the process.
        ~CompiledFolder() {
            try {
                platform::files::removeItemIfPresent(path);
            } catch (...) {
                // A leftover in the temporary folder is no reason to fail the load.
            }
        }
    };
    // The guard exists only once compilation has succeeded, and it outlives the load in the return
    // statement, which still reads the folder.
    const CompiledFolder compiled{platform::ml::MLModel::compileModel(source)};
    return platform::ml::MLModel::load(compiled.path, configuration);
}

std::shared_ptr<platform::ml::MLModel> loadCompiledOrPackage(
    const std::filesystem::path& folder, std::string_view name,
    const platform::ml::MLModelConfiguration& configuration) {
    const auto compiled = folder / (std::string(name) + ".mlmodelc");
    if (platform::files::fileExists(compiled)) {
        return platform::ml::MLModel::load(compiled, configuration);
    }
    const auto package = folder / (std::string(name) + ".mlpackage");
    if (platform::files::fileExists(package)) {
        return compileAndLoad(package, configuration);
    }
    return nullptr;
}

}  // namespace sonavex
