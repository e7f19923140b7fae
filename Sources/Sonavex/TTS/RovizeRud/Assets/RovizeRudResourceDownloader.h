#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/Shared/ModelBundle.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudVariant.h"

// Makes the files the Kokoro synthesizer reads present in the synthesis cache, fetching what is
// missing from the model hub. Presence is an existence test: nothing here checks a cached file
// (the cache migration, which runs first, is the one exception for stage models). The front-end
// operations of the same downloader are in RovizeRudFrontEndDownloads.h.
//
// Every `directory` argument is the models folder; without one it is the synthesis cache root
// followed by "Models" (the root is created when missing). A given folder never touches the root.
// The operations run on the caller's thread, take no lock and may run concurrently: writes are
// atomic, so two calls for one file both succeed and the later write wins.
namespace sonavex::RovizeRudResourceDownloader {

inline constexpr std::string_view modelsSubdirectory = "Models";
// The length of a binary voice pack: 510 rows of 256 little-endian 32-bit floats.
inline constexpr std::size_t voicePackByteCount = 522240;

// Category "RovizeRudResourceDownloader", shared by every operation of the downloader.
const AppLogger& logger();

// The `directory` given, else the cache root + "Models". Throws the cache root's error.
std::filesystem::path modelsDirectory(const std::optional<std::filesystem::path>& directory);

// The models folder + the variant repository's folder name (not created).
std::filesystem::path repositoryDirectory(RovizeRudVariant variant,
                                          const std::optional<std::filesystem::path>& directory);

// The variant's repository as a model bundle of the models folder: present when the seven
// stage bundles, "vocab.json" and the default voice exist, its lines as ensureModels says, the
// hub's errors passed on, a missing stage bundle RovizeRudError::modelNotLoaded(bundle name)
// and the runtime's refusal passed on.
ModelBundle bundle(RovizeRudVariant variant, const std::optional<std::filesystem::path>& directory);

// The cache migration of the variant's repository folder (RovizeRudModelCacheMigration.h), which
// runs before every presence test. Throws the migration's errors.
void repairCache(RovizeRudVariant variant, const std::optional<std::filesystem::path>& directory,
                 const DownloadProgressHandler& progressHandler = {});

// Runs the cache migration of the variant's repository folder, then returns the folder when the
// seven stage bundles, "vocab.json" and the default voice exist there; otherwise downloads the
// repository into the models folder first. Throws the migration's and the download's errors.
std::filesystem::path ensureModels(RovizeRudVariant variant,
                                   const std::optional<std::filesystem::path>& directory,
                                   const DownloadProgressHandler& progressHandler = {});

// The local ".bin" file of a voice ("<voice>.bin", under "voices/" for Mandarin and Japanese),
// returned untested when it exists. The name keeps only Unicode letters, numbers and "_", so no
// path can leave the folder. A fetched file must be exactly voicePackByteCount long; English,
// Spanish and French then try the JSON form at the repository root ("voices/<voice>.json") and
// write it as the ".bin". Throws RovizeRudError::downloadFailed ("Invalid voice name: <voice>")
// when nothing of the name is left, voiceNotFound when neither form arrives (nothing is written
// then), and folder or write errors as they come.
std::filesystem::path ensureVoicePack(const std::string& voice,
                                      const std::filesystem::path& repoDirectory,
                                      RovizeRudVariant variant);

}  // namespace sonavex::RovizeRudResourceDownloader
