#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModel.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/MultiArrayValues.h"
#include "TestSupport/OnnxTestGraphs.h"
#include "TestSupport/RuntimeTelemetry.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

using namespace platform::ml;

namespace {

std::vector<std::string> entriesUnder(const std::filesystem::path& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        entries.push_back(entry.path().lexically_relative(folder).string());
    }
    return entries;
}

// The runtime keeps a usage queue and a device id in the user's cache folder unless told not
// to; the program must tell it so itself, since a caller's environment may even ask for it.
// Each test runs in a process of its own, so this is the first use of the runtime here.
TEST(OnnxRuntimeTelemetryTest, RunningAModelLeavesNothingInTheUsersFolders) {
    std::vector<std::unique_ptr<testsupport::ScopedEnvironmentVariable>> notABuildMachine;
    for (const char* name : testsupport::buildMachineVariables) {
        notABuildMachine.push_back(
            std::make_unique<testsupport::ScopedEnvironmentVariable>(name, std::nullopt));
    }
    const testsupport::TemporaryDirectory home;
    const testsupport::TemporaryDirectory cache;
    const testsupport::ScopedEnvironmentVariable homeVariable("HOME", home.path().string());
    const testsupport::ScopedEnvironmentVariable cacheVariable("XDG_CACHE_HOME",
                                                               cache.path().string());
    const testsupport::ScopedEnvironmentVariable askedFor("ORT_DISABLE_TELEMETRY", "0");

    const auto model = MLModel::load(testsupport::onnxTestGraph("affine"));
    const auto input = MLFeatureValue::fromMultiArray(
        testsupport::filled({2, 3}, {1, 2, 3, 4, 5, 6}, MLMultiArrayDataType::float32));
    const auto outputs = model->prediction(MLDictionaryFeatureProvider({{"x", input}}));
    ASSERT_EQ(testsupport::valuesOf(*outputs->featureValue("y")->multiArrayValue()).size(), 8u);

    EXPECT_EQ(entriesUnder(cache.path()), std::vector<std::string>{});
    EXPECT_EQ(entriesUnder(home.path()), std::vector<std::string>{});
}

// The guard must be where it can fail: the same run with the runtime's environment made bare,
// as any program could make it, does leave the runtime's telemetry in the user's folders, so
// the guarded run's empty folders are the guard's doing. Each run is a process of its own with
// an empty home, cache and temporary folder, whose environment asks for the telemetry and holds
// nothing else: the runtime keeps no telemetry where it finds a build machine's variables (CI,
// GITHUB_ACTIONS and the like), and the bare run would then prove nothing. The temporary folder
// is the run's own, so that neither run leaves anything in the machine's, and the guarded one
// must leave nothing in it either.
TEST(OnnxRuntimeTelemetryTest, TheBareRuntimeLeavesItsTelemetryAndThePlatformsEnvironmentNothing) {
    const auto model = testsupport::onnxTestGraph("affine");
    struct Run {
        const char* mode;
        bool leavesTelemetry;
    };
    for (const Run& run : {Run{"guarded", false}, Run{"bare", true}}) {
        SCOPED_TRACE(run.mode);
        const testsupport::TemporaryDirectory folder;
        const auto home = folder / "home";
        const auto cache = folder / "cache";
        const auto temporary = folder / "tmp";
        for (const auto& place : {home, cache, temporary}) {
            std::filesystem::create_directories(place);
        }
        const auto output = folder / "output.txt";
        const auto child = testsupport::spawnChild(
            {"env", "-i", "HOME=" + home.string(), "XDG_CACHE_HOME=" + cache.string(),
             "TMPDIR=" + temporary.string(), "ORT_DISABLE_TELEMETRY=0",
             TALVORO_RUNTIME_TELEMETRY_PROBE, run.mode, model.string()},
            {.file = output, .errorsWithOutput = true});
        ASSERT_TRUE(child) << "the probe did not start";
        ASSERT_EQ(testsupport::waitForChild(*child), 0) << platform::files::readContents(output);
        // y[0][0] = 1·0 + 2·1 + 3·2 + 0: the graph ran.
        EXPECT_TRUE(platform::files::readContents(output).starts_with("8 "))
            << platform::files::readContents(output);

        std::vector<std::string> telemetry;
        for (const auto& place : {home, cache}) {
            for (const auto& entry : entriesUnder(place)) {
                if (testsupport::isRuntimeTelemetryName(
                        std::filesystem::path(entry).filename().string())) {
                    telemetry.push_back((place.filename() / entry).string());
                }
            }
        }
        if (run.leavesTelemetry) {
            EXPECT_FALSE(telemetry.empty())
                << "the bare runtime left no telemetry: the guarded run proves nothing";
            // Its session files (".ses", "mat-debug-<pid>.log") go to the temporary folder.
            EXPECT_FALSE(entriesUnder(temporary).empty())
                << "the bare runtime left nothing in its temporary folder: the guarded run's "
                   "empty one proves nothing";
        } else {
            EXPECT_EQ(telemetry, std::vector<std::string>{});
            EXPECT_EQ(entriesUnder(home), std::vector<std::string>{});
            EXPECT_EQ(entriesUnder(cache), std::vector<std::string>{});
            EXPECT_EQ(entriesUnder(temporary), std::vector<std::string>{});
        }
    }
}

}  // namespace
