#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ModelNames/Repo.h"

// The models that come with the program on this platform and stand for a hub entry's models,
// so that loading that entry needs no network. One entry has one: Repo::vad, whose detector
// model is the public Silero voice-activity model v5 run through its chunk adapter
// (Platform/ML/OnnxRuntime/SileroVoiceActivityAdapter.h). Setup lays that file out in the
// user's cache folder before every build and run, and the build records where; the program
// looks there, as it finds the model runtime's library by the run path the build recorded.
//
// The locations are process-wide and guarded by a lock.
namespace sonavex::PackagedModels {

// The file packaged for the entry, where it has one (whether or not the file is there).
std::optional<std::filesystem::path> location(Repo repo);

// Puts the entry's packaged file elsewhere; none leaves the entry to the hub like any other.
// For embedding programs that ship the file themselves, and for tests of the hub.
void setLocation(Repo repo, std::optional<std::filesystem::path> file);

// The entry's models loaded from its packaged file, keyed by the names asked for, when the
// file stands for every one of those names and is there; none otherwise, and then the hub
// serves them. The load's errors (a damaged file) pass through.
std::optional<std::map<std::string, std::shared_ptr<platform::ml::MLModel>>> load(
    Repo repo, const std::vector<std::string>& modelNames,
    const platform::ml::MLModelConfiguration& configuration);

}  // namespace sonavex::PackagedModels
