/*
 * Checks what the about page shows and starts: the update result line, the download, the daily
 * switch, the privacy text and the acknowledgements. The fixture builds a page from a settings
 * store, a status the test sets by hand, a counter in place of the real check, and simulated
 * openers that record their requests. A test drives the page through its methods and then reads
 * those same fixture objects, so they have to outlive the page.
 */
#include "Talvoro/AboutPage.h"

#include <gtest/gtest.h>

#include "Platform/Desktop/Workspace/SimulatedAddressOpener.h"
#include "Platform/Desktop/Workspace/SimulatedFileOpener.h"
#include "TalvoroTestSupport/PageTestRig.h"

namespace talvoro {
namespace {

using Status = UpdateChecker::Status;
using Request = platform::workspace::SimulatedFileOpener::Request;

// The address is the same whatever version is passed. Its parse result is dereferenced unchecked,
// so the literal has to stay a valid URL.
UpdateChecker::Release release(std::string version) {
    return {std::move(version), *platform::net::URL::parse("https://ostrelbimna.com/talvoro/1.4"),
            std::nullopt};
}

class AboutPageTest : public ::testing::Test {
  protected:
    // The check callback captures the fixture and only counts. Without an argument the page has no
    // acknowledgements file to open.
    AboutPage makePage(std::optional<std::filesystem::path> acknowledgements = std::nullopt) {
        return AboutPage(rig.store, {status, "1.3", [this] { ++checks; }, "ostrelbimna.com"},
                         addresses, files, std::move(acknowledgements));
    }

    testing::PageTestRig rig;
    platform::concurrency::Published<Status> status{Status::idle()};
    int checks = 0;
    platform::workspace::SimulatedAddressOpener addresses;
    platform::workspace::SimulatedFileOpener files;
};

TEST_F(AboutPageTest, TheResultLineFollowsTheCheckersStatus) {
    const std::pair<Status, std::string> cases[] = {
        {Status::idle(), ""},
        {Status::checking(), "Checking…"},
        {Status::upToDate(), "You have the latest version."},
        {Status::failed(), "Couldn't check right now."},
        {Status::available(release("1.4")), "Talvoro 1.4 is available."},
    };
    auto page = makePage();
    // One page serves the whole table, so the text has to follow a status published after the page
    // was built.
    for (const auto& [state, text] : cases) {
        status.set(state);
        EXPECT_EQ(page.updateText(), text);
        EXPECT_EQ(page.showsDownload(), state.kind() == Status::Kind::available) << text;
    }
    EXPECT_EQ(page.versionLine(), "Version 1.3");
}

TEST_F(AboutPageTest, DownloadOpensTheReleaseOnlyWhileOneIsOnOffer) {
    auto page = makePage();
    // The status is still idle here, so there is no release whose address could be opened.
    page.download();
    EXPECT_TRUE(addresses.opened().empty());
    status.set(Status::available(release("1.4")));
    page.download();
    EXPECT_EQ(addresses.opened(), std::vector<std::string>{"https://ostrelbimna.com/talvoro/1.4"});
}

TEST_F(AboutPageTest, EveryClickStartsACheckWhateverTheDailySwitchSays) {
    auto page = makePage();
    EXPECT_TRUE(page.checksDaily());
    page.setChecksDaily(false);
    EXPECT_FALSE(rig.store.value().checkForUpdates);
    // Comparing the whole record with the defaults shows that the switch changed its own field and
    // no other.
    auto expected = TalvoroSettings();
    expected.checkForUpdates = false;
    EXPECT_EQ(rig.store.value(), expected);
    // With a check already running and the daily switch off, both clicks still reach the callback,
    // so the count is 2.
    status.set(Status::checking());
    page.checkForUpdates();
    page.checkForUpdates();
    EXPECT_EQ(checks, 2);
}

TEST_F(AboutPageTest, ThePrivacyTextNamesTheManifestsHost) {
    EXPECT_EQ(makePage().privacyText(),
              "Your audio and text never leave this computer. Talvoro only goes online to download "
              "speech models from Hugging Face the first time each is needed, and to check "
              "ostrelbimna.com for updates.");
    // The text above uses the host handed in by the fixture; this ties that host to the manifest
    // address built into the checker.
    EXPECT_EQ(UpdateChecker::defaultManifest().host(), "ostrelbimna.com");
}

TEST(AboutPageTexts, TheAcknowledgementsNameTheRuntimeAndTheVoiceActivityModelWithTheirLicences) {
    EXPECT_EQ(AboutPage::kAcknowledgements,
              "Speech recognition by NVIDIA Parakeet and Moondream's Parakeet Ultra (CC BY 4.0), "
              "run with Sonavex by Brintel (Apache 2.0) on ONNX Runtime (MIT), with voice "
              "activity detection by Silero VAD (MIT).");
}

TEST_F(AboutPageTest, TheFullAcknowledgementsOpenOnlyWhenInstalled) {
    auto without = makePage();
    without.openFullAcknowledgements();
    EXPECT_TRUE(files.requests().empty());
    auto with = makePage("/opt/talvoro/Acknowledgements.txt");
    with.openFullAcknowledgements();
    EXPECT_EQ(files.requests(),
              (std::vector<Request>{{"file", "/opt/talvoro/Acknowledgements.txt"}}));
    // The opener took the file, so no notice is shown.
    EXPECT_EQ(with.openNotice().value(), std::nullopt);
}

TEST_F(AboutPageTest, WhenNothingOpensTheFileThePageSaysWhereItIs) {
    // The opener now reports that no program took the file, which is what makes the page fall back
    // to a notice with the path.
    files.setHandled(false);
    auto page = makePage("/opt/talvoro/Acknowledgements.txt");
    EXPECT_EQ(page.openNotice().value(), std::nullopt);
    page.openFullAcknowledgements();
    EXPECT_EQ(page.openNotice().value(),
              "No program on this computer opens text files. The acknowledgements are in "
              "/opt/talvoro/Acknowledgements.txt.");
}

}  // namespace
}  // namespace talvoro
