#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "Platform/Net/URL.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/AppLogger.h"

// One file of a hub repository at its "main" revision, fetched on its own beside the
// repository's download: a voice, a front-end table, a reference or a lexicon that a family
// keeps next to its models. One plain GET on the hub session (no token, no retry, no resume,
// no progress), the body held in memory. Stateless; safe on any thread.
namespace sonavex::HubFile {

// The hub's base URL, "/", the repository after the override map, "/resolve/main/" and the
// path. Throws ModelRegistry::Error::invalidURL with the text when it does not parse.
platform::net::URL url(Repo repo, std::string_view path);

struct Request {
    Repo repo;
    // The file's path in the repository.
    std::string path;
    // Names the file in log lines and errors.
    std::string description;
    // While the hub is offline: true fails with DownloadError::networkDisabled
    // "fetch(<description>)" before anything is sent; false sends the request all the same, as
    // the asset fetches that never looked at the switch always have.
    bool refusedOffline = false;
};

// The answer's body and its status, for a check that words its refusal as the hub's answer.
using BodyCheck = std::function<void(std::string_view body, int statusCode)>;

// The body of the file, logged at debug level "Fetching <description> from <url>". Throws
// networkDisabled as the request says, ModelRegistry::Error::invalidURL,
// AssetDownloader::Error::invalidResponse naming the description with the status for an answer
// outside 200 to 299, and the transport's errors as they come.
std::string fetch(const Request& request, const AppLogger& logger);

// fetch, then the check (when there is one; its error passes on as it comes), then the body
// written atomically to `destination`, whose folder must exist; returns the body's size.
// Nothing is written when any step fails.
std::size_t fetchToFile(const Request& request, const std::filesystem::path& destination,
                        const BodyCheck& check, const AppLogger& logger);

}  // namespace sonavex::HubFile
