#include "TalvoroApp/SingleInstance.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Files/FolderLock.h"
#include "Platform/Log/UnifiedLog.h"
#include "TalvoroApp/SimulatedInstanceBus.h"
#include "TalvoroAppTests/QtTestApplication.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

namespace talvoro::app {
namespace {

constexpr std::string_view kIdentifier = "com.ostrelbimna.talvoro";
constexpr std::array<std::string_view, 2> kFormer = {"com.example.former-one",
                                                     "com.example.formertwo"};

// The history's folder of one test's copies, whose lock the copy that runs takes.
class HistoryFolder {
  public:
    std::function<std::filesystem::path()> operator()() const {
        return [path = folder_.path()] { return path; };
    }

  private:
    testsupport::TemporaryDirectory folder_;
};

bool logged(const platform::log::ScopedLogCapture& capture, const std::string& part) {
    for (const auto& message : capture.messages("app")) {
        if (message.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(SingleInstanceTest, TheFirstCopyOwnsTheNameAndALaterLaunchShowsItsWindow) {
    const HistoryFolder folder;
    SimulatedSessionBus bus;
    auto first = bus.connect();
    int firstShown = 0;
    EXPECT_EQ(
        SingleInstance::begin(first.get(), {}, kIdentifier, {}, folder(), [&] { ++firstShown; })
            .role,
        SingleInstance::Role::first);
    EXPECT_EQ(bus.ownedNames(), (std::vector<std::string>{std::string(kIdentifier)}));

    auto later = bus.connect();
    int laterShown = 0;
    EXPECT_EQ(SingleInstance::begin(later.get(), {}, kIdentifier, kFormer, folder(),
                                    [&] { ++laterShown; })
                  .role,
              SingleInstance::Role::later);
    EXPECT_EQ(firstShown, 1);
    EXPECT_EQ(laterShown, 0);
    // A later launch asks nobody to quit: it ends before anything else.
    EXPECT_TRUE(bus.quitRequests().empty());

    // A third launch reaches the same first copy again.
    auto third = bus.connect();
    EXPECT_EQ(SingleInstance::begin(third.get(), {}, kIdentifier, {}, folder(), [] {}).role,
              SingleInstance::Role::later);
    EXPECT_EQ(firstShown, 2);
}

TEST(SingleInstanceTest, TheNameIsFreeAgainOnceTheFirstCopyEnds) {
    const HistoryFolder folder;
    SimulatedSessionBus bus;
    {
        auto first = bus.connect();
        ASSERT_EQ(SingleInstance::begin(first.get(), {}, kIdentifier, {}, folder(), [] {}).role,
                  SingleInstance::Role::first);
    }
    auto next = bus.connect();
    EXPECT_EQ(SingleInstance::begin(next.get(), {}, kIdentifier, {}, folder(), [] {}).role,
              SingleInstance::Role::first);
}

TEST(SingleInstanceTest, FormerCopiesAreAskedToQuitInOrderAndTheLaunchGoesOn) {
    const HistoryFolder folder;
    SimulatedSessionBus bus;
    bool formerEnded = false;
    bus.runFormerCopy(std::string(kFormer[0]), [&] {
        formerEnded = true;
        return true;
    });
    // The second former copy refuses; it keeps running beside the new one.
    bus.runFormerCopy(std::string(kFormer[1]), [] { return false; });

    auto first = bus.connect();
    EXPECT_EQ(SingleInstance::begin(first.get(), {}, kIdentifier, kFormer, folder(), [] {}).role,
              SingleInstance::Role::first);
    EXPECT_EQ(bus.quitRequests(),
              (std::vector<std::string>{std::string(kFormer[0]), std::string(kFormer[1])}));
    EXPECT_TRUE(formerEnded);
    EXPECT_EQ(bus.ownedNames(),
              (std::vector<std::string>{std::string(kFormer[1]), std::string(kIdentifier)}));
}

TEST(SingleInstanceTest, WithoutASessionBusTheCopyRunsAloneAndSaysWhy) {
    const HistoryFolder folder;
    platform::log::ScopedLogCapture capture;
    EXPECT_EQ(SingleInstance::begin(nullptr, "no address to connect to", kIdentifier, kFormer,
                                    folder(), [] {})
                  .role,
              SingleInstance::Role::alone);
    EXPECT_TRUE(logged(capture, "No session bus (no address to connect to)"));
}

TEST(SingleInstanceTest, ABusThatDoesNotAnswerLeavesTheCopyRunningAlone) {
    const HistoryFolder folder;
    platform::log::ScopedLogCapture capture;
    SimulatedSessionBus bus;
    bus.setAnswering(false);
    auto first = bus.connect();
    EXPECT_EQ(SingleInstance::begin(first.get(), {}, kIdentifier, kFormer, folder(), [] {}).role,
              SingleInstance::Role::alone);
    EXPECT_TRUE(bus.quitRequests().empty());
    EXPECT_TRUE(logged(capture, "did not answer"));
}

// The copy that runs takes the lock on the history's folder, and only after the bus has made it
// the running copy: a later launch never asks for the folder, let alone its lock.
TEST(SingleInstanceLockTest, TheCopyThatRunsHoldsTheLockAndALaterLaunchNeverAsksForIt) {
    const HistoryFolder folder;
    SimulatedSessionBus bus;
    int asked = 0;
    const auto historyFolder = [&] {
        ++asked;
        return folder()();
    };
    auto firstConnection = bus.connect();
    const auto first =
        SingleInstance::begin(firstConnection.get(), {}, kIdentifier, {}, historyFolder, [] {});
    ASSERT_EQ(first.role, SingleInstance::Role::first);
    ASSERT_NE(first.lock, nullptr);
    EXPECT_TRUE(first.lock->held());
    EXPECT_EQ(platform::files::FolderLock(folder()()).state(),
              platform::files::FolderLock::State::heldByAnother);

    auto laterConnection = bus.connect();
    const auto later =
        SingleInstance::begin(laterConnection.get(), {}, kIdentifier, {}, historyFolder, [] {});
    EXPECT_EQ(later.role, SingleInstance::Role::later);
    EXPECT_EQ(later.lock, nullptr);
    EXPECT_EQ(asked, 1);
}

// Where no bus tells the copies apart, the lock does: the second is held off, says why, and asks
// no former copy to quit; once the first has ended, a copy runs again.
TEST(SingleInstanceLockTest, WhereNoBusCanTellTheLockKeepsASecondCopyOff) {
    struct Case {
        const char* name;
        // The second copy's bus: none, one that does not answer, or one whose name it owns
        // (the first copy runs without the bus).
        enum class Bus { none, silent, owned } bus;
    };
    for (const Case& row : {Case{"no bus", Case::Bus::none}, Case{"silent", Case::Bus::silent},
                            Case{"owned", Case::Bus::owned}}) {
        SCOPED_TRACE(row.name);
        const HistoryFolder folder;
        SimulatedSessionBus bus;
        bus.setAnswering(row.bus != Case::Bus::silent);
        std::optional<SingleInstance::Start> first =
            SingleInstance::begin(nullptr, "no address", kIdentifier, kFormer, folder(), [] {});
        ASSERT_EQ(first->role, SingleInstance::Role::alone);
        ASSERT_TRUE(first->lock && first->lock->held());

        platform::log::ScopedLogCapture capture;
        auto connection = row.bus == Case::Bus::none ? nullptr : bus.connect();
        const auto second = SingleInstance::begin(connection.get(), "no address", kIdentifier,
                                                  kFormer, folder(), [] {});
        EXPECT_EQ(second.role, SingleInstance::Role::heldOff);
        EXPECT_EQ(second.lock, nullptr);
        const std::string message = "Talvoro already runs, with its history in " +
                                    folder()().string() + ", so this copy does not start.";
        EXPECT_EQ(second.heldOffMessage, message);
        EXPECT_TRUE(logged(capture, message));
        EXPECT_FALSE(logged(capture, "running as the only copy"));
        EXPECT_TRUE(bus.quitRequests().empty());

        // The second copy ends, and then the first.
        connection.reset();
        first.reset();
        auto next = row.bus == Case::Bus::none ? nullptr : bus.connect();
        const auto third =
            SingleInstance::begin(next.get(), "no address", kIdentifier, kFormer, folder(), [] {});
        EXPECT_NE(third.role, SingleInstance::Role::heldOff);
        EXPECT_TRUE(third.lock && third.lock->held());
    }
}

// A folder that cannot be locked tells nothing about other copies: the copy runs, and the log
// says what it could not do.
TEST(SingleInstanceLockTest, AFolderThatCannotBeLockedLeavesTheCopyRunningAndSaysWhy) {
    const testsupport::TemporaryDirectory folder;
    const auto missing = folder / "missing";
    platform::log::ScopedLogCapture capture;
    const auto start = SingleInstance::begin(
        nullptr, "no address", kIdentifier, kFormer, [&] { return missing; }, [] {});
    EXPECT_EQ(start.role, SingleInstance::Role::alone);
    ASSERT_NE(start.lock, nullptr);
    EXPECT_FALSE(start.lock->held());
    EXPECT_TRUE(
        logged(capture, "Could not lock " + missing.string() + " (No such file or directory)"));
}

// Where the history's folder cannot be opened to be locked, the lock in the runtime folder keeps
// a second copy off all the same: exactly one copy runs, and no other says it runs as the only
// one. Copies with histories of their own keep each other off no more than their folders do.
TEST(SingleInstanceLockTest, WhereTheFolderCannotBeLockedTheRuntimeFolderKeepsASecondCopyOff) {
    struct Case {
        const char* name;
        // The history's folder in the test's folder, which cannot be opened to be locked.
        std::function<std::filesystem::path(const testsupport::TemporaryDirectory&)> folder;
    };
    const std::vector<Case> cases = {
        {"missing", [](const auto& in) { return in / "missing"; }},
        {"a file", [](const auto& in) { return in.write("file", "notes"); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const testsupport::TemporaryDirectory test;
        std::filesystem::create_directory(test / "runtime");
        std::filesystem::permissions(test / "runtime", std::filesystem::perms(0700));
        const testsupport::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR",
                                                             (test / "runtime").string());
        const auto folder = row.folder(test);
        const auto historyFolder = [&] { return folder; };
        std::optional<SingleInstance::Start> first = SingleInstance::begin(
            nullptr, "no address", kIdentifier, kFormer, historyFolder, [] {});
        ASSERT_EQ(first->role, SingleInstance::Role::alone);

        platform::log::ScopedLogCapture capture;
        const auto second = SingleInstance::begin(nullptr, "no address", kIdentifier, kFormer,
                                                  historyFolder, [] {});
        EXPECT_EQ(second.role, SingleInstance::Role::heldOff);
        EXPECT_EQ(second.heldOffMessage, "Talvoro already runs, with its history in " +
                                             folder.string() + ", so this copy does not start.");
        EXPECT_FALSE(logged(capture, "running as the only copy"));

        // A copy with another history runs beside it.
        const testsupport::TemporaryDirectory elsewhere;
        EXPECT_EQ(SingleInstance::begin(
                      nullptr, "no address", kIdentifier, kFormer,
                      [&] { return elsewhere / "missing"; }, [] {})
                      .role,
                  SingleInstance::Role::alone);

        // Once the first has ended, a copy runs again.
        first.reset();
        EXPECT_EQ(
            SingleInstance::begin(nullptr, "no address", kIdentifier, kFormer, historyFolder, [] {})
                .role,
            SingleInstance::Role::alone);
    }
}

// A former copy on the real bus: it records the quit requests it receives and never answers.
class SilentFormerCopy final : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        members.push_back(message.member().toStdString());
        return true;
    }
    std::vector<std::string> members;
};

class SessionBusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::testApplication();
        if (!privateBus.start()) {
            GTEST_SKIP() << "no private session bus: " << privateBus.failure();
        }
    }

    testsupport::PrivateBus privateBus;
    const HistoryFolder folder;
};

TEST_F(SessionBusTest, TwoCopiesOnTheRealBus) {
    auto firstConnection = connectToSessionBus();
    ASSERT_TRUE(firstConnection.bus) << firstConnection.failure;
    int firstShown = 0;
    ASSERT_EQ(SingleInstance::begin(firstConnection.bus.get(), {}, kIdentifier, {}, folder(),
                                    [&] { ++firstShown; })
                  .role,
              SingleInstance::Role::first);

    auto laterConnection = connectToSessionBus();
    ASSERT_TRUE(laterConnection.bus) << laterConnection.failure;
    int laterShown = 0;
    EXPECT_EQ(SingleInstance::begin(laterConnection.bus.get(), {}, kIdentifier, {}, folder(),
                                    [&] { ++laterShown; })
                  .role,
              SingleInstance::Role::later);
    laterConnection.bus.reset();

    ASSERT_TRUE(testing::processEventsUntil([&] { return firstShown == 1; }));
    EXPECT_EQ(laterShown, 0);
}

// The name's owner hangs (it never reads its messages); a later launch still asks it and ends.
TEST_F(SessionBusTest, ALaterLaunchDoesNotWaitForAnOwnerThatNeverAnswers) {
    auto hung = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "hung-copy");
    ASSERT_TRUE(hung.isConnected());
    ASSERT_TRUE(hung.registerService(QString::fromLatin1(kIdentifier.data(), kIdentifier.size())));
    auto connection = connectToSessionBus();
    ASSERT_TRUE(connection.bus) << connection.failure;
    EXPECT_EQ(
        SingleInstance::begin(connection.bus.get(), {}, kIdentifier, kFormer, folder(), [] {}).role,
        SingleInstance::Role::later);
    QDBusConnection::disconnectFromBus("hung-copy");
}

TEST_F(SessionBusTest, FormerCopiesOnTheRealBusAreAskedWithoutWaiting) {
    // The former copy: a connection of its own that owns the former name.
    auto former = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "former-copy");
    ASSERT_TRUE(former.isConnected());
    ASSERT_TRUE(former.registerService(QString::fromLatin1(kFormer[1].data(), kFormer[1].size())));
    SilentFormerCopy copy;
    ASSERT_TRUE(former.registerVirtualObject(
        QString::fromStdString(instanceObjectPath(std::string(kFormer[1]))), &copy));

    auto connection = connectToSessionBus();
    ASSERT_TRUE(connection.bus) << connection.failure;
    // The first former name has no owner; the second's owner never answers. Neither holds
    // the launch up.
    EXPECT_EQ(
        SingleInstance::begin(connection.bus.get(), {}, kIdentifier, kFormer, folder(), [] {}).role,
        SingleInstance::Role::first);
    ASSERT_TRUE(testing::processEventsUntil([&] { return !copy.members.empty(); }));
    EXPECT_EQ(copy.members, (std::vector<std::string>{"Quit"}));
    former.unregisterObject(QString::fromStdString(instanceObjectPath(std::string(kFormer[1]))));
    QDBusConnection::disconnectFromBus("former-copy");
}

TEST(SessionBusAbsentTest, NoSessionBusIsReportedAsAFailure) {
    testing::testApplication();
    const testsupport::ScopedEnvironmentVariable address("DBUS_SESSION_BUS_ADDRESS",
                                                         "unix:path=/nonexistent/talvoro-test-bus");
    const auto connection = connectToSessionBus();
    EXPECT_FALSE(connection.bus);
    EXPECT_FALSE(connection.failure.empty());
}

}  // namespace
}  // namespace talvoro::app
