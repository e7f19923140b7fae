/*
 * Checks a value that tells its subscribers of each assignment before taking it on. set() calls
 * the handlers in the order they subscribed and holds the new value afterwards, so a handler still
 * reads the old one through value(). A Subscription is the hold on a handler: cancelling or
 * dropping it ends delivery.
 */
#include "Platform/Concurrency/Published.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using platform::concurrency::Published;
using platform::concurrency::Subscription;

TEST(PublishedTest, SubscribersHearEveryAssignmentBeforeTheValueIsHeld) {
    Published<std::string> published("initial");
    std::vector<std::string> heard;
    const auto first = published.subscribe([&](const std::string& value) {
        heard.push_back("first " + value + " over " + published.value());
    });
    const auto second =
        published.subscribe([&](const std::string& value) { heard.push_back("second " + value); });
    EXPECT_TRUE(heard.empty()) << "subscribing delivers nothing";

    published.set("a");
    published.set("a");  // an equal value is heard too
    EXPECT_EQ(published.value(), "a");
    EXPECT_EQ(heard, (std::vector<std::string>{"first a over initial", "second a", "first a over a",
                                               "second a"}));
}

TEST(PublishedTest, ACancelledOrDroppedSubscriptionHearsNothingMore) {
    Published<int> published(0);
    std::vector<int> heard;
    auto kept = published.subscribe([&](int value) { heard.push_back(value); });
    {
        // Negated so that its entries can be told apart: set(1) gives 1 and -1, and by set(2) the
        // block has dropped it.
        const auto dropped = published.subscribe([&](int value) { heard.push_back(-value); });
        published.set(1);
    }
    published.set(2);
    kept.cancel();
    published.set(3);
    EXPECT_EQ(heard, (std::vector<int>{1, -1, 2}));
    EXPECT_EQ(published.subscriberCount(), 0u);

    // A subscription may outlive the value; cancelling it then does nothing.
    Subscription outliving;
    {
        Published<int> shortLived(0);
        outliving = shortLived.subscribe([&](int value) { heard.push_back(value); });
        shortLived.set(4);
    }
    outliving.cancel();
    EXPECT_EQ(heard, (std::vector<int>{1, -1, 2, 4}));
}

TEST(PublishedTest, SubscribersMayCancelAndSubscribeWhileHearing) {
    Published<int> published(0);
    std::vector<std::string> heard;
    // Declared ahead of first, whose handler uses them by reference. second is filled in after
    // first has subscribed, so it comes later in the calling order.
    Subscription later;
    Subscription second;
    auto first = published.subscribe([&](int value) {
        heard.push_back("first " + std::to_string(value));
        second.cancel();  // not heard from this assignment on
        if (value == 1) {
            later = published.subscribe(
                [&](int next) { heard.push_back("later " + std::to_string(next)); });
        }
    });
    second =
        published.subscribe([&](int value) { heard.push_back("second " + std::to_string(value)); });
    // During set(1) first cancels second before its turn, so second hears nothing at all, and
    // later joins too late for the 1. set(2) then reaches first and later.
    published.set(1);
    published.set(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"first 1", "first 2", "later 2"}));
}

}  // namespace
