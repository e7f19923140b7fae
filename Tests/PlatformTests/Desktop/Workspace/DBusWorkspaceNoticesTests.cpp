#include "Platform/Desktop/Workspace/DBusWorkspaceNotices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "TestSupport/FakeLogind.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

namespace platform::workspace {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeLogind;
using testsupport::PrivateBus;
using Notices = std::vector<WorkspaceNotice>;

constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";

// Both buses of a desktop session, each a daemon of the test's own: the system bus with a
// stand-in for logind on it, and the session bus on which the test plays the screen saver.
// The notices are heard on a main queue that the test runs.
class DBusWorkspaceNoticesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!systemBus.start()) {
            GTEST_SKIP() << "No private system bus can run here: " << systemBus.failure();
        }
        if (!sessionBus.start()) {
            GTEST_SKIP() << "No private session bus can run here: " << sessionBus.failure();
        }
    }

    // Starts logind's stand-in with the look-ups that find the session, then the notices.
    void startWatching(FakeLogind::Lookups lookups = {}) {
        logind = std::make_unique<FakeLogind>(systemBus.address(), lookups);
        ASSERT_TRUE(logind->start()) << logind->failure();
        notices = std::make_unique<DBusWorkspaceNotices>();
        subscription = notices->observe(
            mainQueue, [this](WorkspaceNotice notice) { heard.push_back(notice); });
    }

    // Runs the main queue until `count` notices in all have been heard, or nothing more
    // comes for a while of real time; answers what was heard.
    Notices waitForNotices(std::size_t count) {
        while (heard.size() < count && mainQueue.waitForWork(10s)) {
            mainQueue.runUntilIdle();
        }
        return heard;
    }

    // The screen saver on the session bus says whether it is active (the screen locked).
    void screenSaverActive(const std::string& interface, bool active) {
        ASSERT_TRUE(sessionBus.sendSignal(kScreenSaverPath, interface + ".ActiveChanged",
                                          {active ? "boolean:true" : "boolean:false"}));
    }

    PrivateBus systemBus{PrivateBus::Role::system};
    PrivateBus sessionBus{PrivateBus::Role::session};
    // No session named in the environment unless a test names one.
    testsupport::ScopedEnvironmentVariable sessionID{"XDG_SESSION_ID", std::nullopt};
    concurrency::MainQueue mainQueue;
    std::unique_ptr<FakeLogind> logind;
    std::unique_ptr<DBusWorkspaceNotices> notices;
    concurrency::Subscription subscription;
    Notices heard;
};

TEST_F(DBusWorkspaceNoticesTest, WatchesSleepTheLoginSessionAndTheScreenLock) {
    startWatching();
    EXPECT_TRUE(notices->watchesSleep());
    EXPECT_TRUE(notices->watchesLoginSession());
    EXPECT_TRUE(notices->watchesScreenLock());
}

TEST_F(DBusWorkspaceNoticesTest, PostsEverySleepAndEveryWakeThatLogindAnnounces) {
    startWatching();
    logind->prepareForSleep(true);
    logind->prepareForSleep(false);
    // A second sleep without a wake between (a sleep that failed and was tried again) is
    // posted too: the controller's flag is set again, which is harmless.
    logind->prepareForSleep(true);
    logind->prepareForSleep(true);
    logind->prepareForSleep(false);
    EXPECT_EQ(waitForNotices(5), (Notices{WorkspaceNotice::willSleep, WorkspaceNotice::didWake,
                                          WorkspaceNotice::willSleep, WorkspaceNotice::willSleep,
                                          WorkspaceNotice::didWake}));
}

TEST_F(DBusWorkspaceNoticesTest, ASleepSignalFromAnotherProgramThanLogindIsIgnored) {
    startWatching();
    // Any program of any user may send a signal on the system bus; only logind's own count.
    logind->forgePrepareForSleep(true);
    logind->prepareForSleep(false);
    // Had the forged one passed, it would have arrived first: the bus routed it before.
    EXPECT_EQ(waitForNotices(1), (Notices{WorkspaceNotice::didWake}));
    logind->forgePrepareForSleep(false);
    logind->prepareForSleep(true);
    EXPECT_EQ(waitForNotices(2), (Notices{WorkspaceNotice::didWake, WorkspaceNotice::willSleep}));
}

class LoginSessionAnnouncementTest : public DBusWorkspaceNoticesTest,
                                     public ::testing::WithParamInterface<FakeLogind::Announce> {};

TEST_P(LoginSessionAnnouncementTest, PostsTheSessionLeavingAndRegainingTheScreen) {
    startWatching();
    const auto announce = GetParam();
    // Another user's session takes the screen, and ours gets it back. Each change is heard
    // before the next: an announcement without the value is answered by reading the property,
    // which by then may already hold the next one (only the last state counts then).
    logind->setSessionActive(false, announce);
    EXPECT_EQ(waitForNotices(1), (Notices{WorkspaceNotice::sessionDidResignActive}));
    logind->setSessionActive(true, announce);
    EXPECT_EQ(waitForNotices(2), (Notices{WorkspaceNotice::sessionDidResignActive,
                                          WorkspaceNotice::sessionDidBecomeActive}));
}

TEST_P(LoginSessionAnnouncementTest, AnnouncementsThatChangeNothingPostNothing) {
    startWatching();
    const auto announce = GetParam();
    // The session was active when the watch began.
    logind->setSessionActive(true, announce);
    logind->setSessionActive(false, announce);
    logind->setSessionActive(false, announce);
    // A sleep after them marks the end of what they could have posted.
    logind->prepareForSleep(true);
    EXPECT_EQ(waitForNotices(2),
              (Notices{WorkspaceNotice::sessionDidResignActive, WorkspaceNotice::willSleep}));
}

INSTANTIATE_TEST_SUITE_P(Announcements, LoginSessionAnnouncementTest,
                         ::testing::Values(FakeLogind::Announce::withValue,
                                           FakeLogind::Announce::invalidatedOnly),
                         [](const ::testing::TestParamInfo<FakeLogind::Announce>& param) {
                             return param.param == FakeLogind::Announce::withValue
                                        ? std::string("WithTheValue")
                                        : std::string("InvalidatedOnly");
                         });

struct LookupCase {
    const char* name;
    FakeLogind::Lookups lookups;
    // XDG_SESSION_ID as the process's environment has it.
    std::optional<std::string> sessionID;
    bool found;
};

class SessionLookupTest : public DBusWorkspaceNoticesTest,
                          public ::testing::WithParamInterface<LookupCase> {};

TEST_P(SessionLookupTest, FindsTheSessionThatTheProcessBelongsTo) {
    const auto& param = GetParam();
    const testsupport::ScopedEnvironmentVariable named("XDG_SESSION_ID", param.sessionID);
    startWatching(param.lookups);
    EXPECT_EQ(notices->watchesLoginSession(), param.found);
    // Sleep and the lock are watched whether or not a session is found.
    EXPECT_TRUE(notices->watchesSleep());
    EXPECT_TRUE(notices->watchesScreenLock());
    logind->setSessionActive(false);
    logind->prepareForSleep(true);
    const Notices expected =
        param.found ? Notices{WorkspaceNotice::sessionDidResignActive, WorkspaceNotice::willSleep}
                    : Notices{WorkspaceNotice::willSleep};
    EXPECT_EQ(waitForNotices(expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, SessionLookupTest,
    ::testing::Values(
        LookupCase{"ByProcess", {true, false, false}, std::nullopt, true},
        // A program that the user's service manager started belongs to no session; its
        // environment may still name one...
        LookupCase{"ByTheNamedSession", {false, true, false}, FakeLogind::kSessionID, true},
        LookupCase{"ANamedSessionThatLogindLacks", {false, true, false}, "c99", false},
        // ...or the session of the user's display is the one that matters.
        LookupCase{"ByTheUsersDisplay", {false, false, true}, std::nullopt, true},
        LookupCase{"NoWayFindsIt", {false, false, false}, std::nullopt, false}),
    [](const ::testing::TestParamInfo<LookupCase>& param) { return param.param.name; });

TEST_F(DBusWorkspaceNoticesTest, PostsTheScreenLockAndUnlockOfEitherScreenSaver) {
    startWatching();
    screenSaverActive("org.freedesktop.ScreenSaver", true);
    screenSaverActive("org.freedesktop.ScreenSaver", false);
    screenSaverActive("org.gnome.ScreenSaver", true);
    screenSaverActive("org.gnome.ScreenSaver", false);
    EXPECT_EQ(waitForNotices(4),
              (Notices{WorkspaceNotice::screenIsLocked, WorkspaceNotice::screenIsUnlocked,
                       WorkspaceNotice::screenIsLocked, WorkspaceNotice::screenIsUnlocked}));
}

TEST_F(DBusWorkspaceNoticesTest, ALockThatBothInterfacesAnnounceIsPostedOnce) {
    startWatching();
    // A screen saver that serves both names announces each change on both.
    screenSaverActive("org.freedesktop.ScreenSaver", true);
    screenSaverActive("org.gnome.ScreenSaver", true);
    screenSaverActive("org.freedesktop.ScreenSaver", false);
    screenSaverActive("org.gnome.ScreenSaver", false);
    logind->prepareForSleep(true);
    EXPECT_EQ(waitForNotices(3),
              (Notices{WorkspaceNotice::screenIsLocked, WorkspaceNotice::screenIsUnlocked,
                       WorkspaceNotice::willSleep}));
}

TEST_F(DBusWorkspaceNoticesTest, ASignalOfAnotherShapeIsIgnored) {
    startWatching();
    ASSERT_TRUE(sessionBus.sendSignal(kScreenSaverPath, "org.freedesktop.ScreenSaver.ActiveChanged",
                                      {"string:true"}));
    ASSERT_TRUE(
        sessionBus.sendSignal(kScreenSaverPath, "org.freedesktop.ScreenSaver.ActiveChanged", {}));
    screenSaverActive("org.freedesktop.ScreenSaver", true);
    EXPECT_EQ(waitForNotices(1), (Notices{WorkspaceNotice::screenIsLocked}));
}

TEST_F(DBusWorkspaceNoticesTest, EveryObserverHearsEachNoticeOnItsOwnQueue) {
    startWatching();
    concurrency::MainQueue otherQueue;
    Notices otherHeard;
    const auto other =
        notices->observe(otherQueue, [&](WorkspaceNotice notice) { otherHeard.push_back(notice); });
    screenSaverActive("org.freedesktop.ScreenSaver", true);
    EXPECT_EQ(waitForNotices(1), (Notices{WorkspaceNotice::screenIsLocked}));
    ASSERT_TRUE(otherQueue.waitForWork(10s));
    otherQueue.runUntilIdle();
    EXPECT_EQ(otherHeard, (Notices{WorkspaceNotice::screenIsLocked}));
}

TEST_F(DBusWorkspaceNoticesTest, ACancelledObserverHearsNothingMore) {
    startWatching();
    screenSaverActive("org.freedesktop.ScreenSaver", true);
    // The notice has reached the queue but not run: cancelling now still withholds it.
    ASSERT_TRUE(mainQueue.waitForWork(10s));
    subscription.cancel();
    mainQueue.runUntilIdle();
    screenSaverActive("org.freedesktop.ScreenSaver", false);
    logind->prepareForSleep(true);
    EXPECT_TRUE(heard.empty());
    notices.reset();
    mainQueue.runUntilIdle();
    EXPECT_TRUE(heard.empty());
}

TEST_F(DBusWorkspaceNoticesTest, StopsCleanlyWithNoticesStillComing) {
    startWatching();
    for (int i = 0; i < 20; ++i) {
        logind->prepareForSleep(i % 2 == 0);
    }
    notices.reset();
    subscription.cancel();
    mainQueue.runUntilIdle();
    EXPECT_LE(heard.size(), 20u);
}

TEST(DBusWorkspaceNoticesWithoutBusesTest, StartsWithoutWatchingWhatItCannotReach) {
    const testsupport::ScopedEnvironmentVariable system("DBUS_SYSTEM_BUS_ADDRESS",
                                                        "unix:path=/nonexistent/system_bus");
    const testsupport::ScopedEnvironmentVariable session("DBUS_SESSION_BUS_ADDRESS",
                                                         "unix:path=/nonexistent/session_bus");
    DBusWorkspaceNotices notices;
    EXPECT_FALSE(notices.watchesSleep());
    EXPECT_FALSE(notices.watchesLoginSession());
    EXPECT_FALSE(notices.watchesScreenLock());
    concurrency::MainQueue mainQueue;
    const auto subscription = notices.observe(mainQueue, [](WorkspaceNotice) {});
    EXPECT_EQ(mainQueue.runUntilIdle(), 0u);
}

TEST_F(DBusWorkspaceNoticesTest, ASystemBusWithoutLogindLeavesTheLockWatched) {
    // No logind: the bus answers that nobody owns its name.
    notices = std::make_unique<DBusWorkspaceNotices>();
    subscription =
        notices->observe(mainQueue, [this](WorkspaceNotice notice) { heard.push_back(notice); });
    EXPECT_FALSE(notices->watchesLoginSession());
    EXPECT_TRUE(notices->watchesScreenLock());
    screenSaverActive("org.freedesktop.ScreenSaver", true);
    EXPECT_EQ(waitForNotices(1), (Notices{WorkspaceNotice::screenIsLocked}));
}

}  // namespace
}  // namespace platform::workspace
