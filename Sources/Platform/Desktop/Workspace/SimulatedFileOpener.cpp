/*
 * Each request goes through one recording step that stores it and answers with the current handled
 * setting, without looking at the path or the disk. The mutex covers the records and both
 * settings, so a test may change them while another thread makes requests.
 */
#include "Platform/Desktop/Workspace/SimulatedFileOpener.h"

#include <utility>

namespace platform::workspace {

bool SimulatedFileOpener::record(std::string action, const std::filesystem::path& path) {
    const std::lock_guard lock(mutex_);
    // Stored before the answer is given, so refused requests appear in the list too.
    requests_.push_back({std::move(action), path});
    return handled_;
}

bool SimulatedFileOpener::revealFile(const std::filesystem::path& file) {
    return record("reveal", file);
}

bool SimulatedFileOpener::openFolder(const std::filesystem::path& folder) {
    return record("folder", folder);
}

bool SimulatedFileOpener::openFile(const std::filesystem::path& file) {
    return record("file", file);
}

std::string SimulatedFileOpener::fileManagerName() {
    const std::lock_guard lock(mutex_);
    return fileManagerName_;
}

void SimulatedFileOpener::setFileManagerName(std::string name) {
    const std::lock_guard lock(mutex_);
    fileManagerName_ = std::move(name);
}

// Applies to later requests; answers already given and the list stay unchanged.
void SimulatedFileOpener::setHandled(bool handled) {
    const std::lock_guard lock(mutex_);
    handled_ = handled;
}

std::vector<SimulatedFileOpener::Request> SimulatedFileOpener::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace platform::workspace
