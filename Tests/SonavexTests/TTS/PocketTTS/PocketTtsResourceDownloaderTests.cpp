// Bringing Pocket language packs, encoders, backfilled files and voices from the loopback hub:
// what is fetched and what is skipped, warm caches that send nothing, hub faults that leave
// nothing half-written, bad bodies never written, and the offline switch.

#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsResourceDownloader.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/AssetDownloader.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsLoadError.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsPackFetch.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "SonavexTests/TTS/PocketTTS/PocketTtsHubFixture.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
namespace downloader = PocketTtsResourceDownloader;
namespace pack = testsupport::pocket;
using Placement = PocketTtsModelPlacement;
using Precision = PocketTtsPrecision;
using testsupport::HubFault;
using testsupport::LoopbackHub;

// Each log assertion below passes this name to logged() or loggedLine(). It has to match the
// category the downloader logs under, or the lookups find nothing, and front() or back() on an
// empty list is undefined.
constexpr const char* downloaderCategory = "PocketTtsResourceDownloader";

// Calls the filter directly, with no hub or files, so a wrong skip rule shows up here by path
// before it appears as a missing or surplus download.
TEST(PocketTtsPackFilterTest, KeepsOnlyWhatThePlacementNeeds) {
    // A bundle's folder name is looked up in this set. It holds neither flow_decoder.mlmodelc nor
    // flowlm_stepv2.mlmodelc, so those are skipped below, while flowlm_step.mlmodelc is kept.
    const std::set<std::string> required = {"cond_prefill.mlmodelc", "flowlm_step.mlmodelc",
                                            "constants_bin"};
    // The bool is true when the path must be skipped. The pairs pin the edges: constants/ is
    // skipped but constants_bin/ is kept, so folder names are compared whole. A bundle nested in a
    // required one is kept, because the outer bundle decides. A doubled slash doesn't hide
    // .DS_Store. Being absent from the set is not enough to drop a plain file: readme.md and the
    // empty path are both kept.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"v2.1/english/constants/x.npy", true},
        {"v2.1/english/constants_bin/alba.safetensors", false},
        {"v2.1/english/flow_decoder.mlmodelc/coremldata.bin", true},
        {"v2.1/english/flow_decoder.mlmodelc", true},
        {"v2.1/english/flowlm_step.mlmodelc/weights/weight.bin", false},
        {"v2.1/english/flowlm_stepv2.mlmodelc", true},
        {"v2.1/english/mimi_encoderv3.mlmodelc/model.mil", true},
        {"v2.1/english/x.mlpackage/Data/weights.bin", true},
        {"v2.1/english/x.mlpackage", true},
        {"v2.1/english/verify.wav", true},
        {"v2.1//english/.DS_Store", true},
        {"v2.1/english/flowlm_step.mlmodelc/nested.mlmodelc/f", false},
        {"v2.1/english/readme.md", false},
        {"", false},
    };
    for (const auto& [path, skipped] : cases) {
        EXPECT_EQ(PocketTtsPackFetch::shouldSkipAsset(path, required), skipped) << path;
    }
}

// Adds a published English pack and the repository's root files to the hub fixture. GoogleTest
// builds a new fixture object for each test, so a test may remove or overwrite served files
// without upsetting the next one.
class PocketTtsResourceDownloaderTest : public PocketTtsHubFixture {
  protected:
    // Runs after the base fixture's constructor, so servedRepository() is ready. English is the
    // one pack published here; a test for another language writes its own pack first, or relies on
    // there being none, as the Italian and Portuguese encoder cases do.
    PocketTtsResourceDownloaderTest() {
        pack::writePack(servedRepository(), PocketTtsLanguage::english);
        pack::writeRepositoryRootFiles(servedRepository());
    }

    // The cache folder is the same for each call within a test, so the first call for a language
    // meets an empty cache and later ones meet what it left. Many tests depend on that order to
    // reach the cached path.
    fs::path ensure(PocketTtsLanguage language = PocketTtsLanguage::english,
                    Precision precision = Precision::fp16, Placement placement = Placement::gpu,
                    const DownloadProgressHandler& progress = {}) {
        return downloader::ensureModels(language, base.path(), precision, placement, progress);
    }

    // Whether the file, or anything in the folder, at `path` was fetched.
    bool fetchedAt(const std::string& path) const {
        // The slash added before the prefix test stops one name from matching a longer one:
        // "v2.1/english/constants" matches "v2.1/english/constants/x.npy" but not
        // "v2.1/english/constants_bin/alba.safetensors".
        const auto files = fetchedFiles();
        return std::any_of(files.begin(), files.end(), [&](const std::string& file) {
            return file == path || file.starts_with(path + "/");
        });
    }
};

// Loads the same pack twice, first into an empty cache and then from the full one, and compares
// disk contents, requests, progress and log lines between the two.
TEST_F(PocketTtsResourceDownloaderTest, AFreshPackBringsOnlyTheRequiredBundlesThenTheCacheServes) {
    ProgressLog progress;
    const fs::path root =
        ensure(PocketTtsLanguage::english, Precision::fp16, Placement::gpu, progress.handler());
    EXPECT_EQ(root, languageRoot("english"));
    for (const char* present :
         {"cond_prefill.mlmodelc/coremldata.bin", "flowlm_step.mlmodelc", "mimi_decoder.mlmodelc",
          "flow_decoder_fused.mlmodelc", "constants_bin/tokenizer.model",
          "constants_bin/alba.safetensors", "constants_bin/bos_before_voice.bin"}) {
        EXPECT_TRUE(fs::exists(root / present)) << present;
    }
    // These belong to other placements or precisions, or are formats and extras the filter drops.
    // Both the disk and the requests are checked, since a file fetched and then deleted would pass
    // the disk check alone.
    for (const char* absent : {"flowlm_stepv2.mlmodelc", "cond_prefill_ane.mlmodelc",
                               "pocket_state.mlmodelc", "flow_decoder.mlmodelc", "verify.wav",
                               "constants", "flowlm_step.mlpackage", "constants_bin/.DS_Store"}) {
        EXPECT_FALSE(fs::exists(root / absent)) << absent;
        EXPECT_FALSE(fetchedAt(std::string("v2.1/english/") + absent)) << absent;
    }
    EXPECT_FALSE(progress.values.empty());
    // The reprojection matrix sits at the repository root and is published here, yet an English
    // load must not ask for it. The 24-layer test below covers the packs that do.
    EXPECT_FALSE(fetched("encoder_recover_pinv.bin"));
    EXPECT_EQ(logged(downloaderCategory).front(),
              "Downloading PocketTTS english (fp16) language pack from HuggingFace "
              "(v2.1/english)...");

    // Taken after the cold load, so an equal count later means the warm load sent nothing at all,
    // not even a folder listing.
    const auto requests = hub.requests().size();
    ProgressLog warm;
    EXPECT_EQ(ensure(PocketTtsLanguage::english, Precision::fp16, Placement::gpu, warm.handler()),
              root);
    EXPECT_EQ(hub.requests().size(), requests);
    // A cache hit makes no progress calls, so a caller can't count on a final update to learn that
    // the load is done.
    EXPECT_TRUE(warm.values.empty());
    EXPECT_EQ(logged(downloaderCategory).back(), "PocketTTS english (fp16) models found in cache");
}

TEST_F(PocketTtsResourceDownloaderTest, SwitchingToInt8FetchesItsBundleAndDropsTheOther) {
    ensure();
    // Marks where the second load's entries begin in the list of fetched files, which keeps
    // growing through the test.
    const auto before = fetchedFiles().size();
    const fs::path root = ensure(PocketTtsLanguage::english, Precision::int8);
    EXPECT_TRUE(fs::exists(root / "flowlm_stepv2.mlmodelc/coremldata.bin"));
    EXPECT_FALSE(fs::exists(root / "flowlm_step.mlmodelc"));
    const auto files = fetchedFiles();
    // Looks only at what the int8 load fetched. The fp16 step bundle is no longer needed, and
    // cond_prefill.mlmodelc is shared by both precisions and already on disk, so fetching either
    // again would be wasted traffic.
    for (std::size_t i = before; i < files.size(); ++i) {
        EXPECT_FALSE(files[i].starts_with("v2.1/english/flowlm_step.mlmodelc")) << files[i];
        EXPECT_FALSE(files[i].starts_with("v2.1/english/cond_prefill.mlmodelc")) << files[i];
    }
    EXPECT_TRUE(loggedLine(downloaderCategory,
                           "Removed unused PocketTTS variant on disk: flowlm_step.mlmodelc"));

    // The Neural Engine set is the same for both precisions, but the other flow-LM bundle goes.
    ensure(PocketTtsLanguage::english, Precision::fp16, Placement::ane);
    // The bundle that goes this time is flowlm_stepv2.mlmodelc, left by the int8 load. Cleanup
    // therefore follows the latest request in both directions, not just from fp16 to int8.
    EXPECT_TRUE(fs::exists(root / "cond_prefill_ane.mlmodelc"));
    EXPECT_FALSE(fs::exists(root / "flowlm_stepv2.mlmodelc"));
}

// Follows one file through three states: unpublished on a fresh load, unpublished on a cached
// load, then published. The request counts tell the states apart.
TEST_F(PocketTtsResourceDownloaderTest, BosBeforeVoiceIsBackfilledOnlyIntoACachedPack) {
    // Removed before the first load, so the pack's listing doesn't offer it and the pack is cached
    // without it.
    fs::remove(servedRepository() / "v2.1/english/constants_bin/bos_before_voice.bin");
    const fs::path root = ensure();
    EXPECT_FALSE(fs::exists(root / "constants_bin/bos_before_voice.bin"));
    EXPECT_FALSE(fetched("v2.1/english/constants_bin/bos_before_voice.bin"));

    // Not published: a warning, the pack is still returned, and the next load asks again.
    const std::string file = "v2.1/english/constants_bin/bos_before_voice.bin";
    // A failed backfill must not fail the load: the same root comes back although the hub answers
    // 404.
    EXPECT_EQ(ensure(), root);
    EXPECT_TRUE(loggedLine(downloaderCategory,
                           "Backfilling bos_before_voice.bin for cached english pack..."));
    const auto lines = logged(downloaderCategory);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with(
            "Failed to backfill bos_before_voice.bin for english: "
            "Unexpected response (status 404) while downloading "
            "bos_before_voice.bin (english). Cloned-voice v1 prefill");
    }));
    // Two loads have run but only one request was sent for this file, so the fresh load sent none
    // and the cached load sent the one that failed.
    EXPECT_EQ(hub.requests(resolvePath(file)).size(), 1U);

    pack::writeConstants(servedRepository() / "v2.1/english/constants_bin", true);
    ensure();
    // The count goes from 1 to 2 because the earlier 404 was not remembered; a cached load asks
    // again as long as the file is missing locally.
    EXPECT_EQ(hub.requests(resolvePath(file)).size(), 2U);
    // 4096 bytes is 1,024 floats of 4 bytes each, the one size the loader accepts.
    EXPECT_EQ(platform::files::fileSize(root / "constants_bin/bos_before_voice.bin"), 4096);
    EXPECT_TRUE(loggedLine(downloaderCategory, "Wrote bos_before_voice.bin (4096 bytes)"));
    ensure();
    // Still 2: once the file is on disk, a cached load no longer asks for it.
    EXPECT_EQ(hub.requests(resolvePath(file)).size(), 2U);
}

TEST_F(PocketTtsResourceDownloaderTest, ABackfillOfTheWrongBodyIsNeverWritten) {
    fs::remove(servedRepository() / "v2.1/english/constants_bin/bos_before_voice.bin");
    const fs::path root = ensure();
    const std::string file = "v2.1/english/constants_bin/bos_before_voice.bin";
    const fs::path local = root / "constants_bin/bos_before_voice.bin";
    // Covers a wrong page, a server error, a short body and a dropped connection. Since none of
    // them may leave a local file, each round finds the file missing and takes the backfill path
    // again.
    for (const auto& fault : {HubFault::htmlPage(), HubFault::withStatus(500),
                              HubFault::truncatedTo(100), HubFault::dropAfter(100)}) {
        // Keeps a good copy published during the loop, so a missing local file can only come from
        // the injected fault.
        pack::writeConstants(servedRepository() / "v2.1/english/constants_bin", true);
        hub.injectFault(resolvePath(file), fault);
        EXPECT_EQ(ensure(), root);
        EXPECT_FALSE(fs::exists(local));
    }
    // A body of another size than 1,024 floats is the loader's size error.
    pack::writeConstants(servedRepository() / "v2.1/english/constants_bin", false);
    // 4092 bytes is 1,023 floats, one short. The transfer itself succeeds, so only the size check
    // stands between this body and the disk.
    served.write("Brintel/pocket-tts-coreml/" + file, std::string(4092, '\0'));
    ensure();
    EXPECT_FALSE(fs::exists(local));
    EXPECT_EQ(logged(downloaderCategory).back(),
              "Failed to backfill bos_before_voice.bin for english: bos_before_voice. Cloned-voice "
              "v1 prefill will fail until this file is available; shipped snapshot voices are "
              "unaffected.");

    // With a good body back on the hub, the next load completes the pack, which shows that the
    // earlier failures left nothing behind that blocks a retry.
    pack::writeConstants(servedRepository() / "v2.1/english/constants_bin", true);
    ensure();
    EXPECT_EQ(platform::files::fileSize(local), 4096);
}

// Loads German three times over one cache: with the speaker projection unpublished, then of the
// wrong size, then correct. English follows as the contrast.
TEST_F(PocketTtsResourceDownloaderTest, TwentyFourLayerPacksFetchTheirProjectionFiles) {
    pack::writePack(servedRepository(), PocketTtsLanguage::german24L, {.speakerProjWeight = false});
    const fs::path root = ensure(PocketTtsLanguage::german24L);
    EXPECT_TRUE(fetched("encoder_recover_pinv.bin"));
    // Checked against the cache repository, not the language root: this matrix is stored once
    // beside the language folders.
    EXPECT_EQ(platform::files::fileSize(cacheRepository() / "encoder_recover_pinv.bin"), 131072);
    EXPECT_FALSE(fetched("v2.1/german_24l/constants_bin/speaker_proj_weight.bin"));

    // Cached: the speaker projection is backfilled once published; a wrong-sized one is not kept.
    served.write("Brintel/pocket-tts-coreml/v2.1/german_24l/constants_bin/speaker_proj_weight.bin",
                 std::string(131071, '\0'));
    // The served body is 131,071 bytes, one less than the 131,072 expected, so this catches a size
    // check that tolerates near misses.
    ensure(PocketTtsLanguage::german24L);
    EXPECT_FALSE(fs::exists(root / "constants_bin/speaker_proj_weight.bin"));
    EXPECT_TRUE(loggedLine(
        downloaderCategory,
        "No speaker_proj_weight.bin for german_24l (Processing failed: PocketTTS projection file "
        "speaker_proj_weight.bin has 131071 bytes, expected 131072); voice cloning there is "
        "unaffected or unsupported."));
    served.write("Brintel/pocket-tts-coreml/v2.1/german_24l/constants_bin/speaker_proj_weight.bin",
                 pack::projectionBytes(1.0F));
    ensure(PocketTtsLanguage::german24L);
    EXPECT_TRUE(loggedLine(downloaderCategory,
                           "Backfilled speaker_proj_weight.bin for german_24l (131072 bytes)"));
    // Three German loads have run and the matrix was requested once, so its cached copy is reused
    // while the speaker projection is retried.
    EXPECT_EQ(hub.requests(resolvePath("encoder_recover_pinv.bin")).size(), 1U);

    // English fetches neither, on either path.
    ensure();
    // The call before this one downloads the English pack and this one finds it cached, so both
    // paths are covered by the checks that follow.
    ensure();
    EXPECT_EQ(hub.requests(resolvePath("encoder_recover_pinv.bin")).size(), 1U);
    EXPECT_FALSE(fetched("v2.1/english/constants_bin/speaker_proj_weight.bin"));
}

// The matrix is needed only for live voice cloning, so its absence costs a warning and the pack is
// still returned.
TEST_F(PocketTtsResourceDownloaderTest, AMissingReprojectionMatrixIsAWarning) {
    fs::remove(servedRepository() / "encoder_recover_pinv.bin");
    pack::writePack(servedRepository(), PocketTtsLanguage::french24L);
    EXPECT_EQ(ensure(PocketTtsLanguage::french24L), languageRoot("french_24l"));
    EXPECT_TRUE(
        loggedLine(downloaderCategory,
                   "Failed to fetch encoder_recover_pinv.bin: Unexpected response (status "
                   "404) while downloading encoder_recover_pinv.bin. Non-English live voice "
                   "cloning will not re-project correctly until it is available; other "
                   "paths are unaffected."));
    // The 404 reply must not be stored under the matrix's name, or a later load could take it for
    // a cached copy.
    EXPECT_FALSE(fs::exists(cacheRepository() / "encoder_recover_pinv.bin"));
}

// Unlike the backfilled files, this bundle is essential to its placement, so a pack published
// without it makes the load throw instead of warn.
TEST_F(PocketTtsResourceDownloaderTest, TheStatefulPlacementNeedsItsBundle) {
    EXPECT_TRUE(
        fs::exists(ensure(PocketTtsLanguage::english, Precision::int8, Placement::aneState) /
                   "pocket_state.mlmodelc/coremldata.bin"));

    pack::writePack(servedRepository(), PocketTtsLanguage::spanish, {.stateModel = false});
    // The error message contains the full local path where the bundle is expected, so the path is
    // worked out here from the same cache root.
    const fs::path expected = languageRoot("spanish") / "pocket_state.mlmodelc";
    try {
        ensure(PocketTtsLanguage::spanish, Precision::fp16, Placement::aneState);
        // Reached only if nothing was thrown. FAIL() records the failure and returns from the
        // test.
        FAIL() << "expected modelNotFound";
    } catch (const PocketTTSError& error) {
        EXPECT_EQ(error,
                  PocketTTSError::modelNotFound(
                      "pocket_state.mlmodelc is required for the `.aneState` placement but is not "
                      "published upstream. Install the Trial 23 multifunction artifact "
                      "(pocket_flowlm_mf_state.mlmodelc) at " +
                      expected.string() + "."));
    }
}

TEST_F(PocketTtsResourceDownloaderTest, ListingFaultsFailTheDownloadAndLeaveNoUsablePack) {
    // The request that lists the pack's folder. The faults go here, not on a file, so each load
    // breaks before it knows what to fetch.
    const std::string listing =
        LoopbackHub::treePath("Brintel/pocket-tts-coreml", "main", "v2.1/english");
    for (const auto& fault :
         {HubFault::withStatus(404), HubFault::withStatus(500), HubFault::htmlPage(),
          HubFault::truncatedTo(20), HubFault::dropAfter(20)}) {
        hub.injectFault(listing, fault);
        // Accepts any exception type; what matters is that the load fails and leaves no bundle
        // that a later call could mistake for a cached pack.
        EXPECT_ANY_THROW(ensure());
        EXPECT_FALSE(fs::exists(languageRoot("english") / "cond_prefill.mlmodelc"));
    }
    // An injected fault is spent by the request it hits, so this load gets a true listing and must
    // succeed in the same cache folder the failed ones used.
    EXPECT_EQ(ensure(), languageRoot("english"));
}

// Checks the switch against an empty cache, where the load has to fail, and against a filled one,
// where cached assets still have to be served.
TEST_F(PocketTtsResourceDownloaderTest, OfflineNothingIsSent) {
    ModelHub::setOfflineMode(true);
    try {
        ensure();
        FAIL() << "expected networkDisabled";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::networkDisabled);
    }
    // The switch is set through a static call and outlasts the try block, so it must be turned off
    // before the load that fills the cache.
    ModelHub::setOfflineMode(false);
    // Leaves the cached pack short of one file, so the offline load below has a reason to try a
    // backfill and must still return the pack without sending a request.
    fs::remove(servedRepository() / "v2.1/english/constants_bin/bos_before_voice.bin");
    const fs::path root = ensure();

    ModelHub::setOfflineMode(true);
    const auto requests = hub.requests().size();
    EXPECT_EQ(ensure(), root);
    // marius is not in the pack, so it would have to be fetched, and offline that is an error.
    EXPECT_THROW(downloader::ensureVoice("marius", PocketTtsLanguage::english, root),
                 DownloadError);
    // alba came with the pack and is read from disk, so it loads offline with its six layers
    // intact.
    EXPECT_EQ(downloader::ensureVoice("alba", PocketTtsLanguage::english, root)
                  .cacheSnapshot->layers.size(),
              6U);
    EXPECT_EQ(hub.requests().size(), requests);
}

// Starts each voice test with the English pack already cached, so the requests and log lines seen
// there include those of that first load.
class PocketTtsVoiceDownloadTest : public PocketTtsResourceDownloaderTest {
  protected:
    // The base constructor has published the pack by now, which lets ensure() download it here.
    PocketTtsVoiceDownloadTest() { root = ensure(); }

    // Called after the pack is cached, so the new voice exists on the hub but not on disk and has
    // to be fetched on demand.
    void publishVoice(const std::string& name, const std::string& bytes) {
        served.write("Brintel/pocket-tts-coreml/v2.1/english/constants_bin/" + name, bytes);
    }
    PocketTtsVoiceData voice(std::string_view name) {
        return downloader::ensureVoice(name, PocketTtsLanguage::english, root);
    }
    // The hub's request path for a voice file, used both to count requests and to aim faults at
    // that file alone.
    std::string voicePath(const std::string& file) const {
        return resolvePath("v2.1/english/constants_bin/" + file);
    }

    fs::path root;
};

TEST_F(PocketTtsVoiceDownloadTest, AVoiceIsFetchedOnceUnderItsSanitizedName) {
    publishVoice("Alba.safetensors", pack::voiceBytes(6));
    // The space is dropped, so "Al ba" becomes "Alba" and asks for Alba.safetensors. Case is kept.
    const auto alba = voice("Al ba");
    EXPECT_EQ(alba.cacheSnapshot->layers.size(), 6U);
    EXPECT_TRUE(fs::exists(root / "constants_bin/Alba.safetensors"));
    EXPECT_TRUE(loggedLine(downloaderCategory,
                           "Downloading voice 'Alba' for english from HuggingFace "
                           "(Alba.safetensors)..."));
    EXPECT_TRUE(loggedLine(
        downloaderCategory,
        "Downloaded voice 'Alba' (" + std::to_string(pack::voiceBytes(6).size() / 1024) + " KB)"));
    // "Al-ba!" also reduces to "Alba", so it finds the file already saved and the request count
    // below stays at 1.
    EXPECT_EQ(voice("Al-ba!"), alba);
    EXPECT_EQ(hub.requests(voicePath("Alba.safetensors")).size(), 1U);
}

TEST_F(PocketTtsVoiceDownloadTest, BadNamesFailBeforeAnyRequest) {
    const auto requests = hub.requests().size();
    // The names are empty, punctuation only, bytes outside ASCII, and 1 << 20 = 1,048,576 letters.
    // The first three leave nothing usable after sanitizing and are echoed in the message. The
    // last is refused for its length, and only its size is reported, which keeps a megabyte of
    // text out of the error.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Processing failed: Invalid voice name: "},
        {"!?.-", "Processing failed: Invalid voice name: !?.-"},
        {"\xff\xfe", "Processing failed: Invalid voice name: \xff\xfe"},
        {std::string(1 << 20, 'a'),
         "Processing failed: Invalid voice name: too long (1048576 bytes)"},
    };
    for (const auto& [name, message] : cases) {
        try {
            voice(name);
            // ADD_FAILURE() doesn't end the test, so the remaining names are still tried.
            ADD_FAILURE() << "no error for " << name.size() << " bytes";
        } catch (const PocketTTSError& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
    EXPECT_EQ(hub.requests().size(), requests);

    // A path in the name loses its separators and stays in the voices' folder.
    try {
        // Sanitizing leaves "x", which is a valid name, so unlike the cases above this one does
        // reach the hub and fails there because no such voice is published.
        voice("../../x");
        FAIL() << "expected a 404";
    } catch (const AssetDownloader::Error& error) {
        EXPECT_EQ(error.statusCode(), 404);
        EXPECT_EQ(std::string(error.what()),
                  "Unexpected response (status 404) while downloading x voice prompt (english)");
    }
    EXPECT_EQ(hub.requests(voicePath("x.safetensors")).size(), 1U);
    EXPECT_FALSE(fs::exists(root / "constants_bin/x.safetensors"));
}

TEST_F(PocketTtsVoiceDownloadTest, AFailedOrBadReplyWritesNothingAndTheNextCallFetchesAgain) {
    publishVoice("marius.safetensors", pack::voiceBytes(6));
    const fs::path local = root / "constants_bin/marius.safetensors";
    const std::vector<HubFault> faults = {HubFault::withStatus(404), HubFault::withStatus(500),
                                          HubFault::htmlPage(), HubFault::truncatedTo(200),
                                          HubFault::dropAfter(200)};
    // Rises by one for each fault, from 1 to 5, so a call that fails sends exactly one request and
    // doesn't retry by itself.
    int expectedRequests = 0;
    for (const auto& fault : faults) {
        hub.injectFault(voicePath("marius.safetensors"), fault);
        EXPECT_ANY_THROW(voice("marius"));
        EXPECT_FALSE(fs::exists(local));
        EXPECT_EQ(hub.requests(voicePath("marius.safetensors")).size(),
                  static_cast<std::size_t>(++expectedRequests));
    }
    // A page served as a voice is refused by the voice reader, before it is written.
    hub.injectFault(voicePath("marius.safetensors"), HubFault::htmlPage());
    // The exact type matters here: it shows that the reader rejected the contents, which the loop
    // above, accepting any exception, can't show.
    EXPECT_THROW(voice("marius"), PocketTtsConstantsLoader::LoadError);
    EXPECT_FALSE(fs::exists(local));

    // No fault is left, so the published voice arrives, parses and is saved after six failed calls
    // in a row.
    EXPECT_EQ(voice("marius").cacheSnapshot->cacheSeqLen, 2);
    EXPECT_TRUE(fs::exists(local));
}

// Adds no setup of its own; it gives the encoder tests their own suite name and, unlike the voice
// tests, starts them with no pack downloaded.
class PocketTtsEncoderDownloadTest : public PocketTtsResourceDownloaderTest {};

TEST_F(PocketTtsEncoderDownloadTest, TheSharedEncoderIsDownloadedOnce) {
    const fs::path encoder = downloader::ensureMimiEncoder(base.path());
    EXPECT_EQ(encoder, cacheRepository() / "mimi_encoderv2.mlmodelc");
    EXPECT_TRUE(fs::exists(encoder / "coremldata.bin"));
    const auto requests = hub.requests().size();
    EXPECT_EQ(downloader::ensureMimiEncoder(base.path()), encoder);
    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_EQ(logged(downloaderCategory).back(), "Mimi encoder found in cache");

    // A second, empty cache folder is needed because the first already holds the encoder and would
    // answer without the hub.
    testsupport::TemporaryDirectory elsewhere;
    fs::remove_all(servedRepository() / "mimi_encoderv2.mlmodelc");
    // The shared encoder has no substitute, so a failed fetch throws, where the per-language one
    // in the next test returns nothing.
    EXPECT_ANY_THROW(downloader::ensureMimiEncoder(elsewhere.path()));
}

// Takes the per-language encoder through success, absence, an incomplete bundle and cancellation.
// The caller can carry on with the shared encoder in the middle two, so those return an empty
// optional.
TEST_F(PocketTtsEncoderDownloadTest, APackEncoderFallsBackToNothingUnlessCancelled) {
    pack::writePack(servedRepository(), PocketTtsLanguage::german, {.packMimiEncoder = true});
    const auto encoder = downloader::ensurePackMimiEncoder(PocketTtsLanguage::german, base.path());
    EXPECT_EQ(encoder, languageRoot("german") / "mimi_encoderv3.mlmodelc");
    const auto requests = hub.requests().size();
    EXPECT_EQ(downloader::ensurePackMimiEncoder(PocketTtsLanguage::german, base.path()), encoder);
    EXPECT_EQ(hub.requests().size(), requests);

    // Not published: a warning and nothing.
    EXPECT_EQ(downloader::ensurePackMimiEncoder(PocketTtsLanguage::italian, base.path()),
              std::nullopt);
    // The start and end of the warning are matched separately because the text between them is the
    // underlying error.
    EXPECT_TRUE(logged(downloaderCategory)
                    .back()
                    .starts_with("Failed to fetch per-language Mimi encoder for italian: "));
    EXPECT_TRUE(logged(downloaderCategory)
                    .back()
                    .ends_with(". Falling back to the shared encoder + reprojection (#793)."));

    // Published without its marker: incomplete after the download and after the one retry.
    served.write("Brintel/pocket-tts-coreml/v2.1/spanish/mimi_encoderv3.mlmodelc/model.mil", "mil");
    // Only model.mil is served for Spanish, without coremldata.bin, so the files arrive without
    // error and it is the completeness check that turns the bundle down.
    EXPECT_EQ(downloader::ensurePackMimiEncoder(PocketTtsLanguage::spanish, base.path()),
              std::nullopt);
    const auto lines = logged(downloaderCategory);
    // The order is part of the check: the second-last line announces the retry and the last one
    // gives up, so a second incomplete download ends the attempts.
    EXPECT_EQ(lines[lines.size() - 2],
              "Per-language Mimi encoder bundle for spanish is corrupt after resume; clearing and "
              "re-downloading once...");
    EXPECT_EQ(lines.back(),
              "Per-language Mimi encoder unavailable or incomplete for spanish; falling back to "
              "the shared encoder + reprojection (#793).");

    std::stop_source cancelled;
    // Stop is requested before the scope is opened, so the call below is already cancelled when it
    // starts.
    cancelled.request_stop();
    const platform::concurrency::CancellationScope scope(cancelled.get_token());
    // Portuguese is unpublished too and would otherwise return nothing, as Italian did. Throwing
    // shows that cancellation isn't swallowed by the fallback, which would let a cancelled caller
    // carry on with the shared encoder.
    EXPECT_ANY_THROW(downloader::ensurePackMimiEncoder(PocketTtsLanguage::portuguese, base.path()));
}

}  // namespace
}  // namespace sonavex::tests
