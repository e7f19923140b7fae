// Loading the voice-activity model through the model hub: a given base folder or the default
// one, the cache, the recovery from a damaged cache and offline mode; and from the file
// packaged with the program, which needs no hub.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModelError.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/ModelNames/ModelNamesVadAndEnhancement.h"
#include "Sonavex/ModelNames/PackagedModels.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/VAD/VadManager.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "TestSupport/ScriptedVadModel.h"

namespace fs = std::filesystem;
using sonavex::DownloadError;
using sonavex::ModelHub;
using sonavex::Repo;
using sonavex::VadConfig;
using sonavex::VadManager;
using namespace testsupport::vad;

namespace {

// Names the model both in the cache folder and in the hub's request paths.
const std::string modelFile(sonavex::ModelNames::VAD::sileroVadFile);

// Hides the packaged model for the length of a test and registers a scripted one under a fixed
// name. Nothing is on the hub until a test calls `publish`.
class VadManagerLoadingTest : public sonavex::tests::ModelHubFixture {
  protected:
    // The hub's tests run without the packaged model.
    VadManagerLoadingTest() : packagedModel_(sonavex::PackagedModels::location(Repo::vad)) {
        // A packaged model is used before the hub is asked, so with its location set the hub tests
        // would see no requests. The member initializer has already saved the old value by now;
        // clearing it earlier would save nothing.
        sonavex::PackagedModels::setLocation(Repo::vad, std::nullopt);
        platform::ml::registerProgrammaticModel(
            "scripted-vad-published",
            scriptedVadModel({.script = probabilitiesByChunk({0.25f, 0.75f})}));
    }

    // The location is shared by the whole process, so it has to be put back for the tests that run
    // afterwards.
    ~VadManagerLoadingTest() override {
        sonavex::PackagedModels::setLocation(Repo::vad, packagedModel_);
    }

    void publish() { publishModel(Repo::vad, modelFile, "scripted-vad-published"); }

    // Counts the requests for one file of the model, which gives the number of downloads.
    std::size_t markerFetches() const {
        return requestPaths("/resolve/main/" + modelFile + "/coremldata.bin").size();
    }

    bool loggedVad(const std::string& text) const {
        const auto lines = capture.messages("VadManager");
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    // The model answers with the script's probabilities, state carried.
    static void expectScriptedModel(VadManager& manager) {
        // A failed assertion leaves only this helper; the calling test goes on with its own
        // checks.
        ASSERT_TRUE(manager.isAvailable());
        // 8192 samples are two chunks of 4096, one for each scripted probability. 0.25 and 0.75
        // are exact as floats, so they can be compared for equality.
        const auto results = manager.process(std::vector<float>(8192, 0.1f));
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[0].probability, 0.25f);
        EXPECT_EQ(results[1].probability, 0.75f);
    }

    // Empty if no packaged location was set when the fixture was built.
    const std::optional<fs::path> packagedModel_;
};

}  // namespace

// The first manager downloads into the default folder, and a second one built afterwards has to
// work from that folder alone.
TEST_F(VadManagerLoadingTest, TheModelLoadsIntoTheDefaultFolderAndFromTheCacheAfterwards) {
    publish();
    ProgressLog progress;

    VadManager manager(VadConfig{.computeUnits = platform::ml::MLComputeUnits::cpuOnly},
                       progress.handler());

    expectScriptedModel(manager);
    EXPECT_TRUE(fs::exists(cacheFolder(Repo::vad) / modelFile / "coremldata.bin"));
    EXPECT_EQ(cacheFolder(Repo::vad), platform::system::applicationSupportDirectory() / "Sonavex" /
                                          "Models" / "silero-vad");
    EXPECT_EQ(markerFetches(), 1u);
    EXPECT_FALSE(progress.values.empty());
    EXPECT_TRUE(loggedVad("VAD model loaded successfully"));
    // The clock of the test does not move.
    EXPECT_TRUE(loggedVad("VAD system initialized in 0.00s"));

    // The total is compared, not just the marker file, so even a listing or a check against the
    // hub would be noticed.
    const auto requests = hub.requests().size();
    VadManager cached(VadConfig{});
    expectScriptedModel(cached);
    EXPECT_EQ(hub.requests().size(), requests);
}

// The `Models/silero-vad` part is added below the given base, and the default folder must not even
// be created.
TEST_F(VadManagerLoadingTest, AGivenBaseFolderHoldsTheModelsFolder) {
    publish();
    const auto base = home / "elsewhere";

    VadManager manager(VadConfig{}, base);

    expectScriptedModel(manager);
    EXPECT_TRUE(fs::exists(base / "Models" / "silero-vad" / modelFile / "coremldata.bin"));
    EXPECT_FALSE(fs::exists(cacheFolder(Repo::vad)));
}

// The first manager exists only to fill the cache. After the damage, loading fails once, the
// folder is deleted and the model fetched again, which makes two marker fetches in total.
TEST_F(VadManagerLoadingTest, ADamagedCacheIsPurgedAndFetchedAgainOnce) {
    publish();
    { VadManager first(VadConfig{}); }
    platform::files::writeAtomically(cacheFolder(Repo::vad) / modelFile / "coremldata.bin",
                                     "\x01\x02garbage");

    VadManager manager(VadConfig{});

    expectScriptedModel(manager);
    EXPECT_EQ(markerFetches(), 2u);
    EXPECT_TRUE(logged("First load failed: "));
    EXPECT_TRUE(logged("Deleting cache and re-downloading"));
}

// The model is published, so the failure comes from offline mode and not from a hub that lacks it.
// The empty request list shows that no attempt was made.
TEST_F(VadManagerLoadingTest, OfflineWithNothingCachedFailsWithTheHubsError) {
    publish();
    ModelHub::setOfflineMode(true);

    try {
        VadManager manager(VadConfig{});
        FAIL() << "loaded offline with nothing cached";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::modelMissing);
    }
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_FALSE(loggedVad("VAD model loaded successfully"));
}

// The model lies outside the cache and nothing is published, so the manager can only be using the
// object it was handed.
TEST_F(VadManagerLoadingTest, AModelGivenReadyIsUsedAsItIs) {
    platform::ml::writeProgrammaticModelFolder(home / "ready.mlmodelc", "scripted-vad-published");

    VadManager manager(VadConfig{}, platform::ml::MLModel::load(home / "ready.mlmodelc"));

    expectScriptedModel(manager);
    EXPECT_TRUE(loggedVad("VAD initialized with provided model"));
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(VadManagerLoadingTest, ThePackagedModelLoadsWithoutTheHubOrTheCache) {
    // The real weights: speech probabilities of a chunk of silence are low.
    ASSERT_TRUE(packagedModel_);
    // Puts back the location that the fixture cleared. With the hub offline and nothing cached,
    // the packaged file is the only source left.
    sonavex::PackagedModels::setLocation(Repo::vad, packagedModel_);
    ModelHub::setOfflineMode(true);
    ProgressLog progress;

    VadManager manager(VadConfig{}, progress.handler());

    ASSERT_TRUE(manager.isAvailable());
    const auto results = manager.process(std::vector<float>(8192, 0.0f));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_LT(results[0].probability, 0.1f);
    EXPECT_FALSE(results[1].isVoiceActive);
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_FALSE(fs::exists(cacheFolder(Repo::vad)));
    EXPECT_TRUE(logged("Found silero-vad packaged with the program, no download needed"));
    EXPECT_TRUE(loggedVad("VAD model loaded successfully"));
    ASSERT_FALSE(progress.values.empty());
    // Progress has to end at 1.0 even though nothing is downloaded, so that a caller waiting for
    // completion sees it.
    EXPECT_EQ(progress.values.back().fractionCompleted, 1.0);
}

// A location whose file is gone counts as no packaged model, and loading falls back to the hub.
TEST_F(VadManagerLoadingTest, WithoutThePackagedFileTheHubServesTheModel) {
    publish();
    sonavex::PackagedModels::setLocation(Repo::vad, home / "removed" / "silero_vad_v5.onnx");

    VadManager manager(VadConfig{});

    expectScriptedModel(manager);
    EXPECT_EQ(markerFetches(), 1u);
}

// Unlike a missing file, a damaged one is not replaced from the hub: the load fails with the
// file's path in the message, and no request is made.
TEST_F(VadManagerLoadingTest, ADamagedPackagedFileFailsToLoadNamingIt) {
    const auto damaged = home.write("silero_vad_v5.onnx", "not a graph");
    sonavex::PackagedModels::setLocation(Repo::vad, damaged);

    try {
        VadManager manager(VadConfig{});
        FAIL() << "loaded a damaged file";
    } catch (const platform::ml::MLModelError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr(damaged.string()));
    }
    EXPECT_TRUE(hub.requests().empty());
}
