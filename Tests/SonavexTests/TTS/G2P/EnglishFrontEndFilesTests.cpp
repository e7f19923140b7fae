// The English lexicon's one fetch over the loopback hub, and the Kokoro route to it, which
// Corvina shares: a body that is no JSON object never becomes the lexicon, and nothing is sent
// while the hub is offline.

#include "Sonavex/TTS/G2P/EnglishFrontEndFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/TTS/FrontEnd/English/RovizeRudEnglishPhonemizerFiles.h"
#include "SonavexTests/TTS/RovizeRud/Assets/RovizeRudHubFixture.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;

class EnglishFrontEndFilesTest : public RovizeRudHubFixture {
  protected:
    ~EnglishFrontEndFilesTest() override { ModelHub::setOfflineMode(false); }

    fs::path models() const { return work.path() / "models"; }
    fs::path lexicon() const { return models() / "kokoro" / "us_lexicon_cache.json"; }

    const AppLogger logger{"EnglishFrontEndFilesTest"};
    static constexpr const char* kLexicon = R"({"lower": {"a": ["ə"]}, "caseSensitive": {}})";
};

TEST_F(EnglishFrontEndFilesTest, OnlyAJSONObjectBecomesTheLexicon) {
    const struct {
        const char* name;
        const char* body;
        const char* failure;
    } bodies[] = {
        {"a text that is no JSON", "lexicon unavailable", "the body is not JSON ("},
        {"a JSON array", R"(["a"])", "the body is not a JSON object"},
    };
    for (const auto& example : bodies) {
        SCOPED_TRACE(example.name);
        publish("us_lexicon_cache.json", example.body);
        try {
            EnglishFrontEndFiles::ensureLexicon(models(), logger);
            ADD_FAILURE() << "the body was kept";
        } catch (const std::exception& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(example.failure)) << error.what();
        }
        EXPECT_FALSE(fs::exists(lexicon()));
        // Kokoro's route (Corvina's too) words the same refusal as its warning and goes on.
        EXPECT_EQ(RovizeRudEnglishPhonemizerFiles::ensureEnglishLexicon(models()), std::nullopt);
        EXPECT_TRUE(
            logged("RovizeRudResourceDownloader")
                .back()
                .starts_with(std::string("English lexicon cache unavailable (") + example.failure));
        EXPECT_FALSE(fs::exists(lexicon()));
    }

    publish("us_lexicon_cache.json", kLexicon);
    EXPECT_EQ(RovizeRudEnglishPhonemizerFiles::ensureEnglishLexicon(models()),
              lexicon().parent_path());
    EXPECT_EQ(platform::files::readContents(lexicon()), kLexicon);
}

TEST_F(EnglishFrontEndFilesTest, OfflineAMissingLexiconFailsWithoutARequest) {
    publish("us_lexicon_cache.json", kLexicon);
    ModelHub::setOfflineMode(true);
    EXPECT_ANY_THROW(EnglishFrontEndFiles::ensureLexicon(models(), logger));
    EXPECT_EQ(RovizeRudEnglishPhonemizerFiles::ensureEnglishLexicon(models()), std::nullopt);
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_FALSE(fs::exists(lexicon()));

    // A lexicon already there is used, offline too, whatever it holds.
    platform::files::writeAtomically(lexicon(), "not json");
    EXPECT_EQ(EnglishFrontEndFiles::ensureLexicon(models(), logger), lexicon().parent_path());
    EXPECT_TRUE(hub.requests().empty());
}

}  // namespace
}  // namespace sonavex::tests
