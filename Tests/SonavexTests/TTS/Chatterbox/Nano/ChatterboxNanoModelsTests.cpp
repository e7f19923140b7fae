// Loading the Chatterbox Nano bundle over the loopback hub: the download with the capacity's
// variant, the five auxiliary files fetched one by one, the dimension checks and their one
// repair, and the offline switch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/ModelNames/ModelNamesChatterbox.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Chatterbox/Nano/Assets/ChatterboxNanoModels.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"
#include "SonavexTestSupport/ChatterboxNanoAssets.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "TestSupport/Failures.h"

namespace sonavex::tests {

namespace {

namespace nanoNames = ModelNames::ChatterboxNano;
namespace nanoAssets = testsupport::chatterboxnano;

// Checks which files a load takes from the cache, which it requests from the hub, and what it
// reports when an asset has the wrong dimensions. The fixture publishes a complete set on the hub,
// and each test then prepares the cache with cacheStandardBut, or leaves it empty, before calling
// load. Results are read from the returned models, the captured log and the hub's request list, so
// a test can tell a cache hit from a download that happened to succeed. Offline mode is global
// state, so a test that turns it on has to turn it off again.
const std::vector<std::string> nanoStandardModels{
    std::string(nanoNames::prefillFile), std::string(nanoNames::decodeFile),
    std::string(nanoNames::flowFile), std::string(nanoNames::vocoderFile)};

// The paths and bytes of the files beside the tables, which are written where they go.
std::vector<std::pair<std::string, std::string>> nanoAuxFilesButTables() {
    // Static locals build the contents once, so the bytes published on the hub and those written
    // to the cache are the same.
    static const std::string voice = nanoAssets::nanoVoiceFile();
    static const std::string vocab = nanoAssets::nanoVocabJson();
    static const std::string merges = nanoAssets::nanoMergesText();
    static const std::string addedTokens = nanoAssets::nanoAddedTokensJson();
    return {{std::string(nanoNames::defaultVoiceFile), voice},
            {std::string(nanoNames::vocabFile), vocab},
            {std::string(nanoNames::mergesFile), merges},
            {std::string(nanoNames::addedTokensFile), addedTokens}};
}

std::vector<std::string> nanoAuxPaths() {
    // The order of this list matters: tests compare it with the fetches in request order.
    return {nanoNames::auxFiles.begin(), nanoNames::auxFiles.end()};
}

class ChatterboxNanoModelsTests : public ModelHubFixture {
  protected:
    ChatterboxNanoModelsTests() {
        for (const auto& name : nanoStandardModels)
            publishModel(Repo::chatterboxNano, name);
        // The extended variants are on the hub in each test, so when one is not requested that is
        // the loader's choice and not a lack of the file.
        publishModel(Repo::chatterboxNano, std::string(nanoNames::flowFileExtended));
        publishModel(Repo::chatterboxNano, std::string(nanoNames::vocoderFileExtended));
        nanoAssets::writeNanoTablesFile(servedFile(Repo::chatterboxNano, nanoNames::tablesFile));
        for (const auto& [path, bytes] : nanoAuxFilesButTables())
            publishFile(Repo::chatterboxNano, path, bytes);
    }

    std::filesystem::path repoDir() const {
        return TtsCacheDirectory::ensure() / "Models" / "chatterbox-nano";
    }

    // The standard models and the auxiliary files (with tables of the given text rows), less
    // `left`.
    void cacheStandardBut(const std::string& left = "", std::int64_t textRows = 50276) {
        // The name in left is compared with each path in turn. The default empty string matches
        // none of them, so the whole set is written.
        for (const auto& name : nanoStandardModels) {
            if (name != left)
                platform::ml::writeProgrammaticModelFolder(repoDir() / name, loadableModel);
        }
        if (left != nanoNames::tablesFile)
            nanoAssets::writeNanoTablesFile(repoDir() / nanoNames::tablesFile, textRows);
        for (const auto& [path, bytes] : nanoAuxFilesButTables()) {
            if (path != left) {
                // The path may contain folders, and these have to exist before the file can be
                // written.
                platform::files::createDirectory((repoDir() / path).parent_path());
                platform::files::writeAtomically(repoDir() / path, bytes);
            }
        }
    }

    std::vector<std::string> auxFetches() const {
        std::vector<std::string> fetched;
        // Repeated requests stay in the result, so comparing it with the full list also proves
        // that no file was fetched twice.
        for (const auto& path : requestPaths("/resolve/main/")) {
            for (const auto& aux : nanoAuxPaths()) {
                // The leading slash makes the whole relative path match, not just the tail of a
                // longer file name.
                if (path.ends_with("/" + aux))
                    fetched.push_back(aux);
            }
        }
        return fetched;
    }
    bool requested(const std::string& model) const {
        const auto paths = requestPaths(model);
        return !paths.empty();
    }
    bool nanoLogged(const std::string& line) const {
        const auto lines = capture.messages("ChatterboxNanoModels");
        // The whole message has to be equal; a line that merely contains the text does not count.
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    ChatterboxError loadError(ChatterboxNanoOutputCapacity capacity) {
        return testsupport::failureOf<ChatterboxError>(
            [&] { ChatterboxNanoModels::load(std::nullopt, capacity); });
    }
};

TEST_F(ChatterboxNanoModelsTests, AnEmptyCacheDownloadsTheStandardModelsAndFetchesTheAuxFiles) {
    const auto models =
        ChatterboxNanoModels::load(std::nullopt, ChatterboxNanoOutputCapacity::standard);
    EXPECT_TRUE(models.prefill && models.decode && models.flow && models.vocoder);
    ASSERT_TRUE(models.tables && models.voice && models.tokenizer);
    // The row counts show that the downloaded tables and voice were parsed, not just stored on
    // disk.
    EXPECT_EQ(models.tables->textEmb.rows, 50276);
    EXPECT_EQ(models.tables->speechEmb.rows, 6563);
    EXPECT_EQ(models.voice->condEmb.rows, 20);
    EXPECT_EQ(models.capacity, ChatterboxNanoOutputCapacity::standard);
    EXPECT_EQ(models.repoDir, repoDir());
    EXPECT_EQ(models.tokenizer->encode("he a"), (std::vector<std::int64_t>{40, 1, 10}));
    EXPECT_TRUE(nanoLogged("Downloading Chatterbox Nano CoreML assets from HuggingFace\u2026"));
    // Each auxiliary file is requested exactly once and in the listed order.
    EXPECT_EQ(auxFetches(), nanoAuxPaths());
    EXPECT_FALSE(requested(std::string(nanoNames::flowFileExtended)));
}

TEST_F(ChatterboxNanoModelsTests, ExtendedOverAStandardCacheDownloadsTheExtendedVariant) {
    cacheStandardBut();
    const auto models =
        ChatterboxNanoModels::load(std::nullopt, ChatterboxNanoOutputCapacity::extended);
    EXPECT_EQ(models.capacity, ChatterboxNanoOutputCapacity::extended);
    EXPECT_TRUE(requested(std::string(nanoNames::flowFileExtended)));
    EXPECT_TRUE(requested(std::string(nanoNames::vocoderFileExtended)));
    EXPECT_TRUE(platform::files::fileExists(repoDir() / nanoNames::vocoderFileExtended));
    // The missing extended models force a download, but the auxiliary files are already cached and
    // serve both capacities, so none is fetched again.
    EXPECT_TRUE(auxFetches().empty());
}

TEST_F(ChatterboxNanoModelsTests, AMissingAddedTokensFileTakesTheDownloadPathAndIsFetchedAlone) {
    // All four models are present, yet one absent auxiliary file is enough to make the cache
    // incomplete. The download path then asks for that file and leaves the other four alone.
    cacheStandardBut(std::string(nanoNames::addedTokensFile));
    ChatterboxNanoModels::load(std::nullopt, ChatterboxNanoOutputCapacity::standard);
    EXPECT_TRUE(nanoLogged("Downloading Chatterbox Nano CoreML assets from HuggingFace\u2026"));
    EXPECT_EQ(auxFetches(), std::vector<std::string>{std::string(nanoNames::addedTokensFile)});
}

TEST_F(ChatterboxNanoModelsTests, ACompleteCacheIsUsedWithoutTheHub) {
    cacheStandardBut();
    ChatterboxNanoModels::load(std::nullopt, ChatterboxNanoOutputCapacity::standard);
    EXPECT_TRUE(nanoLogged("Chatterbox Nano assets found in cache at " + repoDir().string()));
    // A complete cache must cause no request of any kind, not even a listing of the repository.
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(ChatterboxNanoModelsTests, ATextTableOneRowShortIsRepairedOnceThenReported) {
    cacheStandardBut("", 50275);
    // The served copy has to be short as well; with the good one from the constructor the re-fetch
    // would succeed and load would not fail.
    nanoAssets::writeNanoTablesFile(servedFile(Repo::chatterboxNano, nanoNames::tablesFile), 50275);
    EXPECT_EQ(loadError(ChatterboxNanoOutputCapacity::standard),
              ChatterboxError::malformedAsset("tables dimensions mismatch"));
    EXPECT_TRUE(nanoLogged(
        "Aux assets failed to load (Chatterbox asset is malformed: tables dimensions mismatch); "
        "re-fetching"));
    // A single fetch of each file shows that all five are replaced, not just the tables, and that
    // the second failure ends the load instead of starting another round.
    EXPECT_EQ(auxFetches(), nanoAuxPaths());
}

TEST_F(ChatterboxNanoModelsTests, OfflineABadVoiceIsReportedWithoutAFetch) {
    // The voice needs two mel frames per prompt token, so 3 tokens with 7 frames fail where 6
    // would match. The second pair keeps that ratio, 2 × 501 = 1002, but has one token more than
    // the standard bucket of 500.
    const std::pair<std::int64_t, std::int64_t> promptTokensAndFrames[] = {{3, 7}, {501, 1002}};
    ModelHub::setOfflineMode(true);
    for (const auto& [tokens, frames] : promptTokensAndFrames) {
        // Restores the full cache on each pass, so the voice written next is the one bad asset.
        cacheStandardBut();
        platform::files::writeAtomically(repoDir() / nanoNames::defaultVoiceFile,
                                         nanoAssets::nanoVoiceFile(20, tokens, frames));
        EXPECT_EQ(loadError(ChatterboxNanoOutputCapacity::standard),
                  ChatterboxError::malformedAsset("voice dimensions mismatch"))
            << frames;
    }
    // The checks in the loop are EXPECT, not ASSERT, so a failed one still reaches this line and
    // the next test does not start offline.
    ModelHub::setOfflineMode(false);
    EXPECT_TRUE(nanoLogged(
        "Offline mode: aux assets failed to load and re-fetch blocked. Chatterbox asset is "
        "malformed: voice dimensions mismatch"));
    EXPECT_TRUE(hub.requests().empty());
}

}  // namespace

}  // namespace sonavex::tests
