/*
 * Drives a simulated source of workspace notices together with a main queue and checks what
 * observers receive. Posting leaves a delivery on the queue that each observer named, and handlers
 * run when the test drains that queue with runUntilIdle. Tests therefore post first, drain next
 * and look at the recorded notices last. The subscription returned by observe controls delivery,
 * and the cases cover cancelling it early, from inside its handler, and after the source is gone.
 */
#include "Platform/Desktop/Workspace/SimulatedWorkspaceNotices.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"

namespace platform::workspace {
namespace {

using Notices = std::vector<WorkspaceNotice>;

class SimulatedWorkspaceNoticesTest : public ::testing::Test {
  protected:
    // The handler keeps a reference to the vector, so the vector has to outlive any draining of
    // the queue that can still reach this handler.
    concurrency::Subscription listen(concurrency::MainQueue& queue, Notices& into) {
        return notices.observe(queue, [&into](WorkspaceNotice notice) { into.push_back(notice); });
    }

    SimulatedWorkspaceNotices notices;
    concurrency::MainQueue mainQueue;
    Notices heard;
};

TEST_F(SimulatedWorkspaceNoticesTest, ObserversHearEachNoticeInOrderOnTheirQueue) {
    const auto subscription = listen(mainQueue, heard);
    const Notices posted{WorkspaceNotice::willSleep,
                         WorkspaceNotice::didWake,
                         WorkspaceNotice::sessionDidResignActive,
                         WorkspaceNotice::sessionDidBecomeActive,
                         WorkspaceNotice::screenIsLocked,
                         WorkspaceNotice::screenIsUnlocked};
    for (const auto notice : posted) {
        notices.post(notice);
    }
    // Posting must not call handlers directly, so the list is still empty after six posts.
    EXPECT_TRUE(heard.empty()) << "nothing runs before the queue does";
    mainQueue.runUntilIdle();
    EXPECT_EQ(heard, posted);
}

TEST_F(SimulatedWorkspaceNoticesTest, ANoticePostedOnAnotherThreadArrivesOnTheQueue) {
    const auto subscription = listen(mainQueue, heard);
    // A default thread id equals no running thread's id, so the final comparison also fails if the
    // handler never ran.
    std::thread::id ranOn;
    const auto where = notices.observe(
        mainQueue, [&ranOn](WorkspaceNotice) { ranOn = std::this_thread::get_id(); });
    // Joining before the drain ensures that the post has finished when runUntilIdle looks for
    // work.
    std::thread([this] { notices.post(WorkspaceNotice::screenIsLocked); }).join();
    mainQueue.runUntilIdle();
    EXPECT_EQ(heard, (Notices{WorkspaceNotice::screenIsLocked}));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(SimulatedWorkspaceNoticesTest, CancellingWithholdsEvenANoticeAlreadyOnTheQueue) {
    auto subscription = listen(mainQueue, heard);
    Notices otherHeard;
    const auto other = listen(mainQueue, otherHeard);
    notices.post(WorkspaceNotice::willSleep);
    // At this point willSleep is queued for both observers. The cancelled one must get neither it
    // nor the later didWake, while the other gets both.
    subscription.cancel();
    notices.post(WorkspaceNotice::didWake);
    mainQueue.runUntilIdle();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(otherHeard, (Notices{WorkspaceNotice::willSleep, WorkspaceNotice::didWake}));
    EXPECT_EQ(notices.observerCount(), 1u);
}

TEST_F(SimulatedWorkspaceNoticesTest, AHandlerMayCancelItsOwnSubscription) {
    // Declared before observe is called because the handler captures it by reference. The handler
    // first runs during the drain, when the assignment is complete.
    concurrency::Subscription subscription;
    subscription = notices.observe(mainQueue, [&](WorkspaceNotice notice) {
        heard.push_back(notice);
        subscription.cancel();
    });
    notices.post(WorkspaceNotice::screenIsLocked);
    // Both notices are queued before the handler runs once, so the second is dropped only if the
    // cancel made while handling the first takes effect at delivery.
    notices.post(WorkspaceNotice::screenIsUnlocked);
    mainQueue.runUntilIdle();
    EXPECT_EQ(heard, (Notices{WorkspaceNotice::screenIsLocked}));
    EXPECT_EQ(notices.observerCount(), 0u);
}

TEST_F(SimulatedWorkspaceNoticesTest, ASubscriptionMayOutliveTheNotices) {
    concurrency::Subscription subscription;
    {
        SimulatedWorkspaceNotices shortLived;
        subscription =
            shortLived.observe(mainQueue, [&](WorkspaceNotice notice) { heard.push_back(notice); });
        // The source is destroyed with didWake still queued. The notice must arrive all the same,
        // and the later cancel has to work without the source.
        shortLived.post(WorkspaceNotice::didWake);
    }
    mainQueue.runUntilIdle();
    subscription.cancel();
    EXPECT_EQ(heard, (Notices{WorkspaceNotice::didWake}));
}

TEST(WorkspaceNoticeTest, NamesEveryNotice) {
    EXPECT_EQ(toString(WorkspaceNotice::willSleep), "willSleep");
    EXPECT_EQ(toString(WorkspaceNotice::didWake), "didWake");
    EXPECT_EQ(toString(WorkspaceNotice::sessionDidResignActive), "sessionDidResignActive");
    EXPECT_EQ(toString(WorkspaceNotice::sessionDidBecomeActive), "sessionDidBecomeActive");
    EXPECT_EQ(toString(WorkspaceNotice::screenIsLocked), "screenIsLocked");
    EXPECT_EQ(toString(WorkspaceNotice::screenIsUnlocked), "screenIsUnlocked");
}

}  // namespace
}  // namespace platform::workspace
