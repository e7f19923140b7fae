/*
 * Maps a hub entry to a local file and the function that loads it, in one process-wide table
 * behind a mutex. The location functions read or replace a row's path under the lock. A load
 * copies the row out under the lock, then checks the request and the file, and only then runs the
 * row's loader.
 */
#include "Sonavex/ModelNames/PackagedModels.h"

#include <algorithm>
#include <mutex>
#include <string_view>

#include "Platform/ML/OnnxRuntime/SileroVoiceActivityAdapter.h"
#include "Sonavex/ModelNames/ModelNamesVadAndEnhancement.h"

namespace sonavex::PackagedModels {

namespace fs = std::filesystem;

namespace {

using LoadFile = std::shared_ptr<platform::ml::MLModel> (*)(
    const fs::path&, const platform::ml::MLModelConfiguration&);

// The build's record of where setup laid out the voice-activity weights.
constexpr std::string_view builtVoiceActivityModel = SONAVEX_PACKAGED_VAD_MODEL;

struct Entry {
    Repo repo;
    // The one model name of the entry that the file stands for.
    std::string_view modelName;
    LoadFile loadFile;
    std::optional<fs::path> location;
};

struct Table {
    std::mutex lock;
    std::vector<Entry> entries{
        {Repo::vad, ModelNames::VAD::sileroVadFile, &platform::ml::loadSileroVoiceActivityAdapter,
         fs::path(builtVoiceActivityModel)},
    };

    // The caller must hold the lock for as long as it uses the pointer, which reaches into the
    // table itself.
    Entry* find(Repo repo) {
        const auto found = std::ranges::find(entries, repo, &Entry::repo);
        return found == entries.end() ? nullptr : &*found;
    }
};

Table& table() {
    static Table instance;
    return instance;
}

}  // namespace

std::optional<fs::path> location(Repo repo) {
    auto& packaged = table();
    const std::lock_guard guard(packaged.lock);
    const auto* entry = packaged.find(repo);
    return entry == nullptr ? std::nullopt : entry->location;
}

void setLocation(Repo repo, std::optional<fs::path> file) {
    auto& packaged = table();
    const std::lock_guard guard(packaged.lock);
    // Only an entry that already has a row can be moved; for others the call does nothing.
    if (auto* entry = packaged.find(repo)) {
        entry->location = std::move(file);
    }
}

std::optional<std::map<std::string, std::shared_ptr<platform::ml::MLModel>>> load(
    Repo repo, const std::vector<std::string>& modelNames,
    const platform::ml::MLModelConfiguration& configuration) {
    // Copied out so that the lock is not held during the file check and the load; a location set
    // meanwhile counts from the next call.
    std::optional<fs::path> file;
    LoadFile loadFile = nullptr;
    std::string_view modelName;
    {
        auto& packaged = table();
        const std::lock_guard guard(packaged.lock);
        const auto* entry = packaged.find(repo);
        if (entry == nullptr) {
            return std::nullopt;
        }
        file = entry->location;
        loadFile = entry->loadFile;
        modelName = entry->modelName;
    }
    // all_of is true for an empty list, so without the first test a request for no models would
    // still load the file.
    const bool standsForAll =
        !modelNames.empty() &&
        std::ranges::all_of(modelNames, [&](const auto& name) { return name == modelName; });
    // With an error code, a failed file query counts as no file instead of throwing.
    std::error_code error;
    if (!standsForAll || !file || !fs::is_regular_file(*file, error)) {
        return std::nullopt;
    }
    const auto model = loadFile(*file, configuration);
    std::map<std::string, std::shared_ptr<platform::ml::MLModel>> models;
    for (const auto& name : modelNames) {
        // The names are all equal here, so a name asked for twice still gives one map entry.
        models.emplace(name, model);
    }
    return models;
}

}  // namespace sonavex::PackagedModels
