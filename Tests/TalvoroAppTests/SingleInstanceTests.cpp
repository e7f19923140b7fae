#include "TalvoroApp/SingleInstance.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "TalvoroApp/SimulatedInstanceBus.h"
#include "TalvoroAppTests/QtTestApplication.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

namespace talvoro::app {
namespace {

constexpr std::string_view kIdentifier = "com.ostrelbimna.talvoro";
constexpr std::array<std::string_view, 2> kFormer = {"com.example.former-one",
                                                     "com.example.formertwo"};

bool logged(const platform::log::ScopedLogCapture& capture, const std::string& part) {
    for (const auto& message : capture.messages("app")) {
        if (message.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(SingleInstanceTest, TheFirstCopyOwnsTheNameAndALaterLaunchShowsItsWindow) {
    SimulatedSessionBus bus;
    auto first = bus.connect();
    int firstShown = 0;
    EXPECT_EQ(SingleInstance::begin(first.get(), {}, kIdentifier, {}, [&] { ++firstShown; }),
              SingleInstance::Role::first);
    EXPECT_EQ(bus.ownedNames(), (std::vector<std::string>{std::string(kIdentifier)}));

    auto later = bus.connect();
    int laterShown = 0;
    EXPECT_EQ(SingleInstance::begin(later.get(), {}, kIdentifier, kFormer, [&] { ++laterShown; }),
              SingleInstance::Role::later);
    EXPECT_EQ(firstShown, 1);
    EXPECT_EQ(laterShown, 0);
    // A later launch asks nobody to quit: it ends before anything else.
    EXPECT_TRUE(bus.quitRequests().empty());

    // A third launch reaches the same first copy again.
    auto third = bus.connect();
    EXPECT_EQ(SingleInstance::begin(third.get(), {}, kIdentifier, {}, [] {}),
              SingleInstance::Role::later);
    EXPECT_EQ(firstShown, 2);
}

TEST(SingleInstanceTest, TheNameIsFreeAgainOnceTheFirstCopyEnds) {
    SimulatedSessionBus bus;
    {
        auto first = bus.connect();
        ASSERT_EQ(SingleInstance::begin(first.get(), {}, kIdentifier, {}, [] {}),
                  SingleInstance::Role::first);
    }
    auto next = bus.connect();
    EXPECT_EQ(SingleInstance::begin(next.get(), {}, kIdentifier, {}, [] {}),
              SingleInstance::Role::first);
}

TEST(SingleInstanceTest, FormerCopiesAreAskedToQuitInOrderAndTheLaunchGoesOn) {
    SimulatedSessionBus bus;
    bool formerEnded = false;
    bus.runFormerCopy(std::string(kFormer[0]), [&] {
        formerEnded = true;
        return true;
    });
    // The second former copy refuses; it keeps running beside the new one.
    bus.runFormerCopy(std::string(kFormer[1]), [] { return false; });

    auto first = bus.connect();
    EXPECT_EQ(SingleInstance::begin(first.get(), {}, kIdentifier, kFormer, [] {}),
              SingleInstance::Role::first);
    EXPECT_EQ(bus.quitRequests(),
              (std::vector<std::string>{std::string(kFormer[0]), std::string(kFormer[1])}));
    EXPECT_TRUE(formerEnded);
    EXPECT_EQ(bus.ownedNames(),
              (std::vector<std::string>{std::string(kFormer[1]), std::string(kIdentifier)}));
}

TEST(SingleInstanceTest, WithoutASessionBusTheCopyRunsAloneAndSaysWhy) {
    platform::log::ScopedLogCapture capture;
    EXPECT_EQ(
        SingleInstance::begin(nullptr, "no address to connect to", kIdentifier, kFormer, [] {}),
        SingleInstance::Role::alone);
    EXPECT_TRUE(logged(capture, "No session bus (no address to connect to)"));
}

TEST(SingleInstanceTest, ABusThatDoesNotAnswerLeavesTheCopyRunningAlone) {
    platform::log::ScopedLogCapture capture;
    SimulatedSessionBus bus;
    bus.setAnswering(false);
    auto first = bus.connect();
    EXPECT_EQ(SingleInstance::begin(first.get(), {}, kIdentifier, kFormer, [] {}),
              SingleInstance::Role::alone);
    EXPECT_TRUE(bus.quitRequests().empty());
    EXPECT_TRUE(logged(capture, "did not answer"));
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
};

TEST_F(SessionBusTest, TwoCopiesOnTheRealBus) {
    auto firstConnection = connectToSessionBus();
    ASSERT_TRUE(firstConnection.bus) << firstConnection.failure;
    int firstShown = 0;
    ASSERT_EQ(SingleInstance::begin(firstConnection.bus.get(), {}, kIdentifier, {},
                                    [&] { ++firstShown; }),
              SingleInstance::Role::first);

    auto laterConnection = connectToSessionBus();
    ASSERT_TRUE(laterConnection.bus) << laterConnection.failure;
    int laterShown = 0;
    EXPECT_EQ(SingleInstance::begin(laterConnection.bus.get(), {}, kIdentifier, {},
                                    [&] { ++laterShown; }),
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
    EXPECT_EQ(SingleInstance::begin(connection.bus.get(), {}, kIdentifier, kFormer, [] {}),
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
    EXPECT_EQ(SingleInstance::begin(connection.bus.get(), {}, kIdentifier, kFormer, [] {}),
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
