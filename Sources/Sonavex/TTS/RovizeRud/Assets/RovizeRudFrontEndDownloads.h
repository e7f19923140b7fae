#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/TTS/G2P/G2PModelFiles.h"

// The downloader's operations for the language front ends: the shared English and multilingual
// grapheme-to-phoneme models and lexicons below the models folder's "kokoro", the Mandarin
// dictionaries, segmentation tables and polyphone files, and the Japanese dictionary, below a
// variant's repository folder. Models folder, logger and threading as in
// RovizeRudResourceDownloader.h. Optional assets (English lexicon, jieba tables, g2pW files)
// never throw: their absence is logged and reported as no folder, and the front end runs without.
namespace sonavex::RovizeRudResourceDownloader {

// The files whose presence makes a compiled bundle complete, in this order.
inline constexpr std::array<std::string_view, 5> compiledBundleFiles =
    G2PModelFiles::compiledBundleFiles;

// Downloads the shared Kokoro repository ("g2p-only") unless the three names of the English
// model exist in "kokoro". Throws the cache root's and the download's errors.
void ensureG2PAssets(const std::optional<std::filesystem::path>& directory,
                     const DownloadProgressHandler& progressHandler = {});

// Each multilingual bundle (decoder first) missing one of its compiledBundleFiles is downloaded
// whole as a sub-folder of the repository into "kokoro". Throws as ensureG2PAssets.
void ensureMultilingualG2PAssets(const std::optional<std::filesystem::path>& directory,
                                 const DownloadProgressHandler& progressHandler = {});

// The "kokoro" folder once "us_lexicon_cache.json" is there (fetched when missing, whatever an
// existing one holds). Any failure is a warning and no folder.
std::optional<std::filesystem::path> ensureEnglishLexicon(
    const std::optional<std::filesystem::path>& directory);

// Everything the English front end reads, below the default models folder: the G2P assets,
// the shared G2P model's files, then the English lexicon (whose absence is only a warning).
// Throws the first two steps' errors.
void ensureEnglishFrontEnd();

// A lexicon file of the repository root ("fr_lexicon_cache.json", "es_lexicon_cache.json") in
// "kokoro", fetched when missing. Every failure is thrown; nothing is logged here.
std::filesystem::path ensureLexiconCache(const std::string& fileName,
                                         const std::optional<std::filesystem::path>& directory);

// The Mandarin "g2p" folder with both pinyin dictionaries. Every failure is thrown. The progress
// handler is never called.
std::filesystem::path ensureMandarinG2P(const std::filesystem::path& repoDirectory,
                                        const DownloadProgressHandler& progressHandler = {});

// The "g2p" folder with the three jieba tables; a failure is a warning and no folder (tables
// already written stay).
std::optional<std::filesystem::path> ensureMandarinJiebaHmm(
    const std::filesystem::path& repoDirectory);

// The "g2pw" folder with its vocabulary and polyphone list, once the polyphone model bundle
// (which the Mandarin repository download brings) is there too; otherwise an info line and no
// folder. The bundle is only tested for.
std::optional<std::filesystem::path> ensureMandarinG2pw(const std::filesystem::path& repoDirectory);

// The Japanese "g2p" folder with the five dictionary files. A cached file that fails its check
// is logged, deleted and fetched again; a freshly fetched one is not checked. Every other
// failure is thrown.
std::filesystem::path ensureJapaneseG2P(const std::filesystem::path& repoDirectory);

}  // namespace sonavex::RovizeRudResourceDownloader
