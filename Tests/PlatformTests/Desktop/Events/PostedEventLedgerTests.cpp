/*
 * Tests the ledger that tells key events posted by this program from those of others. A note
 * records a key and direction, and a matching claim uses it up. Time comes from a manual clock, so
 * expiry is exact.
 */
#include "Platform/Desktop/Events/PostedEventLedger.h"

#include <gtest/gtest.h>

#include <memory>

#include "Platform/Time/ManualClock.h"

using namespace std::chrono_literals;
using platform::events::PostedEventLedger;
using platform::time::ManualClock;

namespace {

constexpr std::uint32_t kV = 55;
constexpr std::uint32_t kMenu = 135;

}  // namespace

TEST(PostedEventLedgerTest, OnlyANotedKeyAndDirectionIsOursAndEachNoteIsClaimedOnce) {
    const auto clock = std::make_shared<ManualClock>();
    PostedEventLedger ledger(clock);
    ledger.note(kV, true);
    ledger.note(kV, false);

    EXPECT_FALSE(ledger.claim(kMenu, true)) << "another key";
    EXPECT_TRUE(ledger.claim(kV, true));
    EXPECT_FALSE(ledger.claim(kV, true)) << "the press was used up: another tool's";
    EXPECT_TRUE(ledger.claim(kV, false));
    EXPECT_FALSE(ledger.claim(kV, false)) << "the release was used up too";
    EXPECT_EQ(ledger.pendingCount(), 0U);
}

TEST(PostedEventLedgerTest, AStaleNoteClaimsNothingAfterItsLifetime) {
    const auto clock = std::make_shared<ManualClock>();
    // The release is noted at 0 s and the press at 2 s. At 2.001 s the release is past its 2 s
    // lifetime, so its claim fails. Nothing stays pending: the press was claimed and the stale
    // note dropped.
    PostedEventLedger ledger(clock, 2s);
    ledger.note(kV, false);  // a release the server dropped: the key was already up
    clock->advance(2s);
    ledger.note(kV, true);
    EXPECT_TRUE(ledger.claim(kV, true));
    clock->advance(1ms);
    EXPECT_FALSE(ledger.claim(kV, false)) << "the stale release must not claim a later event";
    EXPECT_EQ(ledger.pendingCount(), 0U);
}
