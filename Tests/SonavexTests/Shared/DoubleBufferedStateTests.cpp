// The two buffers of a stream's state: a call works on the working buffer and commit() swaps it
// in; what is copied to bring the working buffer level is only what differs, every part after a
// call that never committed, and the committed state never changes under a call.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Sonavex/Shared/DoubleBufferedState.h"

namespace {

// A state of two parts, each a number, that records which parts were copied into it.
struct TwoParts {
    static constexpr std::uint32_t first = 1;
    static constexpr std::uint32_t second = 2;

    int a = 0;
    int b = 0;

    explicit TwoParts(int start) : a(start), b(start) {}
};

using Buffers = sonavex::DoubleBufferedState<TwoParts>;

struct CopyLog {
    std::vector<std::uint32_t> copies;

    void operator()(const TwoParts& from, TwoParts& to, std::uint32_t parts) {
        copies.push_back(parts);
        if ((parts & TwoParts::first) != 0) {
            to.a = from.a;
        }
        if ((parts & TwoParts::second) != 0) {
            to.b = from.b;
        }
    }
};

}  // namespace

TEST(DoubleBufferedStateTest, ACallChangesTheCommittedStateOnlyWhenItCommits) {
    Buffers buffers(7);
    CopyLog log;
    auto& working = buffers.beginCall(log);
    EXPECT_TRUE(log.copies.empty());  // both buffers start level
    working.a = 8;
    EXPECT_EQ(buffers.committed().a, 7);
    buffers.commit(TwoParts::first);
    EXPECT_EQ(buffers.committed().a, 8);
    EXPECT_EQ(buffers.committed().b, 7);

    // A call that commits no change keeps the committed state; so does a commit without a call.
    buffers.beginCall(log);
    buffers.commit(0);
    buffers.commit(TwoParts::first | TwoParts::second);
    EXPECT_EQ(buffers.committed().a, 8);
}

TEST(DoubleBufferedStateTest, OnlyThePartsThatDifferAreCopied) {
    struct Case {
        const char* what;
        std::uint32_t changed;
        bool commits;
        std::vector<std::uint32_t> copiesOfTheNextCall;
    };
    const Case cases[] = {
        {"the first part changed", TwoParts::first, true, {TwoParts::first}},
        {"both parts changed",
         TwoParts::first | TwoParts::second,
         true,
         {TwoParts::first | TwoParts::second}},
        {"nothing changed", 0, true, {}},
        {"the call failed", TwoParts::second, false, {Buffers::everyPart}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Buffers buffers(1);
        CopyLog log;
        auto& working = buffers.beginCall(log);
        if ((c.changed & TwoParts::first) != 0) {
            working.a = 2;
        }
        if ((c.changed & TwoParts::second) != 0) {
            working.b = 2;
        }
        if (c.commits) {
            buffers.commit(c.changed);
        }
        log.copies.clear();
        const auto& next = buffers.beginCall(log);
        EXPECT_EQ(log.copies, c.copiesOfTheNextCall);
        // Level with the committed state, whatever the last call did.
        EXPECT_EQ(next.a, buffers.committed().a);
        EXPECT_EQ(next.b, buffers.committed().b);
        EXPECT_EQ(buffers.committed().a, c.commits && (c.changed & TwoParts::first) ? 2 : 1);
    }
}

TEST(DoubleBufferedStateTest, AReplacedStateIsCopiedWholeIntoTheNextCall) {
    Buffers buffers(1);
    CopyLog log;
    buffers.beginCall(log).a = 5;
    buffers.replace(TwoParts(3));
    EXPECT_EQ(buffers.committed().a, 3);
    // The call begun before the replacement is over: committing it changes nothing.
    buffers.commit(TwoParts::first);
    EXPECT_EQ(buffers.committed().a, 3);
    const auto& next = buffers.beginCall(log);
    EXPECT_EQ(log.copies, std::vector<std::uint32_t>{Buffers::everyPart});
    EXPECT_EQ(next.a, 3);
    EXPECT_EQ(next.b, 3);
}
