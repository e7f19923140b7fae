#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/Net/URL.h"
#include "Sonavex/Repo.h"

// Single files of the Kokoro repository at revision "main": their address and the plain fetch
// the downloader uses for voices and front-end files. Requests carry no authorization and go
// through the hub client's shared session. Any thread.
namespace sonavex::RovizeRudHubFile {

// The hub's base URL, "/", the repository after the override map, "/resolve/main/" and the
// path. Throws ModelRegistry::Error::invalidURL with the text when it does not parse.
platform::net::URL url(Repo repo, std::string_view filePath);

// One GET of the file, logged at debug level ("Fetching <description> from <url>"); the body of
// a 2xx answer. Throws ModelRegistry::Error for the URL, AssetDownloader::Error::invalidResponse
// for another status, and transport errors as they come.
std::string fetch(Repo repo, std::string_view filePath, const std::string& description);

// fetch, then the body written atomically to the destination and "Cached <file> (<kb> KB)" logged
// at info level. Nothing is written when the fetch fails.
void fetchToFile(Repo repo, std::string_view filePath, const std::string& description,
                 const std::filesystem::path& destination);

}  // namespace sonavex::RovizeRudHubFile
