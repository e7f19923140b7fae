// One file of a repository fetched on its own over the loopback hub: from the "main" revision
// without a token, checked before anything is written, written whole or not at all, and held
// back while the hub is offline only when the request asks it.

#include "Sonavex/Shared/Download/HubFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/AssetDownloader.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "TestSupport/Failures.h"
#include "TestSupport/HubFault.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;

constexpr const char* voicePath = "voices/af_heart.json";

class HubFileTest : public ModelHubFixture {
  protected:
    // Puts a body of 12 bytes on the hub before each test; the byte counts expected below are its
    // length.
    HubFileTest() { publishFile(Repo::kokoro, voicePath, "{\"voice\": 1}"); }
    // The switch is static and would outlast the test, so it is turned off here, where it also
    // happens after an assertion has ended the test early.
    ~HubFileTest() override { ModelHub::setOfflineMode(false); }

    // A request that does not ask to be refused offline is the default; the offline test passes
    // true to get the other kind.
    static HubFile::Request voice(bool refusedOffline = false) {
        return {.repo = Repo::kokoro,
                .path = voicePath,
                .description = "af_heart voice",
                .refusedOffline = refusedOffline};
    }
    std::string voiceRequestPath() const {
        return testsupport::LoopbackHub::resolvePath(remotePath(Repo::kokoro), "main", voicePath);
    }
    fs::path destination() const { return local.path() / "af_heart.json"; }

    // Its name is the category under which the tests look up the captured messages.
    const AppLogger logger{"HubFileTest"};
    testsupport::TemporaryDirectory local;
};

TEST_F(HubFileTest, AFileComesFromMainWithoutATokenAndIsCheckedBeforeItIsWritten) {
    // With a token at hand in the environment, the missing Authorization header below shows that
    // the fetch leaves it out on purpose.
    const testsupport::ScopedEnvironmentVariable token("HF_TOKEN", "secret");
    std::vector<std::pair<std::string, int>> checked;
    // The check records what it is given and accepts it by returning; it refuses a body by
    // throwing.
    const auto bytes = HubFile::fetchToFile(
        voice(), destination(),
        [&](std::string_view body, int statusCode) { checked.emplace_back(body, statusCode); },
        logger);

    EXPECT_EQ(bytes, 12u);
    EXPECT_EQ(platform::files::readContents(destination()), "{\"voice\": 1}");
    // The check ran once, with the whole body and the status the hub sent.
    EXPECT_EQ(checked, (std::vector<std::pair<std::string, int>>{{"{\"voice\": 1}", 200}}));
    ASSERT_EQ(hub.requests().size(), 1u);
    EXPECT_EQ(hub.requests().front().path, voiceRequestPath());
    EXPECT_EQ(hub.requests().front().headers.value("Authorization"), std::nullopt);
    EXPECT_EQ(
        capture.messages("HubFileTest"),
        std::vector<std::string>{"Fetching af_heart voice from " + hub.url(voiceRequestPath())});
    // The variant without a destination returns the body itself. It comes after the request and
    // log expectations, which count a single fetch.
    EXPECT_EQ(HubFile::fetch(voice(), logger), "{\"voice\": 1}");
}

TEST_F(HubFileTest, NothingIsWrittenWhenTheAnswerOrTheCheckRefusesTheBody) {
    struct Case {
        const char* name;
        std::optional<testsupport::HubFault> fault;
        bool checkRefuses;
        std::string failure;
    };
    // One refusal comes from the status, before the body matters, and one from the check after a
    // good answer. The second needs the 404 of the first to be used up.
    const std::vector<Case> cases = {
        {"a status outside 2xx", testsupport::HubFault::withStatus(404), false,
         "Unexpected response (status 404) while downloading af_heart voice"},
        {"a body the reader refuses", std::nullopt, true, "not a voice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With an older file in place, a failed fetch must leave its bytes alone; an empty
        // destination would not show a truncated or deleted file.
        platform::files::writeAtomically(destination(), "kept");
        if (c.fault) {
            hub.injectFault(voiceRequestPath(), *c.fault);
        }
        const auto check = [&](std::string_view, int) {
            if (c.checkRefuses) {
                throw std::runtime_error("not a voice");
            }
        };
        // The exception of the check reaches the caller with its own message, not wrapped in a
        // download error.
        EXPECT_EQ(testsupport::messageOf<std::exception>(
                      [&] { HubFile::fetchToFile(voice(), destination(), check, logger); }),
                  c.failure);
        EXPECT_EQ(platform::files::readContents(destination()), "kept");
    }
    // The failure carries the description and the status as separate values, so a caller need not
    // take them from the message.
    const auto refused = testsupport::failureOf<AssetDownloader::Error>([&] {
        hub.injectFault(voiceRequestPath(), testsupport::HubFault::withStatus(503));
        HubFile::fetch(voice(), logger);
    });
    EXPECT_EQ(refused.description(), "af_heart voice");
    EXPECT_EQ(refused.statusCode(), 503);
}

TEST_F(HubFileTest, OfflineOnlyTheRequestsThatAskAreHeldBack) {
    ModelHub::setOfflineMode(true);
    // An empty check is allowed and accepts the body as it comes.
    const auto blocked = testsupport::failureOf<DownloadError>(
        [&] { HubFile::fetchToFile(voice(true), destination(), {}, logger); });
    EXPECT_EQ(blocked.errorCase(), DownloadError::Case::networkDisabled);
    EXPECT_EQ(std::string(blocked.what()), "Sonavex offline mode: fetch(af_heart voice) blocked");
    EXPECT_TRUE(hub.requests().empty());
    // The refusal comes before the "Fetching" message, so the log does not speak of a download
    // that was never tried.
    EXPECT_TRUE(capture.messages("HubFileTest").empty());
    EXPECT_FALSE(fs::exists(destination()));

    // The asset fetches that never looked at the switch still ask the hub.
    EXPECT_EQ(HubFile::fetchToFile(voice(false), destination(), {}, logger), 12u);
    // One request in total: the blocked one was dropped and not held until the hub could be asked.
    EXPECT_EQ(hub.requests().size(), 1u);
}

}  // namespace
}  // namespace sonavex::tests
