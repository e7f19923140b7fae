/*
 * Checks the token that code can ask for without being passed one. A CancellationScope makes a
 * token current until the scope ends, and the free functions and each new ChildCancellation look
 * at whichever token is current. Cancelling goes down from parent to child, not up or sideways.
 */
#include "Platform/Concurrency/Cancellation.h"

#include <gtest/gtest.h>

using namespace platform::concurrency;

TEST(CancellationTest, OutsideAnyTaskNothingIsCancelled) {
    EXPECT_FALSE(currentCancellationToken().stop_possible());
    EXPECT_FALSE(isCurrentTaskCancelled());
    EXPECT_NO_THROW(checkCancellation());
}

TEST(CancellationTest, ScopeInstallsTheTokenAndRestoresThePreviousOne) {
    std::stop_source outer;
    std::stop_source inner;
    {
        CancellationScope outerScope(outer.get_token());
        {
            CancellationScope innerScope(inner.get_token());
            inner.request_stop();
            EXPECT_TRUE(isCurrentTaskCancelled());
            try {
                checkCancellation();
                FAIL() << "expected a cancellation";
            } catch (const CancellationError& error) {
                EXPECT_STREQ(error.what(), "CancellationError()");
            }
        }
        EXPECT_FALSE(isCurrentTaskCancelled());
        // A true stop_possible() tells the restored outer token from the empty one found outside
        // any scope.
        EXPECT_TRUE(currentCancellationToken().stop_possible());
    }
    EXPECT_FALSE(currentCancellationToken().stop_possible());
}

TEST(CancellationTest, ChildFollowsItsParentButNotTheOtherWayRound) {
    std::stop_source parent;
    CancellationScope scope(parent.get_token());

    ChildCancellation child;
    ChildCancellation sibling;
    sibling.cancel();
    EXPECT_TRUE(sibling.isCancelled());
    EXPECT_FALSE(parent.stop_requested());
    EXPECT_FALSE(child.isCancelled());

    parent.request_stop();
    EXPECT_TRUE(child.isCancelled());

    // Made after the stop, it has no later signal to wait for and must see the one already given.
    ChildCancellation lateChild;
    EXPECT_TRUE(lateChild.isCancelled()) << "a child of a cancelled parent starts cancelled";
}
