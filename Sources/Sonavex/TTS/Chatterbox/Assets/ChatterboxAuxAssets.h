#pragma once

#include <array>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/ModelBundle.h"
#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxTables.h"
#include "Sonavex/TTS/Chatterbox/Tokenizer/ChatterboxTokenizer.h"

// The files of a Chatterbox repository that live beside its models (for the multilingual one
// "tables/tables.safetensors", "tables/voice-default.safetensors" and
// "tokenizer/grapheme_mtl_merged_expanded_v1.json", in that order): fetching the missing ones,
// reading and cross-checking them, and their part in the hub's recovery of the bundle, which
// fetches the bundle again once when they do not read.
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

// The repository's models and auxiliary files as a model bundle of the root (the models in
// their order, then the auxiliary files), present when each exists: "<label> assets found in
// cache at <folder>" when they are, otherwise `downloading`, the hub's download of `variant`
// into the root and the missing auxiliary files fetched (ensureAuxAssets). Every error passes
// on as it comes.
ModelBundle bundle(const Source& source, const std::filesystem::path& root,
                   std::span<const std::string_view> models, std::optional<std::string> variant,
                   std::string foundLine, std::string downloading, const AppLogger& logger);

// The auxiliary files' part in one recovered load of a bundle: their reading, whose failure
// counts as damage a fresh download cures, and the lines the files' repair has always
// written: offline, a warning "Offline mode: aux assets failed to load and re-fetch blocked.
// <error>"; a cancellation, nothing; otherwise a warning "Aux assets failed to load (<error>);
// re-fetching" before the hub deletes the folder and fetches it again.
class Repair {
  public:
    explicit Repair(const AppLogger& logger) : logger_(logger) {}
    Repair(const Repair&) = delete;
    Repair& operator=(const Repair&) = delete;

    // Runs `read`, marking its failure as the auxiliary files' before passing it on.
    template <typename Read>
    auto read(Read&& read) {
        try {
            return read();
        } catch (...) {
            failed_ = true;
            throw;
        }
    }

    // The recovery of a load that reads the files through read(); it must outlive the load.
    ModelBundle::Recovery recovery(DownloadProgressHandler progressHandler) const;

  private:
    void tellFailure(const std::exception_ptr& failure) const;

    const AppLogger& logger_;
    bool failed_ = false;
};

struct Loaded {
    std::shared_ptr<const ChatterboxTokenizer> tokenizer;
    std::shared_ptr<const ChatterboxTables> tables;
    std::shared_ptr<const ChatterboxTables::Voice> voice;
};

// ensureAuxAssets of the multilingual repository, labelled "chatterbox".
void ensureAuxAssets(const std::filesystem::path& repoDir, const AppLogger& logger);

// The multilingual repository's source, labelled "chatterbox".
const Source& multilingualSource();

// The tokenizer, the tables, the voice, the tables and voice checked against the models and the
// tokenizer's ids against the text table, in that order; the first error is thrown.
Loaded loadAux(const std::filesystem::path& repoDir);

}  // namespace sonavex::ChatterboxAuxAssets
