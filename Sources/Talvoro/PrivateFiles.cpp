#include "Talvoro/PrivateFiles.h"

#include <string>

#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Talvoro/AppIdentity.h"

namespace talvoro::PrivateFiles {

namespace {

namespace files = platform::files;

bool narrowed(const std::filesystem::path& item) {
    try {
        return files::restrictToOwner(item);
    } catch (const platform::Error&) {
        return false;
    }
}

// The items narrowed in the place and below it.
std::size_t narrowPlace(const std::filesystem::path& place) {
    std::size_t count = narrowed(place) ? 1 : 0;
    // A symbolic link is not a folder of ours to walk into.
    if (files::attributesOfItem(place).type != files::FileType::directory) {
        return count;
    }
    auto items = files::DirectoryEnumerator::make(place);
    if (!items) {
        return count;
    }
    while (const auto item = items->next()) {
        count += narrowed(*item) ? 1 : 0;
    }
    return count;
}

}  // namespace

std::size_t narrow(const std::vector<std::filesystem::path>& places) {
    std::size_t count = 0;
    std::string named;
    for (const auto& place : places) {
        std::size_t inPlace = 0;
        try {
            if (!files::fileExists(place)) {
                continue;
            }
            inPlace = narrowPlace(place);
        } catch (const platform::Error&) {
            continue;
        }
        if (inPlace > 0) {
            named += (named.empty() ? "" : ", ") + place.string();
            count += inPlace;
        }
    }
    if (count > 0) {
        platform::log::Logger(std::string(AppIdentity::kIdentifier), std::string(kLogCategory))
            .log(platform::log::LogType::defaultType,
                 "Made " + std::to_string(count) +
                     (count == 1 ? " file or folder" : " files and folders") +
                     " that other users could open readable by this user alone: " + named);
    }
    return count;
}

}  // namespace talvoro::PrivateFiles
