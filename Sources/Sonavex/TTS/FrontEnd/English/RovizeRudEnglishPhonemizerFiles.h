#pragma once

#include <filesystem>
#include <optional>

#include "Sonavex/Shared/Download/DownloadProgress.h"

// The files the Kokoro English phonemizer reads, fetched for Kokoro and Corvina with Kokoro's
// lines (on the "RovizeRudResourceDownloader" logger): the English G2P model's files
// (G2PModelFiles.h) and the English lexicon (EnglishFrontEndFiles.h) in the "kokoro" folder of
// a models folder, the caller's, else the synthesis cache root's "Models", and the shared G2P
// model's files. Stateless free functions, safe on any thread; each blocks on its downloads.
namespace sonavex::RovizeRudEnglishPhonemizerFiles {

// Downloads the Kokoro repository's "g2p-only" variant unless the three names of the English
// model exist in "kokoro". Throws the cache root's and the download's errors.
void ensureG2PAssets(const std::optional<std::filesystem::path>& directory,
                     const DownloadProgressHandler& progressHandler = {});

// The "kokoro" folder once "us_lexicon_cache.json" is there. Any failure is a warning
// ("English lexicon cache unavailable (<description>) — falling back to BART G2P only") and no
// folder.
std::optional<std::filesystem::path> ensureEnglishLexicon(
    const std::optional<std::filesystem::path>& directory);

// Everything the phonemizer reads, below the default models folder: the G2P assets, the shared
// G2P model's files, then the English lexicon (whose absence is only a warning). Throws the
// first two steps' errors.
void ensureEnglishFrontEnd();

}  // namespace sonavex::RovizeRudEnglishPhonemizerFiles
