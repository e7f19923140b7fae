#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/System/StandardFolders.h"
#include "Platform/Time/ManualClock.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {

// A loopback hub, reached through "REGISTRY_URL", that serves model repositories written as
// compiled-model folders of a programmatic model, and an Application Support folder of the
// test's own, so that the engine's default models folder is a fresh one. Waits of the engine
// run on a manual clock that nothing advances: a test never waits for a retry or a stall.
class ModelHubFixture : public ::testing::Test {
  protected:
    static constexpr const char* loadableModel = "test-identity";

    ModelHubFixture() {
        platform::time::setCurrentClock(clock);
        ::setenv("REGISTRY_URL", hub.baseURL().c_str(), 1);
        platform::ml::registerProgrammaticModel(
            loadableModel, {{}, [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
                                return platform::ml::MLFeatureDictionary{};
                            }});
    }

    // Puts a compiled model of `repo` on the hub: its marker and a weight file.
    void publishModel(Repo repo, const std::string& path,
                      const std::string& programmaticName = loadableModel) {
        platform::ml::writeProgrammaticModelFolder(served / std::string(remotePath(repo)) / path,
                                                   programmaticName);
        publishFile(repo, path + "/weights/weight.bin", std::string(4096, 'w'));
    }
    void publishFile(Repo repo, const std::string& path, std::string_view contents) {
        served.write(std::string(remotePath(repo)) + "/" + path, contents);
    }
    // Where publishFile puts a file of `repo`, for a file the test writes there itself.
    std::filesystem::path servedFile(Repo repo, std::string_view path) const {
        return served / std::string(remotePath(repo)) / path;
    }

    std::filesystem::path models() const {
        return MLModelConfigurationUtils::defaultModelsDirectory();
    }
    std::filesystem::path cacheFolder(Repo repo) const {
        return MLModelConfigurationUtils::defaultModelsDirectory(repo);
    }

    // The paths of the hub requests, in order; file fetches contain "/resolve/", listings
    // "/tree/".
    std::vector<std::string> requestPaths(std::string_view containing = "") const {
        std::vector<std::string> paths;
        for (const auto& request : hub.requests()) {
            if (request.path.find(containing) != std::string::npos) {
                paths.push_back(request.path);
            }
        }
        return paths;
    }

    bool logged(std::string_view text) const {
        const auto lines = capture.messages("DownloadUtils");
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    // Keeps every progress value, from whichever thread it comes.
    struct ProgressLog {
        std::mutex mutex;
        std::vector<DownloadProgress> values;

        DownloadProgressHandler handler() {
            return [this](const DownloadProgress& progress) {
                std::lock_guard lock(mutex);
                values.push_back(progress);
            };
        }
    };

    const std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    testsupport::TemporaryDirectory home;
    testsupport::TemporaryDirectory served;
    const platform::system::ScopedStandardFoldersOverride folders{home.path()};
    testsupport::LoopbackHub hub{served.path()};
    platform::log::ScopedLogCapture capture;
};

}  // namespace sonavex::tests
