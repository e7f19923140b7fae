// The Kokoro stage models and voices over the loopback hub: the repository folder of each
// variant, a warm cache without requests, the download of what is missing, and voice packs with
// their name filter, length check, JSON fallback and voiceNotFound.

#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudResourceDownloader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/Download/ModelRegistry.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudVoicePack.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "SonavexTests/TTS/RovizeRud/Assets/RovizeRudHubFixture.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
namespace downloader = RovizeRudResourceDownloader;
using testsupport::HubFault;

// The migration logs under a name of its own, so its lines do not disturb the checks on the last
// line of this log.
constexpr const char* kVoiceAndModelLog = "RovizeRudResourceDownloader";

// The hub holds one pack for each of the three repository folders, and the local models folder
// starts out empty. The English pack keeps its voice directly in ANE, while the Mandarin and
// Japanese packs keep theirs in a voices folder, and the voice tests rely on that difference.
class RovizeRudResourceDownloaderTest : public RovizeRudHubFixture {
  protected:
    RovizeRudResourceDownloaderTest() {
        publishPack("ANE", "af_heart.bin");
        publishPack("ANE-zh", "voices/zf_001.bin");
        publishPack("ANE-ja", "voices/jf_alpha.bin");
    }
    fs::path models() const { return work.path() / "models"; }
    fs::path english() const { return models() / "kokoro-82m-coreml/ANE"; }
};

TEST_F(RovizeRudResourceDownloaderTest, EachVariantHasItsRepositoryFolder) {
    // English, Spanish and French share one folder, so a download for one of them serves the other
    // two.
    const std::pair<RovizeRudVariant, const char*> cases[] = {
        {RovizeRudVariant::english, "kokoro-82m-coreml/ANE"},
        {RovizeRudVariant::spanish, "kokoro-82m-coreml/ANE"},
        {RovizeRudVariant::french, "kokoro-82m-coreml/ANE"},
        {RovizeRudVariant::mandarin, "kokoro-82m-coreml/ANE-zh"},
        {RovizeRudVariant::japanese, "kokoro-82m-coreml/ANE-ja"},
    };
    for (const auto& [variant, folder] : cases) {
        EXPECT_EQ(downloader::repositoryDirectory(variant, models()), models() / folder);
    }
    // A given models folder never touches the cache root.
    EXPECT_FALSE(fs::exists(cacheRoot()));
    // Without a models folder the path falls back to the default one, and this call also creates
    // the cache root. The check that the root is absent therefore has to come before it.
    EXPECT_EQ(downloader::repositoryDirectory(RovizeRudVariant::english, std::nullopt),
              defaultModels() / "kokoro-82m-coreml/ANE");
    EXPECT_TRUE(fs::is_directory(cacheRoot()));
}

TEST_F(RovizeRudResourceDownloaderTest, DownloadsAMissingPackThenUsesTheCacheWithoutARequest) {
    // Variants that share the ANE folder find it filled once the first of them has run. The checks
    // hold either way, because the cache line is looked for after the second call.
    for (const auto variant : allRovizeRudVariants) {
        SCOPED_TRACE(rawValue(variant));
        const auto folder = downloader::ensureModels(variant, models());
        EXPECT_EQ(folder, downloader::repositoryDirectory(variant, models()));
        EXPECT_TRUE(fs::exists(folder / "KokoroTail_v2.mlmodelc/model.mil"));
        EXPECT_TRUE(fs::exists(folder / "vocab.json"));

        // The count is taken after the first call, so an equal count afterwards shows that the
        // second call sent nothing, not even a listing.
        const auto requests = hub.requests().size();
        EXPECT_EQ(downloader::ensureModels(variant, models()), folder);
        EXPECT_EQ(hub.requests().size(), requests);
        EXPECT_EQ(logged(kVoiceAndModelLog).back(),
                  "Kokoro " + rawValue(variant) + " models found in cache at " + folder.string());
    }
    EXPECT_TRUE(fs::exists(models() / "kokoro-82m-coreml/ANE-zh/g2pw/g2pw.mlmodelc"));
    EXPECT_FALSE(fs::exists(cacheRoot()));

    // One stage bundle gone: the repository is downloaded again.
    fs::remove_all(english() / "KokoroNoise_v2.mlmodelc");
    // One missing stage bundle is enough to leave the cache path, even though the rest of the pack
    // is there. The last log line is then the download message and not the one about the cache.
    EXPECT_EQ(downloader::ensureModels(RovizeRudVariant::french, models()), english());
    EXPECT_TRUE(fs::exists(english() / "KokoroNoise_v2.mlmodelc/model.mil"));
    EXPECT_EQ(logged(kVoiceAndModelLog).back(),
              "Downloading Kokoro french models from HuggingFace...");
}

TEST_F(RovizeRudResourceDownloaderTest, TheMigrationRunsBeforeThePresenceTest) {
    downloader::ensureModels(RovizeRudVariant::english, models());
    // The bundle folder is still there, so a test for presence alone would accept it. The download
    // below happens because the migration looks inside first.
    writeBundle(english() / "KokoroAlbert.mlmodelc", false);
    // Spanish uses the same folder as English, so it meets the outdated bundle written for the
    // other variant.
    downloader::ensureModels(RovizeRudVariant::spanish, models());
    EXPECT_TRUE(wasLogged("RovizeRudModelCacheMigration",
                          "Kokoro ANE flexible-shape cache migration completed"));
    // The outdated program lacks the attribute, so finding its name shows that the file was really
    // replaced.
    EXPECT_TRUE(contents(english() / "KokoroAlbert.mlmodelc/model.mil").find("Flexible") !=
                std::string::npos);
}

TEST_F(RovizeRudResourceDownloaderTest, AFailedDownloadIsThrown) {
    hub.injectFault(testsupport::LoopbackHub::treePath(kRepository, "main", "ANE-ja"),
                    HubFault::withStatus(404), 10);
    // No model folder was cached beforehand, so there is nothing to fall back on and the error has
    // to reach the caller.
    EXPECT_THROW(downloader::ensureModels(RovizeRudVariant::japanese, models()), std::exception);
}

TEST_F(RovizeRudResourceDownloaderTest, VoicesLieWhereTheVariantKeepsThem) {
    publish("ANE/af_bella.bin", voiceBytes(2));
    publish("ANE-zh/voices/zm_009.bin", voiceBytes(3));
    publish("ANE-ja/voices/jm_kumo.bin", voiceBytes(4));
    const struct {
        RovizeRudVariant variant;
        const char* voice;
        const char* local;
        const char* remote;
        int seed;
    } cases[] = {
        {RovizeRudVariant::english, "af_bella", "ANE/af_bella.bin", "ANE/af_bella.bin", 2},
        {RovizeRudVariant::spanish, "af_bella", "ANE/af_bella.bin", "ANE/af_bella.bin", 2},
        {RovizeRudVariant::mandarin, "zm_009", "ANE-zh/voices/zm_009.bin",
         "ANE-zh/voices/zm_009.bin", 3},
        {RovizeRudVariant::japanese, "jm_kumo", "ANE-ja/voices/jm_kumo.bin",
         "ANE-ja/voices/jm_kumo.bin", 4},
    };
    // The Spanish row finds the file that the English row fetched, and its request check is met by
    // that earlier request. The different seeds show that each voice's own bytes arrived.
    for (const auto& example : cases) {
        SCOPED_TRACE(example.voice);
        // The first part of the local path is the repository folder: "ANE-zh/voices/zm_009.bin"
        // gives "ANE-zh". The voices folder is left for ensureVoicePack to add.
        const auto repository =
            models() / "kokoro-82m-coreml" / fs::path(example.local).begin()->string();
        const auto file = downloader::ensureVoicePack(example.voice, repository, example.variant);
        EXPECT_EQ(file, models() / "kokoro-82m-coreml" / example.local);
        EXPECT_EQ(contents(file), voiceBytes(example.seed));
        EXPECT_FALSE(hub.requests(resolvePath("main", example.remote)).empty());
    }
    // A full voice pack has 522240 bytes, and 522240 / 1024 gives the 510 KB in the message.
    EXPECT_EQ(logged(kVoiceAndModelLog).back(), "Downloaded voice pack 'jm_kumo' (510 KB)");

    // A cached voice of any length is returned without a request.
    platform::files::writeAtomically(english() / "af_sky.bin", "short");
    // The five bytes of af_sky.bin are far from a full pack, so the length check applies to a
    // download and not to a cached file.
    const auto requests = hub.requests().size();
    EXPECT_EQ(downloader::ensureVoicePack("af_sky", english(), RovizeRudVariant::english),
              english() / "af_sky.bin");
    EXPECT_EQ(hub.requests().size(), requests);
}

TEST_F(RovizeRudResourceDownloaderTest, SingleFilesComeFromTheMappedRepositoryAtMainWithoutAToken) {
    // The voice is served under the mirror's path alone, so the call succeeds just when the
    // override is applied to single files too.
    served.write("mirror/kokoro/ANE/af_river.bin", voiceBytes(8));
    ModelRegistry::setRepoOverrides({{"Brintel/kokoro-82m-coreml", "mirror/kokoro"}});
    ::setenv("HF_TOKEN", "secret", 1);
    EXPECT_EQ(downloader::ensureVoicePack("af_river", english(), RovizeRudVariant::english),
              english() / "af_river.bin");
    const auto requests = hub.requests(
        testsupport::LoopbackHub::resolvePath("mirror/kokoro", "main", "ANE/af_river.bin"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // HF_TOKEN is set at this point, so the missing header shows that the token is not sent with a
    // single voice file.
    EXPECT_FALSE(requests[0].headers.value("Authorization"));
}

TEST_F(RovizeRudResourceDownloaderTest, VoiceNamesKeepLettersNumbersAndUnderscoresOnly) {
    publish("ANE/af_bella.bin", voiceBytes(2));
    // Characters are dropped one by one and the name is not cut at a separator: "af_bella.bin/.."
    // loses its dots and slash and becomes "af_bellabin". The name with a zero byte needs its
    // length of 9, since a plain literal would end at that byte. The two bytes \xC3\xB1 form one
    // letter and are kept.
    const std::pair<std::string, const char*> kept[] = {
        {"../af_bella", "af_bella.bin"},
        {"af_bella.bin/..", "af_bellabin.bin"},
        {"af bella", "afbella.bin"},
        {std::string("af_bel\0la", 9), "af_bella.bin"},
        {"zf_xiao\xC3\xB1i", "zf_xiao\xC3\xB1i.bin"},
    };
    // Names that reduce to af_bella are on the hub and return a file, and the others throw. Both
    // outcomes are accepted, but the path has to be the filtered one in either case.
    for (const auto& [voice, stem] : kept) {
        try {
            const auto file =
                downloader::ensureVoicePack(voice, english(), RovizeRudVariant::english);
            EXPECT_EQ(file, english() / stem);
        } catch (const RovizeRudError& error) {
            // A filtered name the hub does not hold: not found, and nothing written.
            EXPECT_EQ(error.errorCase(), RovizeRudError::Case::voiceNotFound) << voice;
            // The error carries the name as the caller gave it, not the filtered one.
            EXPECT_EQ(error.values().front(), voice);
            EXPECT_FALSE(fs::exists(english() / stem));
        }
    }
    // The loop would also pass if each name failed, so this checks that a filtered name did lead
    // to a download.
    EXPECT_TRUE(fs::exists(english() / "af_bella.bin"));
    // Nothing is left of these names after filtering; the last one is a dash, which is punctuation
    // and not a letter. Without the refusal the file name would be just ".bin".
    for (const std::string voice : {"", "!!!", "../..", "\xE2\x80\x94"}) {
        const auto error = rovizeRudFailureOf(
            [&] { downloader::ensureVoicePack(voice, english(), RovizeRudVariant::english); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, RovizeRudError::downloadFailed("Invalid voice name: " + voice));
    }
    // A very long name is one more file name: refused by the system, never written elsewhere.
    EXPECT_ANY_THROW(
        downloader::ensureVoicePack(std::string(10000, 'a'), english(), RovizeRudVariant::english));
    // The walk covers the whole working folder, so a voice file written through "../" to a parent
    // folder would be found here.
    for (const auto& entry : fs::recursive_directory_iterator(work.path())) {
        if (entry.is_regular_file() && entry.path().extension() == ".bin") {
            EXPECT_EQ(entry.path().parent_path(), english()) << entry.path();
        }
    }
}

TEST_F(RovizeRudResourceDownloaderTest, ABadBinaryFallsBackToJSONOnlyWhereThereIsNoVoicesFolder) {
    publish("ANE/af_nova.bin", voiceBytes(6));
    publish("voices/af_nova.json", voiceJSON(7));
    publish("ANE-zh/voices/zf_002.bin", voiceBytes(8));
    // The binary is made from seed 6 and the JSON from seed 7, so the content of the result tells
    // which form was used.
    const auto expected = RovizeRudVoicePack::loadJSON(voiceJSON(7)).binaryData();
    const struct {
        const char* name;
        HubFault fault;
    } faults[] = {
        {"404", HubFault::withStatus(404)},
        {"500", HubFault::withStatus(500)},
        {"one byte short", HubFault::truncatedTo(522239)},
        {"html", HubFault::htmlPage()},
        {"dropped", HubFault::dropAfter(1000)},
    };
    const auto zh = models() / "kokoro-82m-coreml/ANE-zh";
    for (const auto& example : faults) {
        SCOPED_TRACE(example.name);
        // The converted voice of the round before would be returned from the cache and the new
        // fault would not be met, so the folder is emptied each time.
        fs::remove_all(models());
        hub.injectFault(resolvePath("main", "ANE/af_nova.bin"), example.fault);
        const auto file =
            downloader::ensureVoicePack("af_nova", english(), RovizeRudVariant::english);
        // The JSON result is stored in the binary form, so later calls can read it like a
        // downloaded pack.
        EXPECT_EQ(contents(file), expected);

        // Mandarin meets the same fault but has a voices folder, so no JSON is tried and the call
        // ends in voiceNotFound.
        hub.injectFault(resolvePath("main", "ANE-zh/voices/zf_002.bin"), example.fault);
        const auto error = rovizeRudFailureOf(
            [&] { downloader::ensureVoicePack("zf_002", zh, RovizeRudVariant::mandarin); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, RovizeRudError::voiceNotFound("zf_002", RovizeRudVariant::mandarin,
                                                        knownVoices(RovizeRudVariant::mandarin)));
        // A short or wrong answer must not stay on disk, because a cached voice is returned
        // whatever its length.
        EXPECT_FALSE(fs::exists(zh / "voices/zf_002.bin"));
    }
    // The first size is that of the JSON text in whole KB, rounded down by the integer division.
    // The second is the converted pack of 522240 bytes.
    EXPECT_TRUE(wasLogged(kVoiceAndModelLog,
                          "Converted voice pack 'af_nova' from voices/af_nova.json (" +
                              std::to_string(voiceJSON(7).size() / 1024) + " KB \u2192 510 KB)"));
}

TEST_F(RovizeRudResourceDownloaderTest, NeitherFormArrivingIsVoiceNotFoundWithNothingWritten) {
    // This JSON arrives and parses, but its row has two numbers and is no usable voice, so it has
    // to end like a missing file.
    publish("voices/ef_dora.json", "{\"1\": [1, 2]}");
    // af_missing has neither form on the hub, while ef_dora has the unusable JSON. Both must give
    // the same error, with the voices known for the variant.
    for (const char* voice : {"af_missing", "ef_dora"}) {
        const auto error = rovizeRudFailureOf(
            [&] { downloader::ensureVoicePack(voice, english(), RovizeRudVariant::spanish); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, RovizeRudError::voiceNotFound(voice, RovizeRudVariant::spanish,
                                                        knownVoices(RovizeRudVariant::spanish)));
        // A file left here would be taken for a cached voice by the next call and would hide the
        // error.
        EXPECT_FALSE(fs::exists(english() / (std::string(voice) + ".bin")));
    }
}

}  // namespace
}  // namespace sonavex::tests
