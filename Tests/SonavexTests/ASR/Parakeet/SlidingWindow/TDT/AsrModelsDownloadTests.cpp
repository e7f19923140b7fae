// Bringing a transducer version's files into the model cache through the loopback hub, and
// telling whether they are there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ParakeetHubFixture.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNames/ModelNamesParakeet.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/Download/ModelRegistry.h"

namespace fs = std::filesystem;
using namespace testsupport::parakeet;
using sonavex::AsrModels;
using sonavex::AsrModelVersion;
using sonavex::DownloadError;
using sonavex::ParakeetEncoderPrecision;
using sonavex::Repo;

namespace {

// Drives AsrModels::download against a loopback hub and checks what ends up on disk, what was
// requested and what was logged. A test first publishes a version's files on the hub, then
// downloads through the helper below, which fills in the int8 precision, no force and the
// version's default cache folder. Request counts add up over a whole test, so a second download
// shows up as a count of 2, or as no change when the cache was enough. The tests at the end need
// no hub: they write cached folders directly and ask modelsExist about them.
class AsrModelsDownloadTest : public sonavex::tests::ParakeetHubFixture {
  protected:
    fs::path download(AsrModelVersion version, std::optional<fs::path> folder = std::nullopt,
                      bool force = false,
                      ParakeetEncoderPrecision precision = ParakeetEncoderPrecision::int8) {
        return AsrModels::download(folder, force, version, precision, progress.handler());
    }

    ProgressLog progress;
};

}  // namespace

TEST_F(AsrModelsDownloadTest, EveryVersionLandsWithItsFilesInItsCacheFolder) {
    for (const auto version : sonavex::allCases<AsrModelVersion>()) {
        SCOPED_TRACE(std::string(sonavex::toString(version)));
        publish(version);
        // Some of the messages checked below carry no version, so without this a line logged for
        // an earlier version would satisfy them.
        capture.clear();

        const auto folder = download(version);

        EXPECT_EQ(folder, AsrModels::defaultCacheDirectory(version));
        EXPECT_EQ(folder, models() / std::string(sonavex::cacheFolderName(version)));
        EXPECT_TRUE(AsrModels::modelsExist(folder, version, ParakeetEncoderPrecision::int8));
        // Exactly one fetch per file: zero would mean a file was skipped, two that it was
        // downloaded twice in a single call.
        for (const auto& file :
             AsrModels::getRequiredModels(version, ParakeetEncoderPrecision::int8)) {
            EXPECT_EQ(fetchesOf(version, file), 1u) << file;
        }
        EXPECT_TRUE(loggedIn("AsrModels", "Downloading ASR models to: " + folder.string()));
        EXPECT_TRUE(loggedIn("AsrModels", "Successfully downloaded ASR models"));
    }
    // The log is shared by all passes of the loop, so this shows only that progress was reported
    // at some point, not for each version.
    EXPECT_FALSE(progress.values.empty());
}

TEST_F(AsrModelsDownloadTest, TheV3PrecisionPicksTheEncoderThatIsFetched) {
    for (const auto precision : sonavex::allCases<ParakeetEncoderPrecision>()) {
        SCOPED_TRACE(std::string(sonavex::toString(precision)));
        // A fresh root for each precision keeps an encoder left by the previous pass from
        // satisfying the checks.
        testsupport::TemporaryDirectory root;
        publish(AsrModelVersion::v3, {.encoderPrecision = precision});

        // The last path component is v3's own cache folder name, so the files land in exactly this
        // folder and not in one beside it.
        download(AsrModelVersion::v3, root / "parakeet-tdt-0.6b-v3", false, precision);

        const std::string encoder(sonavex::encoderFileName(precision));
        EXPECT_TRUE(platform::files::fileExists(root / "parakeet-tdt-0.6b-v3" / encoder));
        EXPECT_TRUE(
            AsrModels::modelsExist(root / "parakeet-tdt-0.6b-v3", AsrModelVersion::v3, precision));
    }
}

TEST_F(AsrModelsDownloadTest, FilesAlreadyThereAreNotFetchedAgain) {
    publish(AsrModelVersion::ultra);
    const auto folder = download(AsrModelVersion::ultra);
    // Comparing the total number of requests is stricter than counting file fetches: a second call
    // that merely asked the hub for a listing would fail too.
    const auto requests = hub.requests().size();

    EXPECT_EQ(download(AsrModelVersion::ultra), folder);

    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_TRUE(loggedIn("AsrModels", "ASR models already present at: " + folder.string()));
}

TEST_F(AsrModelsDownloadTest, AForcedDownloadRemovesTheFolderAndFetchesEverythingAgain) {
    publish(AsrModelVersion::v2);
    const auto folder = download(AsrModelVersion::v2);
    // The hub does not have this file, so a download that only overwrote its own files would leave
    // it behind. Its absence later proves that the whole folder was removed.
    platform::files::createFile(folder / "stale.bin", "old");

    download(AsrModelVersion::v2, std::nullopt, true);

    EXPECT_FALSE(platform::files::fileExists(folder / "stale.bin"));
    // One fetch from the first download plus one from the forced one.
    EXPECT_EQ(fetchesOf(AsrModelVersion::v2, "Preprocessor.mlmodelc"), 2u);
    EXPECT_EQ(fetchesOf(AsrModelVersion::v2, "JointDecision.mlmodelc"), 2u);
    EXPECT_TRUE(
        AsrModels::modelsExist(folder, AsrModelVersion::v2, ParakeetEncoderPrecision::int8));
}

TEST_F(AsrModelsDownloadTest, ForcingWithAFolderOfAnotherNameRefetchesTheVersionsFolderOnly) {
    publish(AsrModelVersion::v2);
    download(AsrModelVersion::v2);
    // This folder sits beside the version's cache folder and holds a file of the caller's. The
    // forced removal must strike the version's folder, never the path that was passed in.
    const auto given = models() / "notes";
    platform::files::createDirectory(given);
    platform::files::createFile(given / "keep.txt", "mine");

    EXPECT_EQ(download(AsrModelVersion::v2, given, true), given);

    EXPECT_EQ(platform::files::readContents(given / "keep.txt"), "mine");
    EXPECT_EQ(fetchesOf(AsrModelVersion::v2, "Decoder.mlmodelc"), 2u);
    // The given folder holds only keep.txt, so this is true because modelsExist, like download,
    // looks in the version's folder beside it.
    EXPECT_TRUE(AsrModels::modelsExist(given, AsrModelVersion::v2, ParakeetEncoderPrecision::int8));
}

TEST_F(AsrModelsDownloadTest, AFolderOfAnotherNameIsServedByTheVersionsFolderBesideIt) {
    publish(AsrModelVersion::tdtCtc110m);
    const auto given = models() / "my-models";

    // The path comes back as it was given, although the files are stored elsewhere. Callers can
    // pass it on, because the other methods resolve it in the same way.
    EXPECT_EQ(download(AsrModelVersion::tdtCtc110m, given), given);

    EXPECT_FALSE(platform::files::fileExists(given));
    EXPECT_TRUE(platform::files::fileExists(models() / "parakeet-tdt-ctc-110m/Decoder.mlmodelc"));
    EXPECT_TRUE(
        AsrModels::modelsExist(given, AsrModelVersion::tdtCtc110m, ParakeetEncoderPrecision::int8));
}

TEST_F(AsrModelsDownloadTest, AMissingVocabularyIsFetchedOnItsOwnFromMain) {
    struct Case {
        AsrModelVersion version;
        const char* vocabulary;
    };
    for (const auto& c : {Case{AsrModelVersion::ultra, "parakeet_vocab.json"},
                          Case{AsrModelVersion::tdtJa, "vocab.json"}}) {
        SCOPED_TRACE(c.vocabulary);
        const std::string remote(remotePath(repo(c.version)));
        // The models come from a pinned revision; the vocabulary always from "main".
        sonavex::ModelRegistry::setRevisionOverrides({{remote, "pinned"}});
        publish(c.version);
        const auto folder = download(c.version);
        const auto vocabulary = folder / c.vocabulary;
        // Kept before the file is deleted, both to compare with the refetched copy and to work out
        // the size expected in the log.
        const auto contents = platform::files::readContents(vocabulary);
        platform::files::removeItem(vocabulary);

        download(c.version);

        EXPECT_EQ(platform::files::readContents(vocabulary), contents);
        EXPECT_EQ(requestsEndingWith("/" + remote + "/resolve/main/" + c.vocabulary), 1u);
        // The decoder's file name depends on the version, so one of the two counts is 1 and the
        // other 0. A sum of 1 after two downloads also shows that the missing vocabulary did not
        // cause the models to be fetched again.
        EXPECT_EQ(
            requestsEndingWith("/" + remote + "/resolve/pinned/Decoder.mlmodelc/coremldata.bin") +
                requestsEndingWith("/" + remote +
                                   "/resolve/pinned/Decoderv2.mlmodelc/coremldata.bin"),
            1u);
        EXPECT_TRUE(loggedIn("AsrModels", std::string("Vocabulary ") + c.vocabulary +
                                              " missing after model download; fetching directly"));
        // Integer division rounds down: 2500 bytes are logged as 2 KB, and anything under 1024
        // bytes as 0 KB.
        EXPECT_TRUE(loggedIn("AsrModels", std::string("Downloaded vocabulary ") + c.vocabulary +
                                              " (" + std::to_string(contents.size() / 1024) +
                                              " KB)"));
    }
}

TEST_F(AsrModelsDownloadTest, AVocabularyTheHubLacksFailsTheDownload) {
    publish(AsrModelVersion::v2);
    // Only the vocabulary is taken off the hub; the models stay available, so the failure can come
    // from nothing else.
    fs::remove(served / std::string(remotePath(Repo::parakeetV2)) / "parakeet_vocab.json");

    try {
        download(AsrModelVersion::v2);
        // Without this the test would pass silently if download returned normally.
        ADD_FAILURE() << "expected a download error";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::downloadFailed);
    }
}

TEST_F(AsrModelsDownloadTest, OfflineNothingMissingCanBeFetched) {
    publish(AsrModelVersion::ultra);
    sonavex::ModelHub::setOfflineMode(true);

    try {
        download(AsrModelVersion::ultra);
        ADD_FAILURE() << "expected a download error";
    } catch (const DownloadError& error) {
        // Offline, the case is modelMissing and not downloadFailed, because no transfer is even
        // tried; the empty request list below confirms it.
        EXPECT_EQ(error.errorCase(), DownloadError::Case::modelMissing);
    }
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(AsrModelsDownloadTest, AHubAddressThatIsNoURLIsReportedAsSuch) {
    sonavex::ModelRegistry::setBaseURL("not a hub");
    // The error carries the whole address that was put together, not just the bad base, so the
    // message also shows which file was wanted.
    const std::string expected =
        "not a hub/Brintel/parakeet-ultra-coreml/resolve/main/parakeet_vocab.json";

    try {
        AsrModels::ensureVocabularyDownloaded(
            AsrModelVersion::ultra, ParakeetEncoderPrecision::int8, models() / "parakeet-ultra");
        ADD_FAILURE() << "expected an invalid URL";
    } catch (const sonavex::ModelRegistry::Error& error) {
        EXPECT_EQ(error.text(), expected);
    }
}

TEST(AsrModelsExistTest, TheFolderNameTellsTheVersionWhenNoneIsGiven) {
    // The version whose files are written under the root, the folder name that is asked about, and
    // the expected answer. The two need not match: a name serves only to choose the version.
    struct Case {
        AsrModelVersion written;
        const char* given;
        bool exists;
    };
    const Case cases[] = {
        {AsrModelVersion::tdtCtc110m, "parakeet-tdt-ctc-110m", true},
        {AsrModelVersion::tdtJa, "parakeet-ja", true},
        {AsrModelVersion::tdtJa, "PARAKEET-JA", true},
        {AsrModelVersion::v2, "parakeet-tdt-0.6b-v2", true},
        {AsrModelVersion::ultra, "parakeet-ultra", true},
        {AsrModelVersion::v3, "anything", true},      // v3 when the name says nothing
        {AsrModelVersion::ultra, "anything", false},  // so ultra's folder is not looked at
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        testsupport::TemporaryDirectory root;
        writeCachedParakeetModels(root.path(), c.written);
        EXPECT_EQ(AsrModels::modelsExist(root / c.given), c.exists);
    }
}

TEST(AsrModelsExistTest, EveryRequiredFileAndTheVocabularyMustBeThere) {
    for (const auto version : sonavex::allCases<AsrModelVersion>()) {
        SCOPED_TRACE(std::string(sonavex::toString(version)));
        const auto files = AsrModels::getModelFileNames(version, ParakeetEncoderPrecision::int8);
        const auto required = AsrModels::getRequiredModels(version, ParakeetEncoderPrecision::int8);
        // The vocabulary is not among the required models, so it is added by hand to be removed in
        // its turn like the others.
        std::vector<std::string> each(required.begin(), required.end());
        each.push_back(files.vocabulary);
        for (const auto& missing : each) {
            testsupport::TemporaryDirectory root;
            const auto folder = writeCachedParakeetModels(root.path(), version);
            // Confirms that the folder is complete first; otherwise the false below could have
            // some cause other than the removed file.
            ASSERT_TRUE(AsrModels::modelsExist(folder, version, ParakeetEncoderPrecision::int8));
            // A compiled model is a folder with contents, which fs::remove would refuse to delete;
            // remove_all handles both that and the plain vocabulary file.
            fs::remove_all(folder / missing);
            EXPECT_FALSE(AsrModels::modelsExist(folder, version, ParakeetEncoderPrecision::int8))
                << missing;
        }
    }
}
