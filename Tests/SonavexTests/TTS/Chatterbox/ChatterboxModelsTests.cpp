// Loading the multilingual Chatterbox bundle over the loopback hub: the repository download, the
// auxiliary files fetched one by one, the one repair of files that do not read, the offline
// switch and a missing file on the hub.

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModelError.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/ModelNames/ModelNamesChatterbox.h"
#include "Sonavex/Shared/AssetDownloader.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxModels.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"
#include "SonavexTestSupport/ChatterboxMultilingualAssets.h"
#include "SonavexTestSupport/ModelHubFixture.h"

namespace sonavex::tests {

namespace {

namespace names = ModelNames::Chatterbox;
namespace assets = testsupport::chatterbox;

// The four model folders of the bundle. Publishing, caching and the existence check loop over this
// one list, so a name added here takes part in all three.
const std::vector<std::string> chatterboxModelNames{
    std::string(names::prefillFile), std::string(names::decodeFile), std::string(names::flowFile),
    std::string(names::vocoderFile)};

// Each test starts with a hub that serves the complete bundle, because the constructor publishes
// the four models and the three auxiliary files. A test then shapes the local cache with
// cacheEverythingBut and truncateTables, or spoils what is served, before it calls load.
class ChatterboxModelsTests : public ModelHubFixture {
  protected:
    ChatterboxModelsTests() {
        for (const auto& name : chatterboxModelNames)
            publishModel(Repo::chatterbox, name);
        assets::writeMultilingualTablesFile(servedFile(Repo::chatterbox, names::tablesFile));
        for (const auto& [path, bytes] : auxFilesButTables())
            publishFile(Repo::chatterbox, path, bytes);
    }

    // The paths and bytes of the files beside the tables, which are written where they go.
    static std::vector<std::pair<std::string, std::string>> auxFilesButTables() {
        // Function-local statics build the voice and the tokenizer text once per process. The
        // constructor and cacheEverythingBut both go through here, so the served bytes and the
        // cached bytes are the same.
        static const std::string voice = assets::multilingualVoiceFile();
        static const std::string tokenizer = assets::multilingualTokenizerJson();
        return {{std::string(names::defaultVoiceFile), voice},
                {std::string(names::tokenizerFile), tokenizer}};
    }
    static std::vector<std::string> auxPaths() {
        return {std::string(names::tablesFile), std::string(names::defaultVoiceFile),
                std::string(names::tokenizerFile)};
    }

    // Has to name the folder load uses, or a prepared cache would go unnoticed. The empty-cache
    // test compares it with models.repoDir.
    std::filesystem::path repoDir() const {
        return TtsCacheDirectory::ensure() / "Models" / "chatterbox-multilingual";
    }

    // The cache as a finished download leaves it, less `left` (a relative path).
    void cacheEverythingBut(const std::string& left = "") {
        for (const auto& name : chatterboxModelNames) {
            if (name != left)
                platform::ml::writeProgrammaticModelFolder(repoDir() / name, loadableModel);
        }
        if (left != names::tablesFile)
            assets::writeMultilingualTablesFile(repoDir() / names::tablesFile);
        for (const auto& [path, bytes] : auxFilesButTables()) {
            if (path != left) {
                // An auxiliary path can have a folder in front: the 404 test names the voice as
                // tables/voice-default.safetensors. The parent is therefore created before the
                // write.
                platform::files::createDirectory((repoDir() / path).parent_path());
                platform::files::writeAtomically(repoDir() / path, bytes);
            }
        }
    }
    void truncateTables() {
        const auto path = repoDir() / names::tablesFile;
        // A safetensors file starts with an 8-byte header length followed by the JSON header.
        // Keeping 100 bytes leaves the length whole but cuts the JSON off, hence the "bad JSON
        // header" message expected below.
        std::filesystem::resize_file(path, 100);
    }

    // The single-file fetches of the auxiliary files, in order.
    std::vector<std::string> auxFetches() const {
        std::vector<std::string> fetched;
        // The outer loop walks the requests, so the result has their order and not that of
        // auxPaths, and a file fetched twice is listed twice. Requests for model files match no
        // auxiliary path and drop out.
        for (const auto& path : requestPaths("/resolve/main/")) {
            for (const auto& aux : auxPaths()) {
                // The leading slash makes the match start at a path component, so a longer file
                // name with the same ending does not count.
                if (path.ends_with("/" + aux))
                    fetched.push_back(aux);
            }
        }
        return fetched;
    }

    std::vector<std::string> modelsLog() const { return capture.messages("ChatterboxModels"); }
    // Compares the whole line, not a part of it, so a changed word in a log message fails the
    // tests that use this.
    bool modelsLogged(const std::string& line) const {
        const auto lines = modelsLog();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    static void expectComplete(const ChatterboxModels& models) {
        EXPECT_TRUE(models.prefill && models.decode && models.flow && models.vocoder);
        // An ASSERT, since the next lines dereference the pointers. It leaves only this helper,
        // not the calling test.
        ASSERT_TRUE(models.tables && models.voice && models.tokenizer);
        EXPECT_EQ(models.tables->speechEmb.rows, 8194);
        EXPECT_EQ(models.voice->condEmb.rows, 34);
    }
};

TEST_F(ChatterboxModelsTests, AnEmptyCacheDownloadsTheModelsAndFetchesTheAuxiliaryFiles) {
    const auto models = ChatterboxModels::load();
    expectComplete(models);
    EXPECT_EQ(models.repoDir, repoDir());
    EXPECT_TRUE(
        modelsLogged("Downloading Chatterbox Multilingual CoreML assets from HuggingFace\u2026"));
    // Comparing the whole list checks the order, tables then voice then tokenizer, and also that
    // no auxiliary file is fetched twice on a first load.
    EXPECT_EQ(auxFetches(), (std::vector<std::string>{std::string(names::tablesFile),
                                                      std::string(names::defaultVoiceFile),
                                                      std::string(names::tokenizerFile)}));
    for (const auto& name : chatterboxModelNames)
        EXPECT_TRUE(platform::files::fileExists(repoDir() / name)) << name;
}

TEST_F(ChatterboxModelsTests, AMissingVoiceIsFetchedAlone) {
    cacheEverythingBut(std::string(names::defaultVoiceFile));
    expectComplete(ChatterboxModels::load());
    // A single entry shows that the tables and the tokenizer came from disk. Model requests are
    // filtered out by auxFetches, so this line says nothing about them.
    EXPECT_EQ(auxFetches(), (std::vector<std::string>{std::string(names::defaultVoiceFile)}));
}

TEST_F(ChatterboxModelsTests, ACompleteCacheIsUsedWithoutTheHub) {
    cacheEverythingBut();
    expectComplete(ChatterboxModels::load());
    EXPECT_TRUE(modelsLogged("Chatterbox assets found in cache at " + repoDir().string()));
    // Stronger than an empty auxFetches: a request of some other kind, such as one for a model
    // file, would fail it too.
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(ChatterboxModelsTests, TruncatedTablesAreDeletedWithTheOtherFilesAndFetchedOnce) {
    cacheEverythingBut();
    truncateTables();
    expectComplete(ChatterboxModels::load());
    EXPECT_TRUE(modelsLogged(
        "Aux assets failed to load (Chatterbox asset is malformed: tables.safetensors: bad JSON "
        "header); re-fetching"));
    // Only the tables are damaged, yet the intact voice and tokenizer are fetched again as well,
    // since the repair replaces the auxiliary files as a group. Three entries, not six, show that
    // it ran once.
    EXPECT_EQ(auxFetches(), (std::vector<std::string>{std::string(names::tablesFile),
                                                      std::string(names::defaultVoiceFile),
                                                      std::string(names::tokenizerFile)}));
}

TEST_F(ChatterboxModelsTests, TablesStillBadAfterTheRepairFailTheLoad) {
    cacheEverythingBut();
    truncateTables();
    // The hub now serves a bad file too, so the repair cannot help. "short" has 5 bytes, fewer
    // than the 8 of the header length, which gives "truncated header" and tells this second
    // failure from the first one, "bad JSON header".
    publishFile(Repo::chatterbox, std::string(names::tablesFile), "short");
    try {
        ChatterboxModels::load();
        FAIL() << "loaded";
    } catch (const ChatterboxError& error) {
        EXPECT_EQ(error, ChatterboxError::malformedAsset("tables.safetensors: truncated header"));
    }
    // One round of three fetches. A second attempt at the repair would make it six.
    EXPECT_EQ(auxFetches().size(), 3u);
}

TEST_F(ChatterboxModelsTests, OfflineTheBadTablesAreReportedWithoutAFetch) {
    cacheEverythingBut();
    truncateTables();
    ModelHub::setOfflineMode(true);
    try {
        ChatterboxModels::load();
        FAIL() << "loaded";
    } catch (const ChatterboxError& error) {
        EXPECT_EQ(error, ChatterboxError::malformedAsset("tables.safetensors: bad JSON header"));
    }
    // The switch is set through a static call and not on an object of this test, so it is put back
    // before other tests run.
    ModelHub::setOfflineMode(false);
    EXPECT_TRUE(modelsLogged(
        "Offline mode: aux assets failed to load and re-fetch blocked. Chatterbox asset is "
        "malformed: tables.safetensors: bad JSON header"));
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(ChatterboxModelsTests, AFileMissingOnTheHubFailsWithItsStatusAndLabel) {
    // Takes the voice away after the constructor has published it. The local cache is empty here,
    // so load has to ask the hub for it and gets the 404.
    std::filesystem::remove(served / std::string(remotePath(Repo::chatterbox)) /
                            std::string(names::defaultVoiceFile));
    try {
        ChatterboxModels::load();
        FAIL() << "loaded";
    } catch (const AssetDownloader::Error& error) {
        EXPECT_EQ(error.statusCode(), 404);
        EXPECT_EQ(error.description(), "chatterbox tables/voice-default.safetensors");
    }
    // What was fetched before stays for the next load.
    EXPECT_TRUE(platform::files::fileExists(repoDir() / names::tablesFile));
}

TEST_F(ChatterboxModelsTests, AModelThatDoesNotLoadFailsTheLoad) {
    cacheEverythingBut();
    // Writes over a good flow folder, so the folder is present in the cache and the failure comes
    // only when the model is loaded. It reaches the caller as an MLModelError, not as a
    // ChatterboxError about an auxiliary file.
    platform::ml::writeProgrammaticModelFolder(repoDir() / names::flowFile, "no-such-model");
    EXPECT_THROW(ChatterboxModels::load(), platform::ml::MLModelError);
}

}  // namespace

}  // namespace sonavex::tests
