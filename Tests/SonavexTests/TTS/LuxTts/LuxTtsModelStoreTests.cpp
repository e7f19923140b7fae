// The LuxTTS model store over the loopback hub: both variant folders with the shared vocoders,
// a warm cache without requests, a download for any missing file, the compute units of each
// model, the vocoders by bucket, and a failed load that leaves the store not loaded.

#include "Sonavex/TTS/LuxTts/Assets/LuxTtsModelStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"
#include "SonavexTestSupport/ScriptedLuxTtsModels.h"
#include "TestSupport/Failures.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/ModelLoadRecorder.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

using testsupport::failureOf;
namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using ::testing::Contains;

// Runs the model store against a loopback hub that serves a temporary folder, and watches it
// through the captured log, the recorded model loads and the hub's request list. A test either
// publishes the repository to the hub, so the store has to download it, or writes it straight into
// the store's own folder, so loading can do without the hub. Stores built on the same base share
// that folder, which is how a second store meets a warm cache. The accessors need loadIfNeeded()
// first and fail with notInitialized before it, after unload() and after a failed load.
constexpr const char* kLuxRepository = "Brintel/luxtts-coreml";

class LuxTtsModelStoreTest : public ::testing::Test {
  protected:
    // Set in the constructor body because the hub member must already exist to give its URL, and
    // before a test body builds a store. The final 1 replaces a value left by an earlier test,
    // whose hub is gone.
    LuxTtsModelStoreTest() { ::setenv("REGISTRY_URL", hub.baseURL().c_str(), 1); }

    void publish() {
        models.writeRepository(served.path() / kLuxRepository, {"gpu", "ane"},
                               testsupport::luxtts::luxTtsTokensText());
    }
    fs::path base() const { return work.path() / "models"; }
    fs::path folder() const { return base() / "luxtts"; }
    std::vector<std::string> lines(const char* category) const {
        return capture.messages(category);
    }
    // Matches by path ending because the temporary root differs from run to run. The count covers
    // every store of the test, since they share one recorder.
    std::size_t loadsOf(const std::string& path) const {
        const auto loads = recorder.loads();
        return static_cast<std::size_t>(
            std::count_if(loads.begin(), loads.end(),
                          [&](const auto& load) { return load.path.string().ends_with(path); }));
    }

    // Declaration order matters: the folder override and the hub take paths of directories
    // declared above them, and destruction in reverse order ends both before those directories go.
    testsupport::TemporaryDirectory home;
    testsupport::TemporaryDirectory served;
    testsupport::TemporaryDirectory work;
    const platform::system::ScopedStandardFoldersOverride folders{home.path()};
    testsupport::LoopbackHub hub{served.path()};
    platform::log::ScopedLogCapture capture;
    testsupport::ModelLoadRecorder recorder;
    testsupport::luxtts::ScriptedLuxTtsModels models{"luxtts-store"};
};

TEST_F(LuxTtsModelStoreTest, TheRepositoryFolderIsLuxtts) {
    EXPECT_EQ(folderName(Repo::luxtts), "luxtts");
}

TEST_F(LuxTtsModelStoreTest, DownloadsAVariantThenLoadsFromTheCacheWithoutARequest) {
    publish();
    LuxTtsModelStore store(base(), "gpu", std::nullopt);
    // Building a store loads nothing, so the accessor must fail here.
    EXPECT_EQ(failureOf<LuxTtsError>([&] { store.textEncoder(); }), LuxTtsError::notInitialized());
    store.loadIfNeeded();
    EXPECT_FALSE(hub.requests().empty());
    EXPECT_NE(store.textEncoder(), nullptr);
    EXPECT_NE(store.fmDecoder(), nullptr);
    EXPECT_EQ(store.tokenizer()->padId(), 0);
    EXPECT_THAT(lines("LuxTtsResourceDownloader"),
                Contains("Downloading LuxTTS CoreML assets (gpu/) from HuggingFace\u2026"));
    const auto storeLines = lines("LuxTtsModelStore");
    EXPECT_THAT(storeLines, Contains("Loading LuxTTS CoreML models (gpu/) from " +
                                     folder().string() + "\u2026"));
    EXPECT_THAT(storeLines, Contains("Loaded gpu/TextEncoder.mlmodelc"));
    EXPECT_THAT(storeLines, Contains("Loaded gpu/FmDecoder.mlmodelc"));
    // Only the prefix is compared, as the rest of the line carries a measured time. It must be the
    // last line, after each model's own.
    EXPECT_TRUE(storeLines.back().starts_with("LuxTTS models loaded in "));

    // Counted after the first store has downloaded, so a single further request by the warm store
    // would show.
    const auto requests = hub.requests().size();
    LuxTtsModelStore warm(base(), "gpu", std::nullopt);
    warm.loadIfNeeded();
    warm.loadIfNeeded();
    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_THAT(lines("LuxTtsResourceDownloader"),
                Contains("LuxTTS assets found in cache at " + folder().string()));
    // One load for each of the two stores: the repeated loadIfNeeded() on the warm one adds none.
    EXPECT_EQ(loadsOf("gpu/TextEncoder.mlmodelc"), 2u);
}

TEST_F(LuxTtsModelStoreTest, AMissingConfigurationAloneBringsADownload) {
    publish();
    LuxTtsModelStore store(base(), "ane", std::nullopt);
    store.loadIfNeeded();
    fs::remove(folder() / "config.json");
    const auto requests = hub.requests().size();
    // A fresh store is needed, because one that is already loaded returns from loadIfNeeded()
    // without loading again.
    LuxTtsModelStore again(base(), "ane", std::nullopt);
    again.loadIfNeeded();
    EXPECT_GT(hub.requests().size(), requests);
    EXPECT_TRUE(fs::exists(folder() / "config.json"));
}

TEST_F(LuxTtsModelStoreTest, ComputeUnitsFollowTheVariantUnlessOverridden) {
    publish();
    struct Case {
        const char* variant;
        std::optional<MLComputeUnits> override;
        MLComputeUnits encoder;
        MLComputeUnits vocoder;
    };
    // The variant moves only the encoder and decoder: with "ane" the vocoders stay on CPU and GPU.
    // An override applies to all of them, vocoders included.
    const Case cases[] = {
        {"gpu", std::nullopt, MLComputeUnits::cpuAndGPU, MLComputeUnits::cpuAndGPU},
        {"ane", std::nullopt, MLComputeUnits::cpuAndNeuralEngine, MLComputeUnits::cpuAndGPU},
        {"ane", MLComputeUnits::cpuOnly, MLComputeUnits::cpuOnly, MLComputeUnits::cpuOnly},
    };
    // The recorder keeps loads from earlier cases, and the two "ane" cases load the same files, so
    // the cpuOnly expectations hold only if unitsOf() answers from the latest load.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        LuxTtsModelStore store(base(), c.variant, c.override);
        store.loadIfNeeded();
        // Vocoders load when asked for, not in loadIfNeeded(), so both must be requested before
        // their units can be checked.
        store.vocoder(282);
        store.vocoder(555);
        EXPECT_EQ(recorder.unitsOf("TextEncoder.mlmodelc"), c.encoder);
        EXPECT_EQ(recorder.unitsOf("FmDecoder.mlmodelc"), c.encoder);
        EXPECT_EQ(recorder.unitsOf("Vocoder282.mlmodelc"), c.vocoder);
        EXPECT_EQ(recorder.unitsOf("Vocoder555.mlmodelc"), c.vocoder);
    }
}

TEST_F(LuxTtsModelStoreTest, VocodersLoadOncePerBucketAskedFor) {
    publish();
    LuxTtsModelStore store(base(), "gpu", std::nullopt);
    EXPECT_EQ(failureOf<LuxTtsError>([&] { store.vocoder(282); }), LuxTtsError::notInitialized());
    store.loadIfNeeded();
    const auto small = store.vocoder(282);
    EXPECT_EQ(store.vocoder(282), small);
    const auto large = store.vocoder(555);
    // 400 has no model file of its own and loads Vocoder555, yet it is kept under the number asked
    // for. It is therefore a different instance from the one for 555, and that file is loaded
    // twice, once for 555 and once for 400.
    const auto other = store.vocoder(400);
    EXPECT_NE(large, other);
    EXPECT_EQ(store.vocoder(400), other);
    EXPECT_EQ(loadsOf("vocoder/Vocoder282.mlmodelc"), 1u);
    EXPECT_EQ(loadsOf("vocoder/Vocoder555.mlmodelc"), 2u);

    // Unloading keeps the folder: vocoders load again, the encoder is gone.
    store.unload();
    EXPECT_EQ(failureOf<LuxTtsError>([&] { store.textEncoder(); }), LuxTtsError::notInitialized());
    EXPECT_EQ(failureOf<LuxTtsError>([&] { store.tokenizer(); }), LuxTtsError::notInitialized());
    EXPECT_NE(store.vocoder(282), nullptr);
    // The first load plus the one after unload(), which dropped the cached vocoder.
    EXPECT_EQ(loadsOf("vocoder/Vocoder282.mlmodelc"), 2u);
}

TEST_F(LuxTtsModelStoreTest, ALoadFailingAfterTheEncoderLeavesTheStoreNotLoaded) {
    // Written into the store's own folder, so no download replaces the token file that lacks "_".
    models.writeRepository(folder(), {"gpu"}, "no pad\t1\n");
    LuxTtsModelStore store(base(), "gpu", std::nullopt);
    EXPECT_EQ(failureOf<LuxTtsError>([&] { store.loadIfNeeded(); }),
              LuxTtsError::tokenizerFailed("tokens.txt has no pad token '_'"));
    // Models loaded before the tokenizer failed must not be handed out: the store is loaded as a
    // whole or not at all.
    EXPECT_EQ(failureOf<LuxTtsError>([&] { store.textEncoder(); }), LuxTtsError::notInitialized());
    EXPECT_EQ(failureOf<LuxTtsError>([&] { store.fmDecoder(); }), LuxTtsError::notInitialized());
    // The second call has to try again and meet the same error. Had the failed attempt counted as
    // loaded, it would return quietly.
    EXPECT_EQ(failureOf<LuxTtsError>([&] { store.loadIfNeeded(); }).errorCase(),
              LuxTtsError::Case::tokenizerFailed);

    // Mended, the next call loads all three rather than reporting success at once.
    platform::files::writeAtomically(folder() / "tokens.txt", "_\t3\n");
    store.loadIfNeeded();
    // The id is the number after the tab in the mended file, which shows that the file was read
    // again.
    EXPECT_EQ(store.tokenizer()->padId(), 3);
    EXPECT_NE(store.fmDecoder(), nullptr);
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(LuxTtsModelStoreTest, UnloadableModelsAndHubFailuresAreNamed) {
    models.writeRepository(folder(), {"gpu"}, testsupport::luxtts::luxTtsTokensText());
    // The decoder folder exists, so the cache looks complete and the failure comes from loading
    // the model, not from a missing file.
    platform::ml::writeProgrammaticModelFolder(folder() / "gpu/FmDecoder.mlmodelc",
                                               "luxtts-no-such-model");
    LuxTtsModelStore store(base(), "gpu", std::nullopt);
    const auto corrupted = failureOf<LuxTtsError>([&] { store.loadIfNeeded(); });
    EXPECT_EQ(corrupted.errorCase(), LuxTtsError::Case::corruptedModel);
    // The error names the model by its path relative to the repository folder, variant included.
    EXPECT_EQ(corrupted.values().front(), "gpu/FmDecoder.mlmodelc");
    EXPECT_EQ(failureOf<LuxTtsError>([&] { store.textEncoder(); }), LuxTtsError::notInitialized());

    // Nothing was published in this test, so the hub has no files to serve, and the new base holds
    // no cache to fall back on.
    LuxTtsModelStore missing(work.path() / "elsewhere", "gpu", std::nullopt);
    EXPECT_EQ(failureOf<LuxTtsError>([&] { missing.loadIfNeeded(); }).errorCase(),
              LuxTtsError::Case::downloadFailed);
    // Shows that the hub was really asked. The first store had its files in place.
    EXPECT_FALSE(hub.requests().empty());
}

TEST_F(LuxTtsModelStoreTest, WithoutAFolderTheCacheRootModelsFolderIsUsed) {
    publish();
    // With no base given, the store picks its own folder under the home directory, which the
    // fixture points at a temporary one.
    LuxTtsModelStore store(std::nullopt, "gpu", std::nullopt);
    store.loadIfNeeded();
    EXPECT_TRUE(
        fs::exists(platform::system::homeDirectory() / ".cache/sonavex/Models/luxtts/tokens.txt"));
}

}  // namespace
}  // namespace sonavex::tests
