// The warm microphone against the desktop's own notices: a private session bus on which a
// screen saver announces the lock and the unlock.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "Platform/Desktop/Workspace/DBusWorkspaceNotices.h"
#include "Talvoro/AppModel.h"
#include "TalvoroTestSupport/DictationRig.h"
#include "TestSupport/PrivateBus.h"

namespace talvorotests {
namespace {

using namespace std::chrono_literals;

// Runs the main queue in real time until the recorder's warm switch reads `warm`.
bool waitForWarm(DictationRig& rig, bool warm) {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (rig.model->recorder().keepWarm() != warm) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        rig.mainQueue->waitForWork(10ms);
        rig.settle();
    }
    return true;
}

TEST(AppModelSessionBusTest, ALockAndUnlockReleaseAndRetakeTheWarmMicrophone) {
    testsupport::PrivateBus session(testsupport::PrivateBus::Role::session);
    testsupport::PrivateBus system(testsupport::PrivateBus::Role::system);
    if (!session.start()) {
        GTEST_SKIP() << "no private session bus: " << session.failure();
    }
    if (!system.start()) {
        GTEST_SKIP() << "no private system bus: " << system.failure();
    }
    auto notices = std::make_shared<platform::workspace::DBusWorkspaceNotices>();
    ASSERT_TRUE(notices->watchesScreenLock());
    DictationRig::Options options;
    options.workspaceNotices = notices;
    DictationRig rig(options);
    ASSERT_TRUE(rig.model->recorder().keepWarm());

    const auto announce = [&session](bool locked) {
        return session.sendSignal("/org/freedesktop/ScreenSaver",
                                  "org.freedesktop.ScreenSaver.ActiveChanged",
                                  {locked ? "boolean:true" : "boolean:false"});
    };
    ASSERT_TRUE(announce(true));
    EXPECT_TRUE(waitForWarm(rig, false)) << "the lock releases the microphone";
    EXPECT_TRUE(rig.model->screenLocked());
    ASSERT_TRUE(announce(false));
    EXPECT_TRUE(waitForWarm(rig, true)) << "the unlock takes it again";
    EXPECT_FALSE(rig.model->screenLocked());
}

}  // namespace
}  // namespace talvorotests
