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
#include "Platform/Files/FolderLock.h"
#include "Platform/Log/UnifiedLog.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/AppPaths.h"
#include "TalvoroApp/ShowWindowRequests.h"
#include "TalvoroApp/SimulatedInstanceBus.h"
#include "TalvoroApp/SingleInstance.h"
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
    // The defaults describe a desktop with both permissions granted, so a test names a permission
    // only when it takes one away.
    explicit LaunchRig(MicrophoneAuthorization microphone = MicrophoneAuthorization::authorized,
                       bool trusted = true)
        : rig(options(microphone, trusted)) {
        // Qt needs its application object before the first widget is constructed, so this comes
        // before a delegate can open a window.
        testing::testApplication();
    }

    // Static, because it runs in the initialiser list before the rig exists. The rig neither
    // starts its controller nor takes the history lock, which leaves both to the delegate and the
    // launch under test.
    static DictationRig::Options options(MicrophoneAuthorization microphone, bool trusted) {
        DictationRig::Options options;
        options.start = false;
        options.historyLock = false;
        options.microphone = microphone;
        options.accessibilityTrusted = trusted;
        return options;
    }

    // Builds another delegate over the same rig on each call, so calling it twice stands for a
    // relaunch that finds the defaults the first one wrote. The history lock moves into the
    // delegate, while windowRequests is a plain pointer whose owner stays with the test.
    std::unique_ptr<AppDelegate> makeDelegate(
        bool hasTray = true, std::unique_ptr<platform::files::FolderLock> historyLock = nullptr,
        ShowWindowRequests* windowRequests = nullptr) {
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
            .historyLock = std::move(historyLock),
            .windowRequests = windowRequests,
        });
    }

    // Decides a launch's role on its own connection to the bus, as the program does before it
    // makes anything.
    SingleInstance::Start begin(InstanceBus* connection, const ShowWindowRequests& requests) {
        // The returned role depends on the connection. With a bus, the first launch is `first` and
        // a later one is `later`, with no lock. With a null connection the folder lock decides
        // between `alone` and `heldOff`. A caller that may run must move the returned lock into
        // its delegate.
        return SingleInstance::begin(
            connection, {}, AppIdentity::kIdentifier, SettingsStore::previousDomains,
            [] { return AppPaths::support(); }, requests.handler());
    }

    // Runs the main queue, draining the threads of the delegate's controller (not those of the
    // rig's own, which never starts), until that controller has finished starting: its key
    // monitor's first attempt to install the tap has been published as tapReady, and its model
    // load and vocabulary hand-off have ended.
    void waitForStart(AppDelegate& delegate) {
        rig.waitForKeyMonitor(delegate.model());
        rig.waitForLoad(delegate.model());
    }

    // A flag that was never written counts as not onboarded.
    bool onboarded() const {
        return rig.defaults->boolean(SettingsStore::kOnboardedKey).value_or(false);
    }

    // Delegates are built from parts of this rig, so each test declares its LaunchRig first and
    // the delegates are destroyed before it.
    DictationRig rig;
    platform::workspace::SimulatedFileOpener files;
    SimulatedSessionBus bus;
};

// The main window object is absent until something first asks for the window, and a closed window
// still exists but is hidden. All three conditions are therefore needed to say that the user sees
// it.
bool windowShown(AppDelegate& delegate) {
    return delegate.mainWindow() != nullptr && delegate.mainWindow()->window() != nullptr &&
           delegate.mainWindow()->window()->isVisible();
}

// Three launches share one bus. The first becomes a running delegate; the second and third go no
// further than the decision about their role, as a later copy would.
TEST(AppDelegateTest, TheFirstCopyStartsAndASecondMakesNothingButShowsTheFirstsWindow) {
    LaunchRig launch;
    launch.rig.defaults->setBoolean(SettingsStore::kOnboardedKey, true);
    platform::log::ScopedLogCapture logs;
    // Later checks compare tap counts with each other, so the number installed at this point does
    // not matter.
    const std::size_t tapsBefore = launch.rig.keyboard->installedTapCount();

    ShowWindowRequests firstRequests(launch.rig.mainQueue);
    auto firstConnection = launch.bus.connect();
    auto firstStart = launch.begin(firstConnection.get(), firstRequests);
    ASSERT_EQ(firstStart.role, SingleInstance::Role::first);
    // The lock leaves the Start here and belongs to the delegate from now on, which the check on
    // the support folder below relies on.
    auto first = launch.makeDelegate(true, std::move(firstStart.lock), &firstRequests);
    first->applicationDidFinishLaunching();
    // Onboarded with both permissions: no window.
    EXPECT_EQ(first->mainWindow(), nullptr);
    // Launching has already begun the model load, before the main queue is run.
    EXPECT_NE(first->model().modelState().value().stateCase(),
              kit::TranscriberLoadState::Case::idle);
    // The key tap is installed during the controller's start, so its count means something only
    // after this wait.
    launch.waitForStart(*first);
    EXPECT_TRUE(first->model().tapReady().value());
    const std::size_t tapsOfFirst = launch.rig.keyboard->installedTapCount();
    EXPECT_GT(tapsOfFirst, tapsBefore);
    // The former application's copies were asked to quit, in the list's order.
    EXPECT_EQ(launch.bus.quitRequests(),
              (std::vector<std::string>(SettingsStore::previousDomains.begin(),
                                        SettingsStore::previousDomains.end())));
    // The later copy must find this name taken, so it is checked before the second launch.
    EXPECT_EQ(launch.bus.ownedNames(),
              (std::vector<std::string>{std::string(AppIdentity::kIdentifier)}));
    // Its history store holds the lock that the launch took.
    EXPECT_EQ(platform::files::FolderLock(AppPaths::support()).state(),
              platform::files::FolderLock::State::heldByAnother);

    ShowWindowRequests secondRequests(launch.rig.mainQueue);
    auto secondConnection = launch.bus.connect();
    const auto second = launch.begin(secondConnection.get(), secondRequests);
    EXPECT_EQ(second.role, SingleInstance::Role::later);
    // A later copy gets no lock, so it has nothing from which to build a history store.
    EXPECT_EQ(second.lock, nullptr);
    // The request reaches the first copy as a task of its main queue.
    launch.rig.mainQueue->runUntilIdle();
    // The first copy had no window until now, so the request created it as well as showing it.
    EXPECT_TRUE(windowShown(*first));
    EXPECT_EQ(logs.messages("app").back(), "The main window was asked for by a later launch");
    // The second made nothing: no key tap, nobody asked to quit again.
    EXPECT_EQ(launch.rig.keyboard->installedTapCount(), tapsOfFirst);
    // The size is unchanged from the first launch, which asked each former domain once.
    EXPECT_EQ(launch.bus.quitRequests().size(), SettingsStore::previousDomains.size());

    // A request that arrives once the first copy's delegate is gone does nothing.
    first.reset();
    // Counted after the delegate is destroyed, so that lines logged by its destruction are not
    // mistaken for an answer to the third launch.
    const std::size_t linesBefore = logs.messages("app").size();
    auto third = launch.bus.connect();
    // The third is still a later copy because firstConnection is alive and keeps the name, even
    // though its delegate is gone. The request thus has a receiver with no window to show.
    EXPECT_EQ(launch.begin(third.get(), secondRequests).role, SingleInstance::Role::later);
    launch.rig.mainQueue->runUntilIdle();
    EXPECT_EQ(logs.messages("app").size(), linesBefore + 1) << "only the third's own line";
}

TEST(AppDelegateTest, TheWindowOpensOnAFirstRunAndWhileAPermissionIsMissing) {
    struct Case {
        const char* name;
        bool onboarded;
        bool trusted;
        MicrophoneAuthorization microphone;
        bool window;
    };
    // After the first row, each row differs from the onboarded one with both permissions by a
    // single missing permission. An undecided microphone counts as missing, just like a denied
    // one.
    const Case cases[] = {
        {"first run", false, true, MicrophoneAuthorization::authorized, true},
        {"onboarded, both granted", true, true, MicrophoneAuthorization::authorized, false},
        {"accessibility revoked", true, false, MicrophoneAuthorization::authorized, true},
        {"microphone denied", true, true, MicrophoneAuthorization::denied, true},
        {"microphone undecided", true, true, MicrophoneAuthorization::notDetermined, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row keeps the onboarded flag of one row from reaching the next.
        LaunchRig launch(c.microphone, c.trusted);
        if (c.onboarded) {
            launch.rig.defaults->setBoolean(SettingsStore::kOnboardedKey, true);
        }
        auto delegate = launch.makeDelegate();
        delegate->applicationDidFinishLaunching();
        // Checked before the start is awaited: the decision to open the window falls within
        // applicationDidFinishLaunching itself.
        EXPECT_EQ(windowShown(*delegate), c.window);
        // This holds for the first run too, where the test never set the flag, so the launch
        // itself records it.
        EXPECT_TRUE(launch.onboarded());
        launch.waitForStart(*delegate);
    }
}

// The inner scope ends the first delegate before the second is made. What passes between them is
// the onboarded flag in the rig's defaults, written by the first launch.
TEST(AppDelegateTest, ASecondLaunchAfterTheFirstRunOpensNoWindow) {
    LaunchRig launch;
    {
        auto delegate = launch.makeDelegate();
        delegate->applicationDidFinishLaunching();
        EXPECT_TRUE(windowShown(*delegate));
        launch.waitForStart(*delegate);
    }
    ASSERT_TRUE(launch.onboarded());
    auto delegate = launch.makeDelegate();
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(delegate->mainWindow(), nullptr);
    launch.waitForStart(*delegate);
}

// An onboarded launch with both permissions would open no window if it had a tray, so the missing
// tray is the sole reason for this one.
TEST(AppDelegateTest, WithoutATrayEveryLaunchShowsTheWindowWithTheMenuInItsMenuBar) {
    LaunchRig launch;
    launch.rig.defaults->setBoolean(SettingsStore::kOnboardedKey, true);
    auto delegate = launch.makeDelegate(false);
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(windowShown(*delegate));
    ASSERT_NE(delegate->windowMenu(), nullptr);
    const auto* bar = delegate->mainWindow()->window()->findChild<QMenuBar*>("menuBar");
    ASSERT_NE(bar, nullptr);
    // An assertion rather than an expectation, because the next line indexes the first action.
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), "Talvoro");
    // Brought forward again, the window keeps its one menu.
    delegate->showWindow();
    EXPECT_EQ(bar->actions().size(), 1);
    launch.waitForStart(*delegate);
}

// The onboarded flag is left unset so that the first run opens a window to look at, tray or not.
TEST(AppDelegateTest, WithATrayTheWindowHasNoMenuBar) {
    LaunchRig launch;
    auto delegate = launch.makeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(windowShown(*delegate));
    EXPECT_EQ(delegate->windowMenu(), nullptr);
    EXPECT_EQ(delegate->mainWindow()->window()->findChild<QMenuBar*>("menuBar"), nullptr);
    launch.waitForStart(*delegate);
}

TEST(AppDelegateTest, AHistoryThatCouldNotBeReadOpensTheWindowNamingItsCopy) {
    LaunchRig launch;
    launch.rig.defaults->setBoolean(SettingsStore::kOnboardedKey, true);
    // The damaged file must be in place before the delegate is made and reads it. Its text is an
    // object that is never closed, so it cannot be parsed as JSON.
    platform::files::createDirectory(AppPaths::history().parent_path());
    platform::files::writeAtomically(AppPaths::history(), "{ cut short");
    auto delegate = launch.makeDelegate();
    delegate->applicationDidFinishLaunching();
    // The flag and both permissions would otherwise keep the window closed, so the unreadable
    // history is what opened it.
    ASSERT_TRUE(windowShown(*delegate));
    const auto* notices = delegate->mainWindow()->window()->findChild<QLabel*>("notices");
    ASSERT_NE(notices, nullptr);
    // The notice gives the name under which the unreadable history was kept, so the user can find
    // it.
    EXPECT_TRUE(notices->text().contains("history.unreadable.json"))
        << notices->text().toStdString();
    launch.waitForStart(*delegate);
}

TEST(AppDelegateTest, SetsTheAccessibilityTimeOutOnTheSessionWideElement) {
    LaunchRig launch;
    auto delegate = launch.makeDelegate();
    delegate->applicationDidFinishLaunching();
    // Read before the start is awaited, so the time-out is in force by the time
    // applicationDidFinishLaunching returns.
    EXPECT_EQ(launch.rig.desktop.accessibility().systemWideElement().handle().messagingTimeout(),
              std::chrono::nanoseconds(500ms));
    launch.waitForStart(*delegate);
}

// Without a session bus the lock on the history's folder decides: the first copy runs, with its
// history store holding the lock, and a second is held off and makes nothing.
TEST(AppDelegateTest, WithoutASessionBusTheFirstCopyRunsAndTheLockHoldsOffASecond) {
    LaunchRig launch;
    platform::log::ScopedLogCapture logs;
    const std::size_t tapsBefore = launch.rig.keyboard->installedTapCount();
    ShowWindowRequests requests(launch.rig.mainQueue);
    // A null connection stands for a desktop without a session bus.
    auto start = launch.begin(nullptr, requests);
    ASSERT_EQ(start.role, SingleInstance::Role::alone);
    auto delegate = launch.makeDelegate(true, std::move(start.lock), &requests);
    delegate->applicationDidFinishLaunching();
    // Asking the former application's copies to quit goes over the bus, so none are asked here.
    EXPECT_TRUE(launch.bus.quitRequests().empty());
    bool said = false;
    // The launch may log other lines as well, so the message is looked for anywhere among them.
    for (const auto& message : logs.messages("app")) {
        said = said || message.find("No session bus") != std::string::npos;
    }
    EXPECT_TRUE(said);
    launch.waitForStart(*delegate);
    const std::size_t tapsOfFirst = launch.rig.keyboard->installedTapCount();
    EXPECT_GT(tapsOfFirst, tapsBefore);

    // The delegate is still alive and holds the lock, which is what turns this launch away. Its
    // role is heldOff rather than later, and it carries a message for the user, since no request
    // can reach the first copy.
    const auto second = launch.begin(nullptr, requests);
    EXPECT_EQ(second.role, SingleInstance::Role::heldOff);
    EXPECT_EQ(second.heldOffMessage, "Talvoro already runs, with its history in " +
                                         AppPaths::support().string() +
                                         ", so this copy does not start.");
    EXPECT_EQ(launch.rig.keyboard->installedTapCount(), tapsOfFirst);
}

TEST(AppDelegateTest, ReopeningBringsTheOneWindowForward) {
    LaunchRig launch;
    launch.rig.defaults->setBoolean(SettingsStore::kOnboardedKey, true);
    auto delegate = launch.makeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_EQ(delegate->mainWindow(), nullptr);
    // The call returns false both when it creates the window and when it shows the existing one
    // again.
    EXPECT_FALSE(delegate->applicationShouldHandleReopen());
    ASSERT_TRUE(windowShown(*delegate));
    QWidget* window = delegate->mainWindow()->window();
    window->close();
    // Closing hides the widget and does not delete it. The pointer stays valid for the comparison
    // below, which a window set to delete itself on close would break.
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(delegate->applicationShouldHandleReopen());
    EXPECT_TRUE(windowShown(*delegate));
    EXPECT_EQ(delegate->mainWindow()->window(), window);
    launch.waitForStart(*delegate);
}

}  // namespace
}  // namespace talvoro::app
