/*
 * Exercises ModelHub::loadModels and loadWithRecovery, which fill the cache if needed, run a
 * loader, and on failure may delete the cache, download again and retry once. The tests tell these
 * paths apart by counting hub requests and loader calls and by reading the captured log. They also
 * pin down which failures must leave the cache alone, when a revision marker rules a cached folder
 * out, and which names are refused. Offline mode is a static switch on ModelHub that stays set
 * between calls, so tests fill the cache before turning it on. The last tests cover small fetches
 * and cache clearing.
 */
#include <gtest/gtest.h>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Errors/CocoaError.h"
#include "Platform/Errors/URLError.h"
#include "Platform/ML/MLModelError.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "SonavexTestSupport/ModelHubFixture.h"

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using sonavex::DownloadError;
using sonavex::DownloadPhase;
using sonavex::DownloadProgress;
using sonavex::ModelHub;
using sonavex::Repo;

namespace {

// The two models of the FSMN voice-activity family.
const std::vector<std::string> fsmnModels = {"FsmnVadPreprocessor.mlmodelc", "FsmnVad.mlmodelc"};
constexpr const char* vadModelFolder = "silero-vad-unified-256ms-v6.2.1.mlmodelc";

// Adds shorthands for a two-model repository loaded through loadModels and for a single model
// loaded through loadWithRecovery with a loader supplied by the test.
class ModelHubLoadingTest : public sonavex::tests::ModelHubFixture {
  protected:
    // Passing another programmatic name publishes models that download completely but fail to
    // load, which separates load failures from damaged files.
    void publishFsmn(const std::string& programmaticName = loadableModel) {
        for (const auto& name : fsmnModels) {
            publishModel(Repo::fsmnVad, name, programmaticName);
        }
    }

    ModelHub::ModelDictionary loadFsmn(const sonavex::DownloadProgressHandler& progress = {}) {
        return ModelHub::loadModels(Repo::fsmnVad, fsmnModels, models(), MLComputeUnits::cpuOnly,
                                    std::nullopt, {}, progress);
    }

    // Matches by suffix, so a caller has to include the model folder: "weights/weight.bin" alone
    // would count the files of both models.
    std::size_t fetchesOf(std::string_view file) const {
        const auto fetched = requestPaths("/resolve/");
        return static_cast<std::size_t>(
            std::count_if(fetched.begin(), fetched.end(),
                          [&](const std::string& path) { return path.ends_with(file); }));
    }

    // Loads the silero model through loadWithRecovery, with `load` as the caller's loader.
    template <typename Load>
    auto loadVad(Load load) {
        // The loader's return value is handed back, so a test can recognise a successful load by
        // the number its loader returns.
        return ModelHub::loadWithRecovery(Repo::vad, models(), {vadModelFolder}, std::nullopt, {},
                                          {}, load);
    }
};

}  // namespace

TEST_F(ModelHubLoadingTest, AFirstLoadDownloadsAndLoadsEveryModelInOrder) {
    publishFsmn();
    ProgressLog progress;

    const auto loaded = loadFsmn(progress.handler());

    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_TRUE(loaded.at("FsmnVad.mlmodelc"));
    EXPECT_EQ(loaded.at("FsmnVad.mlmodelc")->configuration().computeUnits, MLComputeUnits::cpuOnly);
    EXPECT_TRUE(logged("Models not found in cache at " + cacheFolder(Repo::fsmnVad).string()));
    EXPECT_TRUE(logged("Compiled model FsmnVadPreprocessor.mlmodelc in "));
    // The last three entries are the loading half. With two models each is worth 0.25, so
    // compiling starts at 0.5, moves to 0.75, and closes at 1.0 with an empty model name.
    const std::vector<DownloadProgress> loadingHalf(progress.values.end() - 3,
                                                    progress.values.end());
    EXPECT_EQ(loadingHalf, (std::vector<DownloadProgress>{
                               {0.5, DownloadPhase::compiling("FsmnVadPreprocessor.mlmodelc")},
                               {0.75, DownloadPhase::compiling("FsmnVad.mlmodelc")},
                               {1.0, DownloadPhase::compiling("")}}));
}

TEST_F(ModelHubLoadingTest, ACompleteCacheLoadsWithoutTouchingTheNetwork) {
    publishFsmn();
    loadFsmn();
    // Baseline after the cache is filled. Unlike a direct download call, loading from a complete
    // cache must not even ask for the listing.
    const auto requests = hub.requests().size();
    ProgressLog progress;

    loadFsmn(progress.handler());

    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_TRUE(logged("Found fsmn-vad locally, no download needed"));
    // A cache hit is reported as downloading 0 of 0 files at 0.5, so the scale starts where a
    // finished download would have left it.
    EXPECT_EQ(progress.values.front(), (DownloadProgress{0.5, DownloadPhase::downloading(0, 0)}));
    // The one entry for the skipped download plus the three compiling entries.
    EXPECT_EQ(progress.values.size(), 4u);
}

TEST_F(ModelHubLoadingTest, ACorruptedCachedModelIsPurgedAndFetchedAgainExactlyOnce) {
    publishFsmn();
    loadFsmn();
    const auto folder = cacheFolder(Repo::fsmnVad);
    // The garbage makes the load fail, and the shortened weight file shows afterwards whether the
    // folder was really replaced.
    platform::files::writeAtomically(folder / "FsmnVad.mlmodelc/coremldata.bin", "garbage");
    platform::files::writeAtomically(folder / "FsmnVad.mlmodelc/weights/weight.bin", "cut");

    const auto loaded = loadFsmn();

    EXPECT_EQ(loaded.size(), 2u);
    // One fetch belongs to the first load and one to the recovery; a third would mean that
    // recovery ran more than once.
    EXPECT_EQ(fetchesOf("FsmnVad.mlmodelc/coremldata.bin"), 2u);
    EXPECT_EQ(platform::files::fileSize(folder / "FsmnVad.mlmodelc/weights/weight.bin"), 4096);
    EXPECT_TRUE(logged("First load failed: "));
    EXPECT_TRUE(logged("Deleting cache and re-downloading\u2026"));
    EXPECT_TRUE(logged("Successfully deleted corrupted cache at " + folder.string()));
}

TEST_F(ModelHubLoadingTest, ASecondFailureWithIntactFilesIsDiagnosedAndPassedOn) {
    // The files arrive intact but the model cannot be loaded, so deleting and downloading again
    // does not help and the second error must reach the caller.
    publishFsmn("a model this machine cannot run");

    EXPECT_THROW(loadFsmn(), platform::ml::MLModelError);

    EXPECT_EQ(fetchesOf("FsmnVad.mlmodelc/coremldata.bin"), 2u);
    // Four files are two models with two files each. Since their sizes match the listing, the log
    // must not blame a truncated cache.
    EXPECT_TRUE(
        logged("Load still failing but all 4 required fsmn-vad files match their "
               "published HuggingFace sizes"));
}

TEST_F(ModelHubLoadingTest, ASecondFailureWithATruncatedFileNamesIt) {
    publishModel(Repo::vad, vadModelFolder);
    const auto weight = cacheFolder(Repo::vad) / vadModelFolder / "weights/weight.bin";
    int calls = 0;

    // The loader cuts the weight file itself on each call. The copy fetched by the recovery is
    // therefore damaged again before the second failure, and the size check that follows finds 10
    // of 4096 bytes.
    EXPECT_THROW(loadVad([&] {
                     ++calls;
                     platform::files::writeAtomically(weight, std::string(10, 'w'));
                     throw std::runtime_error("the model's weights are unreadable");
                 }),
                 std::runtime_error);

    // One first attempt and one retry, with no third.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(
        logged("Load still failing and 1 silero-vad file(s) are smaller than their "
               "published HuggingFace size \u2014 the cache is truncated; clear it "
               "(ModelHub.clearCache) and re-download: " +
               std::string(vadModelFolder) + "/weights/weight.bin (10/4096 bytes)"));
}

TEST_F(ModelHubLoadingTest, FailuresThatADownloadCannotCureKeepTheCache) {
    struct Case {
        const char* name;
        bool offline;
        std::function<void()> failure;
        const char* logLine;
    };
    // Each case pairs a failure with the log line for its branch. The first throws an ordinary
    // error, which would lead to a new download if offline mode were not on.
    const Case cases[] = {
        {"offline", true, [] { throw std::runtime_error("broken"); },
         "Offline mode: load failed and re-download blocked. broken"},
        {"cancelled", false, [] { throw platform::concurrency::CancellationError(); },
         "Load cancelled; preserving model cache. "},
        {"passing network fault", false,
         [] { throw platform::urlError(platform::URLErrorCode::timedOut); },
         "Load failed with transient network error; preserving model cache for resume. "},
    };
    publishModel(Repo::vad, vadModelFolder);
    // Fills the cache while still online; the loader does nothing, so this call succeeds.
    loadVad([] {});
    const auto marker = cacheFolder(Repo::vad) / vadModelFolder / "coremldata.bin";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on each round, so the offline case does not carry over into the two after it.
        ModelHub::setOfflineMode(c.offline);
        // Drops the lines of earlier rounds, so the log checks below see this case alone.
        capture.clear();
        const auto requests = hub.requests().size();
        int calls = 0;

        // Accepts any exception, because the three cases throw different types.
        EXPECT_ANY_THROW(loadVad([&] {
            ++calls;
            c.failure();
        }));

        // A single call shows that there was no retry; the marker file and the unchanged request
        // count show that nothing was deleted or fetched.
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(fs::exists(marker));
        EXPECT_EQ(hub.requests().size(), requests);
        EXPECT_TRUE(logged(c.logLine));
        EXPECT_FALSE(logged("Load still failing"));
    }
}

TEST_F(ModelHubLoadingTest, OfflineMissingModelsFailWithTheSortedNamesAndNoRequest) {
    ModelHub::setOfflineMode(true);
    try {
        loadFsmn();
        ADD_FAILURE() << "loaded while offline";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::modelMissing);
        EXPECT_EQ(error.repo(), "fsmn-vad");
        // Sorted order differs from the order requested: FsmnVadPreprocessor comes first in
        // fsmnModels, but '.' sorts before 'P', so FsmnVad.mlmodelc leads here.
        EXPECT_EQ(error.missing(),
                  (std::vector<std::string>{"FsmnVad.mlmodelc", "FsmnVadPreprocessor.mlmodelc"}));
    }
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(logged("Offline mode: required models missing at " +
                       cacheFolder(Repo::fsmnVad).string() +
                       ": [\"FsmnVad.mlmodelc\", \"FsmnVadPreprocessor.mlmodelc\"]"));
    // The missing-model error also passes through the recovery step, which logs that it cannot
    // download and lets the error go on.
    EXPECT_TRUE(logged("Offline mode: load failed and re-download blocked. "));
}

TEST_F(ModelHubLoadingTest, OnlyAMatchingRevisionMarkerLetsACachedFolderBeUsed) {
    struct Case {
        const char* name;
        std::optional<std::string> marker;
        bool trusted;
    };
    // For this repository a folder without a marker is accepted, as is one marked "main". The last
    // text is not UTF-8 because 0xC3 must be followed by a continuation byte and 0x28 is not one;
    // it has to count as a mismatch.
    const Case cases[] = {
        {"no marker", std::nullopt, true},
        {"main and a line feed", "main\n", true},
        {"another revision", "0123abcd\n", false},
        {"not UTF-8", std::string("\xc3\x28", 2), false},
    };
    publishModel(Repo::vad, vadModelFolder);
    loadVad([] {});
    // Offline mode turns a rejected folder into a visible DownloadError; online it could be
    // downloaded again and the load would succeed.
    ModelHub::setOfflineMode(true);
    const auto markerFile = cacheFolder(Repo::vad) / ".sonavex-revision";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the marker of the previous round, which the "no marker" case and the cases after
        // it depend on.
        platform::files::removeItemIfPresent(markerFile);
        if (c.marker) {
            platform::files::writeAtomically(markerFile, *c.marker);
        }
        if (c.trusted) {
            // Getting 7 back proves that the loader ran on the cached folder.
            EXPECT_EQ(loadVad([] { return 7; }), 7);
        } else {
            EXPECT_THROW(loadVad([] { return 7; }), DownloadError);
        }
    }
}

TEST_F(ModelHubLoadingTest, NamesThatWouldLeaveTheCacheFolderAreRefusedBeforeAnyWork) {
    publishModel(Repo::vad, vadModelFolder);
    loadVad([] {});
    const auto requests = hub.requests().size();
    // Passes only if the attempt throws a platform::Error with the invalid file name code;
    // returning normally is recorded as a failure.
    const auto expectRefused = [](const auto& attempt) {
        try {
            attempt();
            ADD_FAILURE() << "accepted";
        } catch (const platform::Error& error) {
            EXPECT_TRUE(
                platform::isCocoaError(error, platform::CocoaErrorCode::fileReadInvalidFileName));
        }
    };

    // This name ends in the model that is already cached, yet it is refused for stepping up
    // through "..", so the form of the name counts and not just whether the model is there.
    expectRefused([&] {
        ModelHub::loadModels(Repo::vad, {"../silero-vad/" + std::string(vadModelFolder)}, models(),
                             MLComputeUnits::cpuOnly);
    });
    expectRefused([&] {
        ModelHub::loadWithRecovery(Repo::vad, models(), {"/etc"}, std::nullopt, {}, {}, [] {});
    });
    // Here the model name is plain and the variant is what would leave the folder, so variants
    // need the same check.
    expectRefused([&] {
        ModelHub::loadWithRecovery(Repo::sortformer, models(), {"model.mlmodelc"}, "..", {}, {},
                                   [] {});
    });

    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_TRUE(fs::exists(cacheFolder(Repo::vad) / vadModelFolder));
}

TEST_F(ModelHubLoadingTest, SmallFetchesCarryNoChecksOrAllOfThem) {
    publishFile(Repo::vad, "vocab.json", "{\"a\": 1}");
    // Builds the hub address of a file in this repository at "main"; the file need not exist, as
    // absent.json shows.
    const auto url = [&](const std::string& file) {
        return *platform::net::URL::parse(
            hub.url(testsupport::LoopbackHub::resolvePath(remotePath(Repo::vad), "main", file)));
    };

    EXPECT_EQ(ModelHub::fetchFile(url("vocab.json"), "vocabulary", 4, 1.0), "{\"a\": 1}");
    // A 404 comes back as a response for the caller to inspect and is not thrown.
    const auto [body, response] = ModelHub::fetchWithAuth(url("absent.json"));
    EXPECT_EQ(response.statusCode, 404);

    ModelHub::setOfflineMode(true);
    const auto requests = hub.requests().size();
    try {
        ModelHub::fetchFile(url("vocab.json"), "vocabulary", 4, 1.0);
        ADD_FAILURE() << "fetched while offline";
    } catch (const DownloadError& error) {
        // fetchFile names the blocked operation by its description, while fetchWithAuth, which is
        // given none, uses the full address.
        EXPECT_EQ(error.operation(), "fetchFile(vocabulary)");
    }
    try {
        ModelHub::fetchWithAuth(url("vocab.json"));
        ADD_FAILURE() << "fetched while offline";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.operation(), "fetchWithAuth(" + url("vocab.json").absoluteString() + ")");
    }
    EXPECT_EQ(hub.requests().size(), requests);
}

TEST_F(ModelHubLoadingTest, ClearingCachesRemovesOnlyTheEnginesFoldersAndNeverFails) {
    // The folder has not been created yet, so this shows that clearing an absent cache does not
    // throw.
    EXPECT_NO_THROW(ModelHub::clearCache(Repo::vad, models()));

    const auto synthesisCache = platform::system::homeDirectory() / ".cache/sonavex";
    fs::create_directories(cacheFolder(Repo::vad));
    fs::create_directories(cacheFolder(Repo::fsmnVad));
    fs::create_directories(synthesisCache);
    // Ends in the name of a cache folder but lies outside the cache, so it must survive both kinds
    // of clearing.
    const auto elsewhere = home / "elsewhere" / "silero-vad";
    fs::create_directories(elsewhere);

    ModelHub::clearCache(Repo::vad, models());
    EXPECT_FALSE(fs::exists(cacheFolder(Repo::vad)));
    EXPECT_TRUE(fs::exists(cacheFolder(Repo::fsmnVad)));

    // Removes the whole models() folder as well as the separate synthesis cache under the home
    // directory.
    ModelHub::clearAllCaches();
    EXPECT_FALSE(fs::exists(models()));
    EXPECT_FALSE(fs::exists(synthesisCache));
    EXPECT_TRUE(fs::exists(elsewhere));
    EXPECT_TRUE(logged("All model caches cleared"));
}
