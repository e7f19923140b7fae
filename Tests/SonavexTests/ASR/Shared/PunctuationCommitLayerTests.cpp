// The punctuation commit layer: commits at the last mark (a grapheme cluster), joins at ends of
// utterance and by hand, and commits by timeout on a clock the test advances.

#include "Sonavex/ASR/Shared/PunctuationCommitLayer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Time/ManualClock.h"

namespace {

using sonavex::CommitLayerUpdate;
using sonavex::CommitReason;
using sonavex::PunctuationCommitLayer;
using namespace std::chrono_literals;

const std::set<std::string> sentenceMarks = {".", "?", "!", "\xE3\x80\x82"};

// The updates handed to a layer's callback, from whichever thread.
class Updates {
  public:
    // The callback keeps a bare pointer to this object, so the object has to outlive every layer
    // that holds the callback.
    PunctuationCommitLayer::UpdateCallback callback() {
        return [this](const CommitLayerUpdate& update) {
            // Timeout commits arrive on the timer's thread while the test thread may be reading.
            std::lock_guard lock(mutex_);
            updates_.push_back(update);
            changed_.notify_all();
        };
    }
    // Waits until `count` updates have come; fails the test after 30 s of real time.
    std::vector<CommitLayerUpdate> waitFor(std::size_t count) {
        // Real time is needed here: the manual clock decides when a timer is due, not when its
        // thread gets to deliver the update. The result is a copy taken under the lock, and it may
        // hold more than `count` updates.
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, 30s, [&] { return updates_.size() >= count; }))
            << "only " << updates_.size() << " updates came";
        return updates_;
    }
    std::vector<CommitLayerUpdate> all() {
        std::lock_guard lock(mutex_);
        return updates_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CommitLayerUpdate> updates_;
};

class PunctuationCommitLayerTest : public ::testing::Test {
  protected:
    // The clock is installed before a test can make a layer, so timestamps and timers follow it
    // from the start. Members are built before this body runs, so the clock already exists.
    PunctuationCommitLayerTest() { platform::time::setCurrentClock(clock); }
    ~PunctuationCommitLayerTest() override { platform::time::setCurrentClock(nullptr); }

    std::shared_ptr<PunctuationCommitLayer> layer(bool commitOnTimeout = true) {
        // The 0.8 s given here is the 800 ms by which the tests advance the clock.
        auto made = PunctuationCommitLayer::make(0.8, sentenceMarks, commitOnTimeout);
        made->setUpdateCallback(updates.callback());
        return made;
    }

    const std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    Updates updates;
};

struct EndOfUtterance {};
struct Manual {};
struct Reset {};
using Step = std::variant<std::string, EndOfUtterance, Manual, Reset>;

// There is no timestamp here because the table test compares that with the clock instead.
struct Expected {
    std::string committed;
    std::string ghost;
    std::string total;
    std::optional<CommitReason> reason;
};

TEST_F(PunctuationCommitLayerTest, PartialTextsCommitUpToTheirLastMark) {
    struct Case {
        std::string name;
        std::vector<Step> steps;
        std::vector<Expected> updates;
    };
    const auto mark = [](const char* text) { return CommitReason::punctuation(text); };
    // A commit takes everything up to the last mark and the whitespace after it, or adds one space
    // if there is none, so "Done.Next" commits "Done. ". The total is plain concatenation, "abc"
    // and "def" giving "abcdef", whereas committing that ghost puts a space between them: "abc
    // def". A full stop followed by a combining accent is a different cluster from ".", so it
    // commits nothing.
    const Case cases[] = {
        {"a sentence and two words",
         {std::string("Hello world. How are")},
         {{"Hello world. ", "How are", "Hello world. How are", mark(".")}}},
        {"a word right after the mark",
         {std::string("Done.Next")},
         {{"Done. ", "Next", "Done. Next", mark(".")}}},
        {"a text that ends in a mark",
         {std::string("All of it!")},
         {{"All of it! ", "", "All of it! ", mark("!")}}},
        {"two marks: the last one counts",
         {std::string("One. Two? three")},
         {{"One. Two? ", "three", "One. Two? three", mark("?")}}},
        {"the whitespace after the mark is the separator",
         {std::string("Hi.\n\n  there")},
         {{"Hi.\n\n  ", "there", "Hi.\n\n  there", mark(".")}}},
        {"a mark of another script",
         {std::string("\xE4\xBD\xA0\xE5\xA5\xBD\xE3\x80\x82\xE4\xB8\x96")},
         {{"\xE4\xBD\xA0\xE5\xA5\xBD\xE3\x80\x82 ", "\xE4\xB8\x96",
           "\xE4\xBD\xA0\xE5\xA5\xBD\xE3\x80\x82 \xE4\xB8\x96", mark("\xE3\x80\x82")}}},
        {"a mark inside a grapheme cluster is no mark",
         {std::string("a.\xCC\x81 b")},
         {{"", "a.\xCC\x81 b", "a.\xCC\x81 b", std::nullopt}}},
        {"an end of utterance joins without a space before the next ghost",
         {std::string("abc"), EndOfUtterance{}, std::string("def"), EndOfUtterance{}},
         {{"", "abc", "abc", std::nullopt},
          {"abc", "", "abc", CommitReason::endOfUtterance()},
          {"abc", "def", "abcdef", std::nullopt},
          {"abc def", "", "abc def", CommitReason::endOfUtterance()}}},
        {"committed text ending in whitespace takes the ghost as it is",
         {std::string("Hi. there"), Manual{}},
         {{"Hi. ", "there", "Hi. there", mark(".")},
          {"Hi. there", "", "Hi. there", CommitReason::manualCommit()}}},
        {"nothing to commit still reports the reason",
         {EndOfUtterance{}, Manual{}},
         {{"", "", "", CommitReason::endOfUtterance()},
          {"", "", "", CommitReason::manualCommit()}}},
        {"a reset empties everything",
         {std::string("One. two"), Reset{}, std::string("")},
         {{"One. ", "two", "One. two", mark(".")},
          {"", "", "", std::nullopt},
          {"", "", "", std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the layer so that it is destroyed after it, since the layer's callback
        // points here.
        Updates seen;
        // Timeout commits are off, so no timer can add an update and the number of updates depends
        // on the steps alone.
        auto subject = PunctuationCommitLayer::make(0.8, sentenceMarks, false);
        subject->setUpdateCallback(seen.callback());
        std::vector<CommitLayerUpdate> returned;
        for (const auto& step : c.steps) {
            if (const auto* text = std::get_if<std::string>(&step)) {
                returned.push_back(subject->processPartialText(*text));
            } else if (std::holds_alternative<EndOfUtterance>(step)) {
                returned.push_back(subject->processEOU());
            } else if (std::holds_alternative<Manual>(step)) {
                returned.push_back(subject->manualCommit());
            } else {
                // A reset returns no update and is seen only through the callback. That is why the
                // returned updates are looked up among the reported ones below instead of being
                // compared one to one.
                subject->reset();
            }
        }
        const auto reported = seen.all();
        // The sizes must match before the loop indexes both lists.
        ASSERT_EQ(reported.size(), c.updates.size());
        for (std::size_t i = 0; i < c.updates.size(); ++i) {
            EXPECT_EQ(reported[i].committedText, c.updates[i].committed) << i;
            EXPECT_EQ(reported[i].ghostText, c.updates[i].ghost) << i;
            EXPECT_EQ(reported[i].totalText, c.updates[i].total) << i;
            EXPECT_EQ(reported[i].lastCommitReason, c.updates[i].reason) << i;
            // The clock is never advanced in this test, so every update carries the same time.
            EXPECT_EQ(reported[i].timestamp, clock->now());
        }
        // What the calls returned is what they reported.
        for (const auto& update : returned) {
            EXPECT_THAT(reported, ::testing::Contains(update));
        }
        EXPECT_EQ(subject->committedText(), c.updates.back().committed);
    }
}

TEST_F(PunctuationCommitLayerTest, AMarkFreePartialIsCommittedAfterTheTimeout) {
    auto subject = layer();
    const auto start = clock->now();
    subject->processPartialText("hello there");
    // The timer has to be asleep before the clock moves. Its deadline counts from the moment its
    // task runs, so advancing earlier would push the deadline to a later time than the one checked
    // next.
    ASSERT_TRUE(clock->waitForSleepers(1));
    EXPECT_EQ(clock->pendingDeadlines().front(), start + 800ms);
    // Lands exactly on the deadline, which is enough to wake the timer.
    clock->advance(800ms);
    // The first update is the partial text itself, the second is the timeout's commit.
    const auto seen = updates.waitFor(2);
    EXPECT_EQ(seen[1].committedText, "hello there");
    EXPECT_EQ(seen[1].ghostText, "");
    EXPECT_EQ(seen[1].totalText, "hello there");
    EXPECT_EQ(seen[1].lastCommitReason, CommitReason::debounceTimeout());
    // The timeout does not count as an update of the text.
    EXPECT_EQ(subject->lastUpdateTime(), start);
}

TEST_F(PunctuationCommitLayerTest, ALaterCallOrTheLayersEndStopsAPendingTimeout) {
    auto subject = layer();
    const auto start = clock->now();
    // A later partial text wins: only its timeout commits. Each step waits for the sleep it
    // started, since a timer sleeps from when its task runs.
    subject->processPartialText("one");
    ASSERT_TRUE(clock->waitForSleeperUntil(start + 800ms));
    clock->advance(500ms);
    subject->processPartialText("one two");
    ASSERT_TRUE(clock->waitForSleeperUntil(start + 1300ms));
    // This takes the clock to 900 ms, past the 800 ms deadline of "one", which must commit
    // nothing. The next step reaches 1300 ms, the deadline of "one two".
    clock->advance(400ms);
    clock->advance(400ms);
    auto seen = updates.waitFor(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].lastCommitReason, CommitReason::debounceTimeout());
    EXPECT_EQ(seen[2].committedText, "one two");

    // A partial text ending in a mark starts no timer; a reset stops one.
    subject->processPartialText("Three.");
    // The clock stands at 1300 ms, so this timer is due at 2100 ms. The reset comes at the same
    // time, and "five", given at 1400 ms, is due at 2200 ms. The last advance passes both
    // deadlines, and only the second may commit.
    subject->processPartialText("four");
    ASSERT_TRUE(clock->waitForSleeperUntil(start + 2100ms));
    subject->reset();
    clock->advance(100ms);
    subject->processPartialText("five");
    ASSERT_TRUE(clock->waitForSleeperUntil(start + 2200ms));
    clock->advance(800ms);
    // Eight updates in all: "one", "one two" and its timeout, then "Three.", "four", the reset,
    // "five" and its timeout.
    seen = updates.waitFor(8);

    std::vector<std::string> committed;
    for (const auto& update : seen) {
        // Filtering by reason leaves out the commit that the mark in "Three." caused.
        if (update.lastCommitReason == CommitReason::debounceTimeout()) {
            committed.push_back(update.committedText);
        }
    }
    EXPECT_THAT(committed, ::testing::ElementsAre("one two", "five"));
    // Counted again at the end so that a surplus update from a stopped timer would show.
    EXPECT_EQ(updates.all().size(), 8u);
}

TEST_F(PunctuationCommitLayerTest, ALayerThatEndsTakesItsTimerWithIt) {
    {
        // The test holds the only lasting reference, so the layer is destroyed at the closing
        // brace while its timer is still asleep.
        auto gone = layer();
        gone->processPartialText("never");
        ASSERT_TRUE(clock->waitForSleepers(1));
    }
    // The layer's end waited for its timer's task to leave: no thread outlives the layer.
    EXPECT_EQ(clock->pendingSleeperCount(), 0u);
    // Its timer's task was cancelled, and holds the layer only weakly: the deadline passes
    // unnoticed.
    clock->advance(800ms);
    // The one update is the partial text; a commit by the timer would have made it two.
    EXPECT_EQ(updates.all().size(), 1u);
}

TEST_F(PunctuationCommitLayerTest, TimeoutsThatCannotBeSleptAreRefused) {
    // A timeout must be finite, not negative and short enough to count: a signed 64-bit number of
    // nanoseconds ends near 9.22e9 s, so 1e10 is too long while the 9e9 accepted below fits. The
    // refusal comes from make, before there is any layer or timer.
    for (const double timeout :
         {-0.1, std::nan(""), std::numeric_limits<double>::infinity(), 1e10}) {
        EXPECT_THROW(PunctuationCommitLayer::make(timeout, sentenceMarks, true),
                     std::invalid_argument)
            << timeout;
    }
    // Zero is a valid timeout, and so is an empty set of marks in the next line.
    EXPECT_NO_THROW(PunctuationCommitLayer::make(0, sentenceMarks, true));
    EXPECT_NO_THROW(PunctuationCommitLayer::make(9e9, {}, false));
}

}  // namespace
