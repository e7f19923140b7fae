// Trust on an X display of the test's own: the permission refresh asks for it every few seconds,
// and the answer must not cost a new connection to the server each time.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/Desktop/Accessibility/AtspiAccessibility.h"
#include "TestSupport/XvfbRig.h"

namespace {

using platform::accessibility::AtspiAccessibility;

TEST(AtspiTrustTest, TheDisplayIsAskedOnceAndItsAnswerKeptWithoutANewConnection) {
    auto display = std::make_unique<testsupport::XvfbRig>();
    if (!display->running()) {
        GTEST_SKIP() << "no virtual display: " << display->reason();
    }
    AtspiAccessibility service(display->name());
    EXPECT_TRUE(service.isProcessTrusted());
    // With the server gone, any new connection would fail: the answer that stays is the one
    // the server gave.
    display.reset();
    for (int refresh = 0; refresh < 3; ++refresh) {
        EXPECT_TRUE(service.isProcessTrusted()) << "refresh " << refresh;
    }
}

}  // namespace
