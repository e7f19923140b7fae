/*
 * Judges from a path alone whether a download leaves an entry out, and fetches single files of the
 * repository. The filter splits the path into components and tests them in turn, while the fetch
 * fixes the repository and passes the body check on to HubFile.
 */
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsPackFetch.h"

#include <algorithm>
#include <vector>

#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/Download/HubFile.h"

namespace sonavex::PocketTtsPackFetch {

namespace {

// The views point into the caller's characters and own nothing. "a//b/" gives "a" and "b".
std::vector<std::string_view> pathComponents(std::string_view path) {
    std::vector<std::string_view> components;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view component = path.substr(0, slash);
        if (!component.empty()) {
            components.push_back(component);
        }
        // npos + 1 wraps to 0, so without this case the last component would be read again
        // forever.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return components;
}

}  // namespace

bool shouldSkipAsset(std::string_view path, const std::set<std::string>& required) {
    const auto components = pathComponents(path);
    if (components.empty()) {
        return false;
    }
    const std::string_view last = components.back();
    if (last == ".DS_Store" || last == "verify.wav") {
        return true;
    }
    if (last.ends_with(".mlpackage") || path.find(".mlpackage/") != std::string_view::npos) {
        return true;
    }
    const auto bundle = std::find_if(components.begin(), components.end(), [](auto component) {
        return component.ends_with(".mlmodelc");
    });
    // `required` holds bare bundle names, so a file deep inside a bundle is judged by the bundle's
    // own component.
    if (bundle != components.end() && !required.contains(std::string(*bundle))) {
        return true;
    }
    // Whole components are compared, so "constants_bin" is kept.
    return std::find(components.begin(), components.end(), "constants") != components.end();
}

std::size_t fetchRepositoryFile(std::string_view filePath, const std::string& description,
                                const std::filesystem::path& destination, const BodyCheck& check,
                                const AppLogger& logger) {
    return HubFile::fetchToFile(
        {.repo = Repo::pocketTts,
         .path = std::string(filePath),
         .description = description,
         .refusedOffline = true},
        destination, [&check](std::string_view body, int) { check(body); }, logger);
}

}  // namespace sonavex::PocketTtsPackFetch
