/*
 * Builds names around a random UUID and places them in the temporary folder; uniqueness rests on
 * the UUID alone, as the disk is not checked for an existing file.
 */
#include "Platform/System/TemporaryFiles.h"

#include "Platform/System/StandardFolders.h"
#include "Platform/System/UUID.h"

namespace platform::system {

std::string uniqueName(std::string_view prefix, std::string_view suffix) {
    std::string name(prefix);
    name += UUID::random().uuidString();
    name += suffix;
    return name;
}

std::filesystem::path uniqueTemporaryPath(std::string_view prefix, std::string_view suffix) {
    return temporaryDirectory() / uniqueName(prefix, suffix);
}

}  // namespace platform::system
