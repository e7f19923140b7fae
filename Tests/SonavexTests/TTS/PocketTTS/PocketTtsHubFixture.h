#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "SonavexTestSupport/ModelHubFixture.h"
#include "SonavexTestSupport/PocketTtsPackWriter.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {

// The loopback hub serving "Brintel/pocket-tts-coreml" as the pack writer lays it out, and a
// base folder of the test's own for the Pocket cache (its repository root below "Models").
class PocketTtsHubFixture : public ModelHubFixture {
  protected:
    std::filesystem::path servedRepository() const {
        return testsupport::pocket::pocketRepository(served.path());
    }
    std::filesystem::path cacheRepository() const { return base.path() / "Models/pocket-tts"; }
    std::filesystem::path languageRoot(std::string_view language) const {
        return cacheRepository() / "v2.1" / language;
    }

    // The hub path of a file of the repository.
    static std::string resolvePath(std::string_view file) {
        return testsupport::LoopbackHub::resolvePath("Brintel/pocket-tts-coreml", "main", file);
    }
    // The paths of the file fetches so far, without the repository's prefix.
    std::vector<std::string> fetchedFiles() const {
        const std::string prefix = resolvePath("");
        std::vector<std::string> files;
        for (const auto& path : requestPaths("/resolve/")) {
            files.push_back(path.substr(prefix.size()));
        }
        return files;
    }
    bool fetched(std::string_view file) const {
        const auto files = fetchedFiles();
        return std::find(files.begin(), files.end(), file) != files.end();
    }

    std::vector<std::string> logged(std::string_view category) const {
        return capture.messages(category);
    }
    bool loggedLine(std::string_view category, std::string_view line) const {
        const auto lines = logged(category);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    testsupport::TemporaryDirectory base;
};

}  // namespace sonavex::tests
