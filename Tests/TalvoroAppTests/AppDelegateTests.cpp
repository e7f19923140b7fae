// The application's launch over the simulated desktop and session bus, its window offscreen.

#include "TalvoroApp/AppDelegate.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Desktop/Workspace/SimulatedFileOpener.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/AppPaths.h"
#include "TalvoroApp/SimulatedInstanceBus.h"
#include "TalvoroAppTests/QtTestApplication.h"
#include "TalvoroKit/DictationLanguageRecognizer.h"
#include "TalvoroTestSupport/DictationRig.h"

namespace talvoro::app {
namespace {

using platform::microphonepermission::MicrophoneAuthorization;
using talvorotests::DictationRig;
using namespace std::chrono_literals;

// The simulated desktop of a rig whose own controller never starts, with a manifest address
// that refuses at once, so that no check leaves the machine.
struct LaunchRig {
    explicit LaunchRig(MicrophoneAuthorization microphone = MicrophoneAuthorization::authorized,
                       bool trusted = true)
        : rig(options(microphone, trusted)) {
        testing::testApplication();
    }

    static DictationRig::Options options(MicrophoneAuthorization microphone, bool trusted) {
        DictationRig::Options options;
        options.start = false;
        options.microphone = microphone;
        options.accessibilityTrusted = trusted;
        return options;
    }

    std::unique_ptr<AppDelegate> makeDelegate(bool hasTray = true) {
        return std::make_unique<AppDelegate>(AppDelegate::Services{
            .mainQueue = rig.mainQueue,
            .defaults = *rig.defaults,
            .loginItems = rig.loginItems,
            .desktop =
                AppModel::Desktop{
                    .mainQueue = rig.mainQueue,
                    .clock = rig.clock,
                    .audioCapture = rig.microphone,
                    .keys = *rig.keyboard,
                    .pasteboard = rig.desktop.pasteboard(),
                    .accessibility = rig.desktop.accessibility(),
                    .workspace = rig.desktop.workspace(),
                    .windowFocus = rig.desktop.windowFocus(),
                    .workspaceNotices = rig.notices,
                    .addresses = rig.addresses,
                    .microphone = *rig.permission,
                    .display = rig.display,
                    .soundPlayer = rig.soundPlayer,
                    .spellChecker = std::make_shared<const platform::spelling::SpellChecker>(),
                    .languageRecognizer = kit::makeDictationLanguageRecognizer(),
                    .transcriberEngine = nullptr,
                    .hasTray = hasTray,
                },
            .files = files,
            .acknowledgementsFile = std::nullopt,
            .updateManifest = *platform::net::URL::parse("http://127.0.0.1:9/latest.json"),
        });
    }

    // Runs the main queue, draining the threads of the delegate's controller (not those of the
    // rig's own, which never starts), until that controller has finished starting: its key
    // monitor's first attempt to install the tap has been published as tapReady, and its model
    // load and vocabulary hand-off have ended.
    void waitForStart(AppDelegate& delegate) {
        rig.waitForKeyMonitor(delegate.model());
        rig.waitForLoad(delegate.model());
    }

    bool onboarded() const {
        return rig.defaults->boolean(SettingsStore::kOnboardedKey).value_or(false);
    }

    DictationRig rig;
    platform::workspace::SimulatedFileOpener files;
    SimulatedSessionBus bus;
};

bool windowShown(AppDelegate& delegate) {
    return delegate.mainWindow() != nullptr && delegate.mainWindow()->window() != nullptr &&
           delegate.mainWindow()->window()->isVisible();
}

TEST(AppDelegateTest, TheFirstCopyStartsAndASecondStartsNothingButShowsTheFirstsWindow) {
    LaunchRig launch;
    launch.rig.defaults->setBoolean(SettingsStore::kOnboardedKey, true);
    platform::log::ScopedLogCapture logs;
    const std::size_t tapsBefore = launch.rig.keyboard->installedTapCount();

    auto firstConnection = launch.bus.connect();
    auto first = launch.makeDelegate();
    ASSERT_EQ(first->applicationDidFinishLaunching(firstConnection.get(), {}),
              AppDelegate::Launch::running);
    // Onboarded with both permissions: no window.
    EXPECT_EQ(first->mainWindow(), nullptr);
    EXPECT_NE(first->model().modelState().value().stateCase(),
              kit::TranscriberLoadState::Case::idle);
    launch.waitForStart(*first);
    EXPECT_TRUE(first->model().tapReady().value());
    const std::size_t tapsOfFirst = launch.rig.keyboard->installedTapCount();
    EXPECT_GT(tapsOfFirst, tapsBefore);
    // The former application's copies were asked to quit, in the list's order.
    EXPECT_EQ(launch.bus.quitRequests(),
              (std::vector<std::string>(SettingsStore::previousDomains.begin(),
                                        SettingsStore::previousDomains.end())));
    EXPECT_EQ(launch.bus.ownedNames(),
              (std::vector<std::string>{std::string(AppIdentity::kIdentifier)}));

    auto secondConnection = launch.bus.connect();
    auto second = launch.makeDelegate();
    EXPECT_EQ(second->applicationDidFinishLaunching(secondConnection.get(), {}),
              AppDelegate::Launch::ended);
    // The request reaches the first copy as a task of its main queue.
    launch.rig.mainQueue->runUntilIdle();
    EXPECT_TRUE(windowShown(*first));
    EXPECT_EQ(second->mainWindow(), nullptr);
    // The second started nothing: no load, no key tap, nobody asked to quit again.
    EXPECT_EQ(second->model().modelState().value().stateCase(),
              kit::TranscriberLoadState::Case::idle);
    EXPECT_FALSE(second->model().tapReady().value());
    EXPECT_EQ(launch.rig.keyboard->installedTapCount(), tapsOfFirst);
    EXPECT_EQ(launch.bus.quitRequests().size(), SettingsStore::previousDomains.size());

    // A request that arrives once the first copy is gone does nothing.
    first.reset();
    auto third = launch.bus.connect();
    auto thirdDelegate = launch.makeDelegate();
    secondConnection.reset();
    second.reset();
    EXPECT_EQ(thirdDelegate->applicationDidFinishLaunching(third.get(), {}),
              AppDelegate::Launch::ended);
    launch.rig.mainQueue->runUntilIdle();
    EXPECT_EQ(thirdDelegate->mainWindow(), nullptr);
}

TEST(AppDelegateTest, TheWindowOpensOnAFirstRunAndWhileAPermissionIsMissing) {
    struct Case {
        const char* name;
        bool onboarded;
        bool trusted;
        MicrophoneAuthorization microphone;
        bool window;
    };
    const Case cases[] = {
        {"first run", false, true, MicrophoneAuthorization::authorized, true},
        {"onboarded, both granted", true, true, MicrophoneAuthorization::authorized, false},
        {"accessibility revoked", true, false, MicrophoneAuthorization::authorized, true},
        {"microphone denied", true, true, MicrophoneAuthorization::denied, true},
        {"microphone undecided", true, true, MicrophoneAuthorization::notDetermined, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchRig launch(c.microphone, c.trusted);
        if (c.onboarded) {
            launch.rig.defaults->setBoolean(SettingsStore::kOnboardedKey, true);
        }
        auto connection = launch.bus.connect();
        auto delegate = launch.makeDelegate();
        ASSERT_EQ(delegate->applicationDidFinishLaunching(connection.get(), {}),
                  AppDelegate::Launch::running);
        EXPECT_EQ(windowShown(*delegate), c.window);
        EXPECT_TRUE(launch.onboarded());
        launch.waitForStart(*delegate);
    }
}

TEST(AppDelegateTest, ASecondLaunchAfterTheFirstRunOpensNoWindow) {
    LaunchRig launch;
    {
        auto connection = launch.bus.connect();
        auto delegate = launch.makeDelegate();
        delegate->applicationDidFinishLaunching(connection.get(), {});
        EXPECT_TRUE(windowShown(*delegate));
        launch.waitForStart(*delegate);
    }
    ASSERT_TRUE(launch.onboarded());
    auto connection = launch.bus.connect();
    auto delegate = launch.makeDelegate();
    ASSERT_EQ(delegate->applicationDidFinishLaunching(connection.get(), {}),
              AppDelegate::Launch::running);
    EXPECT_EQ(delegate->mainWindow(), nullptr);
    launch.waitForStart(*delegate);
}

TEST(AppDelegateTest, WithoutATrayEveryLaunchShowsTheWindowWithTheMenuInItsMenuBar) {
    LaunchRig launch;
    launch.rig.defaults->setBoolean(SettingsStore::kOnboardedKey, true);
    auto connection = launch.bus.connect();
    auto delegate = launch.makeDelegate(false);
    ASSERT_EQ(delegate->applicationDidFinishLaunching(connection.get(), {}),
              AppDelegate::Launch::running);
    ASSERT_TRUE(windowShown(*delegate));
    ASSERT_NE(delegate->windowMenu(), nullptr);
    const auto* bar = delegate->mainWindow()->window()->findChild<QMenuBar*>("menuBar");
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), "Talvoro");
    // Brought forward again, the window keeps its one menu.
    delegate->showWindow();
    EXPECT_EQ(bar->actions().size(), 1);
    launch.waitForStart(*delegate);
}

TEST(AppDelegateTest, WithATrayTheWindowHasNoMenuBar) {
    LaunchRig launch;
    auto connection = launch.bus.connect();
    auto delegate = launch.makeDelegate();
    delegate->applicationDidFinishLaunching(connection.get(), {});
    ASSERT_TRUE(windowShown(*delegate));
    EXPECT_EQ(delegate->windowMenu(), nullptr);
    EXPECT_EQ(delegate->mainWindow()->window()->findChild<QMenuBar*>("menuBar"), nullptr);
    launch.waitForStart(*delegate);
}

TEST(AppDelegateTest, AHistoryThatCouldNotBeReadOpensTheWindowNamingItsCopy) {
    LaunchRig launch;
    launch.rig.defaults->setBoolean(SettingsStore::kOnboardedKey, true);
    platform::files::createDirectory(AppPaths::history().parent_path());
    platform::files::writeAtomically(AppPaths::history(), "{ cut short");
    auto connection = launch.bus.connect();
    auto delegate = launch.makeDelegate();
    ASSERT_EQ(delegate->applicationDidFinishLaunching(connection.get(), {}),
              AppDelegate::Launch::running);
    ASSERT_TRUE(windowShown(*delegate));
    const auto* notices = delegate->mainWindow()->window()->findChild<QLabel*>("notices");
    ASSERT_NE(notices, nullptr);
    EXPECT_TRUE(notices->text().contains("history.unreadable.json"))
        << notices->text().toStdString();
    launch.waitForStart(*delegate);
}

TEST(AppDelegateTest, SetsTheAccessibilityTimeOutOnTheSessionWideElement) {
    LaunchRig launch;
    auto connection = launch.bus.connect();
    auto delegate = launch.makeDelegate();
    delegate->applicationDidFinishLaunching(connection.get(), {});
    EXPECT_EQ(launch.rig.desktop.accessibility().systemWideElement().handle().messagingTimeout(),
              std::chrono::nanoseconds(500ms));
    launch.waitForStart(*delegate);
}

TEST(AppDelegateTest, WithoutASessionBusItRunsAsTheOnlyCopyAndSaysWhy) {
    LaunchRig launch;
    platform::log::ScopedLogCapture logs;
    auto delegate = launch.makeDelegate();
    EXPECT_EQ(delegate->applicationDidFinishLaunching(nullptr, "no address"),
              AppDelegate::Launch::running);
    EXPECT_TRUE(launch.bus.quitRequests().empty());
    bool said = false;
    for (const auto& message : logs.messages("app")) {
        said = said || message.find("no address") != std::string::npos;
    }
    EXPECT_TRUE(said);
    launch.waitForStart(*delegate);
}

TEST(AppDelegateTest, ReopeningBringsTheOneWindowForward) {
    LaunchRig launch;
    launch.rig.defaults->setBoolean(SettingsStore::kOnboardedKey, true);
    auto connection = launch.bus.connect();
    auto delegate = launch.makeDelegate();
    delegate->applicationDidFinishLaunching(connection.get(), {});
    ASSERT_EQ(delegate->mainWindow(), nullptr);
    EXPECT_FALSE(delegate->applicationShouldHandleReopen());
    ASSERT_TRUE(windowShown(*delegate));
    QWidget* window = delegate->mainWindow()->window();
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(delegate->applicationShouldHandleReopen());
    EXPECT_TRUE(windowShown(*delegate));
    EXPECT_EQ(delegate->mainWindow()->window(), window);
    launch.waitForStart(*delegate);
}

}  // namespace
}  // namespace talvoro::app
