#include "TalvoroApp/NoLoginItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/StandardFolders.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/SettingsStore.h"
#include "Talvoro/SetupPage.h"
#include "TalvoroTestSupport/RecordingPageController.h"
#include "TestSupport/TemporaryDirectory.h"

namespace talvoro::app {
namespace {

// A start with no home folder: the Setup page's login row says, where the user looks for the
// switch, that Talvoro cannot be started at login, and a try to tick it changes nothing.
TEST(NoLoginItemTest, TheSetupPageSaysBesideTheLoginRowThatTalvoroCannotStartAtLogin) {
    const std::string noHome = "There is no home folder, so Talvoro cannot be started at login.";
    const testsupport::TemporaryDirectory root;
    const platform::system::ScopedStandardFoldersOverride folders(root.path());
    platform::defaults::UserDefaults defaults =
        platform::defaults::UserDefaults::standard(std::string(AppIdentity::kIdentifier));
    NoLoginItem loginItems;
    SettingsStore settings(defaults, loginItems);
    talvoro::testing::RecordingPageController controller;
    SetupPage page(controller, settings);

    EXPECT_EQ(page.loginDetail(), noHome);
    EXPECT_FALSE(page.canLaunchAtLogin());
    EXPECT_FALSE(page.launchAtLogin());

    const platform::log::ScopedLogCapture logs;
    page.setLaunchAtLogin(true);
    EXPECT_FALSE(page.launchAtLogin());
    EXPECT_FALSE(page.launchAtLoginNeedsApproval());
    EXPECT_EQ(logs.messages("settings"),
              std::vector<std::string>{"Talvoro: launch at login change failed: " + noHome});
}

}  // namespace
}  // namespace talvoro::app
