// The Tessaro downloads and model store over the loopback hub: a warm cache without requests,
// the download of what is missing into the root, the encoder loaded alone, buckets chosen
// before anything loads and loaded once, missing and unloadable bundles named by file, and
// unload keeping the folder.

#include "Sonavex/TTS/Tessaro/Assets/TessaroModelStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/Shared/Download/DownloadProgress.h"
#include "Sonavex/TTS/Tessaro/Assets/TessaroResourceDownloader.h"
#include "Sonavex/TTS/Tessaro/TessaroError.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"
#include "SonavexTestSupport/ScriptedTessaroModels.h"
#include "TestSupport/Failures.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/ModelLoadRecorder.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

// Path of the models on the hub, below its served folder. In the local root only the part after
// the slash is kept, as folderOf() shows.
constexpr const char* kTessaroRepository = "Brintel/tessaro-v2-coreml";

// A test chooses where the models start out. publishVariant() puts them on the hub, so they have
// to be downloaded, while writeTessaroModels(folderOf(...)) puts them straight into the local
// root, so the hub's request list should stay empty.
class TessaroModelStoreTest : public ::testing::Test {
  protected:
    // The body runs after the members are built, so the hub already has its address. The final 1
    // lets setenv replace the value set by the test before, which named that test's own hub.
    TessaroModelStoreTest() { ::setenv("REGISTRY_URL", hub.baseURL().c_str(), 1); }

    void publishVariant(TessaroVariant variant) {
        testsupport::tessaro::writeTessaroModels(served.path() / kTessaroRepository /
                                                 std::string(toString(variant)));
    }
    fs::path models() const { return work.path() / "models"; }
    fs::path folderOf(TessaroVariant variant) const {
        return models() / "tessaro-v2-coreml" / std::string(toString(variant));
    }
    // Messages come back oldest first, so the tests read the newest with back().
    std::vector<std::string> lines(const char* category) const {
        return capture.messages(category);
    }
    // Paths of the models loaded since the recorder started, file names only.
    std::vector<std::string> loadedFiles() const {
        std::vector<std::string> names;
        for (const auto& load : recorder.loads()) {
            names.push_back(load.path.filename().string());
        }
        return names;
    }
    // Runs the call and hands back the TessaroError it threw, so a test can compare the whole
    // error or only its case and values.
    static TessaroError failure(auto&& call) {
        return testsupport::failureOf<TessaroError>(std::forward<decltype(call)>(call));
    }

    // The order of these members matters: the folder override needs the path of home and the hub
    // that of served. Destruction runs backwards, so both end before their folders are removed.
    testsupport::TemporaryDirectory home;
    testsupport::TemporaryDirectory served;
    testsupport::TemporaryDirectory work;
    const platform::system::ScopedStandardFoldersOverride folders{home.path()};
    testsupport::LoopbackHub hub{served.path()};
    platform::log::ScopedLogCapture capture;
    testsupport::ModelLoadRecorder recorder;
};

// Both calls per variant go through the same root: the first has to fetch, the second has to
// return the same folder from what the first left there.
TEST_F(TessaroModelStoreTest, DownloadsEachVariantIntoTheRootThenFindsItWithoutARequest) {
    for (const auto variant : allCases<TessaroVariant>()) {
        const std::string raw(toString(variant));
        SCOPED_TRACE(raw);
        publishVariant(variant);
        std::vector<double> fractions;
        const fs::path folder = TessaroResourceDownloader::ensureModels(
            variant, models(), [&](const DownloadProgress& progress) {
                fractions.push_back(progress.fractionCompleted);
            });
        EXPECT_EQ(folder, folderOf(variant));
        EXPECT_FALSE(hub.requests().empty());
        EXPECT_FALSE(fractions.empty());
        EXPECT_TRUE(fs::exists(folder / "encoder.mlmodelc"));
        EXPECT_TRUE(fs::exists(folder / "synthesizer_f2048.mlmodelc"));
        EXPECT_EQ(lines("TessaroResourceDownloader").back(),
                  "Downloading Tessaro " + raw + " CoreML models from HuggingFace\u2026");

        // The request list still holds the downloads made so far, so the second call is judged by
        // an unchanged count rather than by an empty list.
        const auto requestsBefore = hub.requests().size();
        EXPECT_EQ(TessaroResourceDownloader::ensureModels(variant, models()), folder);
        EXPECT_EQ(hub.requests().size(), requestsBefore);
        EXPECT_EQ(lines("TessaroResourceDownloader").back(),
                  "Tessaro " + raw + " models found in cache at " + folder.string());
    }
}

// Nothing is published on the hub here, so a call succeeds only if it is content with the local
// folder.
TEST_F(TessaroModelStoreTest, AnyMissingNameDownloadsAndAHubFailureIsADownloadFailure) {
    testsupport::tessaro::writeTessaroModels(folderOf(TessaroVariant::micro));
    // Plain existence: an empty folder or a file under a bundle's name counts as present.
    fs::remove_all(folderOf(TessaroVariant::micro) / "synthesizer_f640.mlmodelc");
    // The empty folder could not be loaded as a model, yet it satisfies ensureModels(), which
    // checks names and leaves the contents to the later load.
    fs::create_directories(folderOf(TessaroVariant::micro) / "synthesizer_f640.mlmodelc");
    EXPECT_NO_THROW(TessaroResourceDownloader::ensureModels(TessaroVariant::micro, models()));
    EXPECT_TRUE(hub.requests().empty());

    // With the name gone the hub is asked and has nothing to give. The recorded requests show that
    // the failure came from a download attempt, not from the local check.
    fs::remove_all(folderOf(TessaroVariant::micro) / "synthesizer_f640.mlmodelc");
    const auto error =
        failure([&] { TessaroResourceDownloader::ensureModels(TessaroVariant::micro, models()); });
    EXPECT_EQ(error.errorCase(), TessaroError::Case::downloadFailed);
    EXPECT_FALSE(hub.requests().empty());
}

// The home override moves the default cache into a temporary folder, so the expected path is built
// from homeDirectory().
TEST_F(TessaroModelStoreTest, WithoutAFolderTheCacheRootModelsFolderIsUsed) {
    publishVariant(TessaroVariant::nano);
    TessaroModelStore store(TessaroVariant::nano, std::nullopt, MLComputeUnits::cpuOnly);
    store.loadIfNeeded();
    const fs::path cache = platform::system::homeDirectory() / ".cache/sonavex/Models";
    EXPECT_EQ(TtsCacheDirectory::ensureModels(), cache);
    EXPECT_TRUE(fs::exists(cache / "tessaro-v2-coreml/nano/encoder.mlmodelc"));
}

TEST_F(TessaroModelStoreTest, LoadingTakesTheEncoderAloneAndBucketsOnFirstUse) {
    testsupport::tessaro::writeTessaroModels(folderOf(TessaroVariant::micro));
    TessaroModelStore store(TessaroVariant::micro, models(), MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_EQ(failure([&] { store.encoder(); }), TessaroError::notInitialized());
    // Before any load there is no folder to load a bucket from, but the bucket is chosen first.
    EXPECT_EQ(failure([&] { store.synthesizer(300); }), TessaroError::notInitialized());
    // 300 frames fit a bucket and fail only for want of a folder. 2049 exceed the largest bucket,
    // 2048, so the overflow is reported even before a load.
    EXPECT_EQ(failure([&] { store.synthesizer(2049); }),
              TessaroError::durationOverflow(2049, 2048));

    store.loadIfNeeded();
    // The repeated call must change nothing: the recorder still lists a single encoder load.
    store.loadIfNeeded();
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_EQ(loadedFiles(), std::vector<std::string>{"encoder.mlmodelc"});
    EXPECT_EQ(recorder.unitsOf("encoder.mlmodelc"), MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_EQ(lines("TessaroModelStore").back(),
              "Tessaro micro encoder loaded from " + folderOf(TessaroVariant::micro).string());
    EXPECT_NE(store.encoder(), nullptr);

    struct Case {
        std::int64_t frames;
        std::int64_t bucket;
    };
    // The smallest bucket that holds the frames is taken: 256 frames stay in 256, 257 move up to
    // 384, and 1025 go straight to 2048. The rising order also fixes the order of the loads
    // checked below.
    const Case cases[] = {{1, 256},     {256, 256},   {257, 384},   {384, 384},
                          {1024, 1024}, {1025, 2048}, {1500, 2048}, {2048, 2048}};
    for (const auto& [frames, bucket] : cases) {
        const auto chosen = store.synthesizer(frames);
        EXPECT_EQ(chosen.bucket, bucket) << frames;
        EXPECT_NE(chosen.model, nullptr);
    }
    // Each bucket loaded once, in the order first asked for, on the store's units.
    EXPECT_EQ(loadedFiles(),
              (std::vector<std::string>{"encoder.mlmodelc", "synthesizer_f256.mlmodelc",
                                        "synthesizer_f384.mlmodelc", "synthesizer_f1024.mlmodelc",
                                        "synthesizer_f2048.mlmodelc"}));
    EXPECT_EQ(recorder.unitsOf("synthesizer_f384.mlmodelc"), MLComputeUnits::cpuAndNeuralEngine);
    // 300 and 384 frames share the 384 bucket, so equal pointers show that the loaded model is
    // handed out again.
    EXPECT_EQ(store.synthesizer(300).model, store.synthesizer(384).model);
    // The f2048 line is still the newest although 384 was asked for after it: a bucket already
    // loaded logs nothing.
    EXPECT_EQ(lines("TessaroModelStore").back(), "Tessaro micro synthesizer bucket f2048 loaded");

    // Too many frames fail before anything loads.
    const auto loadsBefore = recorder.loads().size();
    const auto overflow = failure([&] { store.synthesizer(2049); });
    EXPECT_EQ(overflow, TessaroError::durationOverflow(2049, 2048));
    EXPECT_EQ(recorder.loads().size(), loadsBefore);
}

TEST_F(TessaroModelStoreTest, MissingAndUnloadableBundlesAreNamedByFile) {
    const fs::path folder = folderOf(TessaroVariant::micro);
    testsupport::tessaro::writeTessaroModels(folder);
    TessaroModelStore store(TessaroVariant::micro, models(), MLComputeUnits::cpuOnly);
    store.loadIfNeeded();

    // The bundle disappears after loadIfNeeded() has accepted the folder, so its absence shows
    // only when 500 frames ask for the 512 bucket.
    fs::remove_all(folder / "synthesizer_f512.mlmodelc");
    auto error = failure([&] { store.synthesizer(500); });
    EXPECT_EQ(error, TessaroError::modelFileNotFound("synthesizer_f512.mlmodelc"));
    // The other buckets stay usable.
    EXPECT_EQ(store.synthesizer(600).bucket, 640);

    // The bundle exists again but names a model that cannot be made, which turns the error from a
    // missing file into a corrupted model. The same store notices, so the earlier failure was not
    // remembered.
    platform::ml::writeProgrammaticModelFolder(folder / "synthesizer_f512.mlmodelc",
                                               "tessaro-no-such-model");
    error = failure([&] { store.synthesizer(500); });
    EXPECT_EQ(error.errorCase(), TessaroError::Case::corruptedModel);
    EXPECT_EQ(error.values().front(), "synthesizer_f512.mlmodelc");

    // An encoder the runtime refuses: the folder is kept, and each call checks and loads again.
    platform::ml::writeProgrammaticModelFolder(folder / "encoder.mlmodelc",
                                               "tessaro-no-such-model");
    // A new store is needed, as the first one already holds its encoder.
    TessaroModelStore refused(TessaroVariant::micro, models(), MLComputeUnits::cpuOnly);
    for (int attempt = 0; attempt < 2; ++attempt) {
        error = failure([&] { refused.loadIfNeeded(); });
        EXPECT_EQ(error.errorCase(), TessaroError::Case::corruptedModel);
        EXPECT_EQ(error.values().front(), "encoder.mlmodelc");
    }
    // The failed loads leave no encoder behind, but the folder they found is enough to load a
    // bucket: 10 frames get 256.
    EXPECT_EQ(failure([&] { refused.encoder(); }), TessaroError::notInitialized());
    EXPECT_EQ(refused.synthesizer(10).bucket, 256);
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(TessaroModelStoreTest, UnloadDropsEveryModelButKeepsTheFolder) {
    testsupport::tessaro::writeTessaroModels(folderOf(TessaroVariant::nano));
    TessaroModelStore store(TessaroVariant::nano, models(), MLComputeUnits::cpuOnly);
    store.loadIfNeeded();
    const auto first = store.synthesizer(100).model;
    store.unload();
    EXPECT_EQ(failure([&] { store.encoder(); }), TessaroError::notInitialized());
    // No loadIfNeeded() comes before this call: the kept folder is enough for a bucket, while the
    // encoder has to wait for the next load. The differing pointer shows a fresh model.
    const auto again = store.synthesizer(100).model;
    EXPECT_NE(again, nullptr);
    EXPECT_NE(again, first);
    store.loadIfNeeded();
    EXPECT_NE(store.encoder(), nullptr);
    EXPECT_TRUE(hub.requests().empty());
}

}  // namespace
}  // namespace sonavex::tests
