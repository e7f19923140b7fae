#pragma once

// A loopback model hub serving the scripted Parakeet model folders under their repositories,
// with the engine's default models folder in a home folder of the test's own.

#include <algorithm>
#include <string>
#include <string_view>

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "SonavexTestSupport/ParakeetModelFolders.h"

namespace sonavex::tests {

class ParakeetHubFixture : public ModelHubFixture {
  protected:
    // Puts the version's repository on the hub; returns the vocabulary written.
    TokenVocabulary publish(AsrModelVersion version,
                            const testsupport::parakeet::ParakeetModelFolderOptions& options = {}) {
        return testsupport::parakeet::writeParakeetModelFolder(
            served / std::string(remotePath(repo(version))), version, options);
    }

    // The hub requests whose path ends with the text.
    std::size_t requestsEndingWith(std::string_view text) const {
        const auto paths = requestPaths();
        return static_cast<std::size_t>(
            std::count_if(paths.begin(), paths.end(),
                          [&](const std::string& path) { return path.ends_with(text); }));
    }

    // Fetches of a compiled model of the version's repository.
    std::size_t fetchesOf(AsrModelVersion version, const std::string& modelFile) const {
        const std::string prefix = "/" + std::string(remotePath(repo(version))) + "/resolve/";
        const auto paths = requestPaths();
        return static_cast<std::size_t>(
            std::count_if(paths.begin(), paths.end(), [&](const std::string& path) {
                return path.starts_with(prefix) && path.ends_with(modelFile + "/coremldata.bin");
            }));
    }

    bool loggedIn(std::string_view category, std::string_view text) const {
        const auto lines = capture.messages(category);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }
};

}  // namespace sonavex::tests
