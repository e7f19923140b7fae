#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "Sonavex/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxTables.h"
#include "Sonavex/TTS/Chatterbox/Tokenizer/ChatterboxTokenizer.h"

// The files of a Chatterbox repository that live beside its models (for the multilingual one
// "tables/tables.safetensors", "tables/voice-default.safetensors" and
// "tokenizer/grapheme_mtl_merged_expanded_v1.json", in that order): fetching the missing ones,
// reading and cross-checking them, and the one repair of a set that does not read.
namespace sonavex::ChatterboxAuxAssets {

// Where a repository's auxiliary files come from: the repository, the label its fetches are
// logged and reported under (followed by one space and the path), and the files in order.
struct Source {
    Repo repo;
    std::string_view label;
    std::span<const std::string_view> files;
};

// Fetches every file of `source` missing below `repoDir` from base URL + "/" + the mapped
// repository + "/resolve/main/" + path (one plain GET on the hub session, logged at debug as
// "Fetching <label> <path> from <url>") and writes each 2xx body atomically. Throws, leaving
// the files already fetched in place: ModelRegistry::Error invalidURL,
// AssetDownloader::Error::invalidResponse labelled "<label> <path>" with the status, the
// transport's and the file system's errors.
void ensureAuxAssets(const std::filesystem::path& repoDir, const Source& source,
                     const AppLogger& logger);

// Runs `load`, repaired once when it throws: offline, a warning "Offline mode: aux assets
// failed to load and re-fetch blocked. <error>" and the error thrown; a cancellation thrown
// silently; otherwise a warning "Aux assets failed to load (<error>); re-fetching", the files
// of `source` deleted, fetched again and `load` run once more, whose error is thrown.
void runWithRepair(const std::filesystem::path& repoDir, const Source& source,
                   const AppLogger& logger, const std::function<void()>& load);

struct Loaded {
    std::shared_ptr<const ChatterboxTokenizer> tokenizer;
    std::shared_ptr<const ChatterboxTables> tables;
    std::shared_ptr<const ChatterboxTables::Voice> voice;
};

// ensureAuxAssets of the multilingual repository, labelled "chatterbox".
void ensureAuxAssets(const std::filesystem::path& repoDir, const AppLogger& logger);

// The tokenizer, the tables, the voice, the tables and voice checked against the models and the
// tokenizer's ids against the text table, in that order; the first error is thrown.
Loaded loadAux(const std::filesystem::path& repoDir);

// loadAux of the multilingual repository under runWithRepair.
Loaded loadWithRepair(const std::filesystem::path& repoDir, const AppLogger& logger);

}  // namespace sonavex::ChatterboxAuxAssets
