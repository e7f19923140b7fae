#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "Sonavex/Shared/AppLogger.h"

// The two ways files of the Pocket model repository reach the cache beside the sub-folder
// download: the filter that keeps a language-pack download to what the placement needs, and the
// fetch of one file from the repository's "main" revision.
namespace sonavex::PocketTtsPackFetch {

// Whether a pack download leaves out the entry at `path` (components split at "/", empty ones
// ignored), by the first rule that applies: a ".DS_Store" or "verify.wav" last component; a
// ".mlpackage" last component or a ".mlpackage/" inside the path; a first ".mlmodelc" component
// not in `required`; a "constants" component. Everything else is fetched.
bool shouldSkipAsset(std::string_view path, const std::set<std::string>& required);

// Throws, as the file's reader would, when a fetched body is not a file the reader accepts.
using BodyCheck = std::function<void(std::string_view body)>;

// Fetches `filePath` of the "Brintel/pocket-tts-coreml" repository's "main" revision
// (HubFile::fetchToFile: one plain GET on the hub session, no token, no retry), checks the
// body, then writes it to `destination` atomically; returns the body's size. Nothing is
// written when any step fails: ModelRegistry::Error::invalidURL for an address that does not
// parse, DownloadError::networkDisabled while the hub is offline (nothing is sent),
// AssetDownloader::Error::invalidResponse naming `description` for a status outside 200 to 299,
// the transport's error, the check's error, or the file system's.
std::size_t fetchRepositoryFile(std::string_view filePath, const std::string& description,
                                const std::filesystem::path& destination, const BodyCheck& check,
                                const AppLogger& logger);

}  // namespace sonavex::PocketTtsPackFetch
