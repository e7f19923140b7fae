/*
 * Checks how an asset is fetched to disk or into memory, against a test hub that serves a
 * temporary folder. The fixture puts one small JSON file in that folder; each test asks for it, or
 * for a name that is not there, and compares what the downloader returned or threw with what the
 * local folder then holds. The tests on keeping and replacing a file run once per transfer mode,
 * as both must leave the same result on disk.
 */
#include "Sonavex/Shared/AssetDownloader.h"

#include <gtest/gtest.h>

#include "Platform/Files/FileManager.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/TemporaryDirectory.h"

namespace fs = std::filesystem;
using sonavex::AppLogger;
using sonavex::AssetDownloader;
using testsupport::LoopbackHub;
using testsupport::TemporaryDirectory;

namespace {

constexpr const char* repo = "Brintel/kokoro-82m-coreml";

class AssetDownloaderTest : public testing::Test {
  protected:
    AssetDownloaderTest() { served.write(std::string(repo) + "/lexicon.json", "{\"a\": 1}"); }

    // The parsed URL is dereferenced unchecked, so `file` has to be a name that still gives a
    // valid URL. The label "the lexicon" is fixed here because the failure test expects it in the
    // error message.
    AssetDownloader::Descriptor descriptor(const std::string& file, fs::path destination,
                                           bool skipIfExists,
                                           AssetDownloader::TransferMode mode) const {
        const auto url =
            platform::net::URL::parse(hub.url(LoopbackHub::resolvePath(repo, "main", file)));
        return {"the lexicon", *url, std::move(destination), skipIfExists, std::move(mode)};
    }

    // Must stay above `hub`, which takes this folder's path when it is constructed. Members are
    // destroyed in reverse order, so the folder also outlasts the hub that serves it.
    TemporaryDirectory served;
    TemporaryDirectory local;
    LoopbackHub hub{served.path()};
    platform::net::URLSession session;
    AppLogger logger{"AssetDownloader"};
};

}  // namespace

TEST_F(AssetDownloaderTest, AnExistingAssetIsKeptWithoutARequestUnlessAskedToReplaceIt) {
    const auto destination = local.write("lexicon.json", "old");
    for (auto mode :
         {AssetDownloader::TransferMode::data(), AssetDownloader::TransferMode::file()}) {
        EXPECT_EQ(AssetDownloader::ensure(descriptor("lexicon.json", destination, true, mode),
                                          session, logger),
                  destination);
    }
    // Checked before the replacing rounds below, whose downloads would add requests to the hub's
    // list.
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_EQ(platform::files::readContents(destination), "old");

    for (auto mode :
         {AssetDownloader::TransferMode::data(), AssetDownloader::TransferMode::file()}) {
        // Put back in each round: the first mode leaves the new body behind, and the second would
        // then pass without having written anything.
        local.write("lexicon.json", "old");
        AssetDownloader::ensure(descriptor("lexicon.json", destination, false, mode), session,
                                logger);
        EXPECT_EQ(platform::files::readContents(destination), "{\"a\": 1}");
    }
}

TEST_F(AssetDownloaderTest, AnAssetInAFolderThatDoesNotExistYetIsFetchedIntoIt) {
    const auto destination = local / "a/b/c/lexicon.json";
    EXPECT_EQ(AssetDownloader::ensure(descriptor("lexicon.json", destination, true,
                                                 AssetDownloader::TransferMode::file()),
                                      session, logger),
              destination);
    EXPECT_EQ(platform::files::readContents(destination), "{\"a\": 1}");
}

TEST_F(AssetDownloaderTest, AFailedAnswerLeavesTheDestinationAsItWas) {
    const auto destination = local.write("lexicon.json", "old");
    for (auto mode :
         {AssetDownloader::TransferMode::data(), AssetDownloader::TransferMode::file()}) {
        try {
            AssetDownloader::ensure(descriptor("absent.json", destination, false, mode), session,
                                    logger);
            ADD_FAILURE() << "a 404 answer was accepted";
        } catch (const AssetDownloader::Error& error) {
            // An error of another type is not caught here and fails the test by escaping it.
            EXPECT_EQ(error.errorCase(), AssetDownloader::Error::Case::invalidResponse);
            EXPECT_EQ(error.statusCode(), 404);
            EXPECT_STREQ(error.what(),
                         "Unexpected response (status 404) while downloading the lexicon");
        }
        // Stands after the catch, so the old content is checked once for each mode.
        EXPECT_EQ(platform::files::readContents(destination), "old");
    }
}

TEST_F(AssetDownloaderTest, FetchDataReturnsTheBodyAndStoresNothing) {
    const auto url =
        platform::net::URL::parse(hub.url(LoopbackHub::resolvePath(repo, "main", "lexicon.json")));
    EXPECT_EQ(AssetDownloader::fetchData(*url, "the lexicon", session, logger), "{\"a\": 1}");
    const auto missing =
        platform::net::URL::parse(hub.url(LoopbackHub::resolvePath(repo, "main", "absent.json")));
    EXPECT_THROW(AssetDownloader::fetchData(*missing, "the lexicon", session, logger),
                 AssetDownloader::Error);
}
