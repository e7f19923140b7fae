#pragma once

#include <filesystem>
#include <memory>

#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxTables.h"
#include "Sonavex/TTS/Chatterbox/Tokenizer/ChatterboxTokenizer.h"

// The three files of the multilingual Chatterbox repository that live beside its models
// ("tables/tables.safetensors", "tables/voice-default.safetensors" and
// "tokenizer/grapheme_mtl_merged_expanded_v1.json", in that order): fetching the missing ones,
// reading and cross-checking them, and the one repair of a set that does not read.
namespace sonavex::ChatterboxAuxAssets {

struct Loaded {
    std::shared_ptr<const ChatterboxTokenizer> tokenizer;
    std::shared_ptr<const ChatterboxTables> tables;
    std::shared_ptr<const ChatterboxTables::Voice> voice;
};

// Fetches every file missing below `repoDir` from base URL + "/" + the mapped
// "Brintel/chatterbox-multilingual-coreml" + "/resolve/main/" + path (one plain GET on the hub
// session, logged at debug as "Fetching chatterbox <path> from <url>") and writes each 2xx body
// atomically. Throws, leaving the files already fetched in place: ModelRegistry::Error
// invalidURL, AssetDownloader::Error::invalidResponse labelled "chatterbox <path>" with the
// status, the transport's and the file system's errors.
void ensureAuxAssets(const std::filesystem::path& repoDir, const AppLogger& logger);

// The tokenizer, the tables, the voice, the tables and voice checked against the models and the
// tokenizer's ids against the text table, in that order; the first error is thrown.
Loaded loadAux(const std::filesystem::path& repoDir);

// loadAux, repaired once when it fails: offline, a warning "Offline mode: aux assets failed to
// load and re-fetch blocked. <error>" and the error thrown; a cancellation thrown silently;
// otherwise a warning "Aux assets failed to load (<error>); re-fetching", the three files
// deleted, fetched again and read once more, whose error is thrown.
Loaded loadWithRepair(const std::filesystem::path& repoDir, const AppLogger& logger);

}  // namespace sonavex::ChatterboxAuxAssets
