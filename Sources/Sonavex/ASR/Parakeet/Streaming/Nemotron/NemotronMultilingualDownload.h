#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/SharedNemotronMultilingualModels.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"

namespace sonavex {

// Finding and fetching the multilingual streaming models: one hub repository holds a folder per
// language group and chunk length ("latin/1120ms"), cached below the engine's model cache (or
// a caller's base folder) in "nemotron-multilingual".
namespace NemotronMultilingualDownload {

// "latin" when the lower-cased code begins with "en", "es", "fr", "it", "pt" or "de" (so en-US,
// DE_ch and english); "multilingual" for every other code, the empty one too.
std::string languageDirectory(std::string_view languageCode);

// The variant's path below the repository folder: group "/" chunk length "ms".
std::string variantSubPath(std::string_view languageCode, std::int64_t chunkMs);

// base (or the engine's models folder) / "nemotron-multilingual" / variantSubPath.
std::filesystem::path variantFolder(std::string_view languageCode, std::int64_t chunkMs,
                                    const std::optional<std::filesystem::path>& base);

// Whether the folder holds a whole variant: "metadata.json", "tokenizer.json", an encoder and
// a decode path (a fused network, or the bare decoder and joint), compiled or as packages,
// with nothing left incomplete by a cut-off download.
bool variantIsComplete(const std::filesystem::path& folder);

// Whether "tokenizer.json" is damaged: some entry other than the blank's (by the metadata's
// blankIdx) holds the piece "<blank>" under a decimal key. Any failure to read either file
// answers false.
bool tokenizerHasCorruptBlankEntry(const std::filesystem::path& tokenizerPath,
                                   const std::filesystem::path& metadataPath);

// The variant folder for the language and chunk length, downloaded (without any ".mlpackage")
// unless it is already whole in the cache. A cached variant with a damaged tokenizer gets the
// file fetched again; when that fails the old file is put back with a warning, and the cached
// folder is still returned. Other download errors are thrown.
std::filesystem::path downloadVariant(std::string_view languageCode, std::int64_t chunkMs,
                                      const std::optional<std::filesystem::path>& base,
                                      const DownloadProgressHandler& progressHandler = {});

// downloadVariant, then the shared preload of the folder with the caller's configuration, under
// the model hub's one recovery from a damaged cache (the repository folder deleted, the variant
// fetched and preloaded again).
SharedNemotronMultilingualModels downloadAndPreloadShared(
    std::string_view languageCode, std::int64_t chunkMs,
    const std::optional<std::filesystem::path>& base,
    const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
    const DownloadProgressHandler& progressHandler = {});

}  // namespace NemotronMultilingualDownload

}  // namespace sonavex
