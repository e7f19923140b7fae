#include "Sonavex/Shared/CompiledModelLoading.h"

#include "Platform/Files/FileManager.h"

namespace sonavex {

std::shared_ptr<platform::ml::MLModel> compileAndLoad(
    const std::filesystem::path& source, const platform::ml::MLModelConfiguration& configuration) {
    struct CompiledFolder {
        std::filesystem::path path;
        ~CompiledFolder() {
            try {
                platform::files::removeItemIfPresent(path);
            } catch (...) {
                // A leftover in the temporary folder is no reason to fail the load.
            }
        }
    };
    const CompiledFolder compiled{platform::ml::MLModel::compileModel(source)};
    return platform::ml::MLModel::load(compiled.path, configuration);
}

}  // namespace sonavex
