/*
 * Resolves resource files against a folder that can be changed while the program runs. The choice
 * is one process-wide optional path guarded by a mutex.
 */
#include "Sonavex/Shared/EngineResources.h"

#include <mutex>
#include <utility>

#include "Platform/System/ProgramResources.h"

namespace sonavex::EngineResources {
namespace {

std::mutex locationMutex;
std::optional<std::filesystem::path> chosenLocation;

}  // namespace

std::optional<std::filesystem::path> resource(std::string_view name, std::string_view extension) {
    // Copied under the lock, so that the file lookup runs without holding it.
    std::optional<std::filesystem::path> folder;
    {
        const std::lock_guard lock(locationMutex);
        folder = chosenLocation;
    }
    return platform::system::programResource(name, extension, folder);
}

void setLocation(std::optional<std::filesystem::path> folder) {
    const std::lock_guard lock(locationMutex);
    chosenLocation = std::move(folder);
}

}  // namespace sonavex::EngineResources
