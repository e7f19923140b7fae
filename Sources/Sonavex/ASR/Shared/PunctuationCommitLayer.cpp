/*
 * Splits a recognizer's running text into committed and ghost text, with a timer that can commit
 * the ghost text when no further call arrives. Public calls run on the executor, which guards the
 * texts, the callback and the debounce state; the private helpers expect to be called on that
 * turn. Each call that changes the texts first invalidates the pending timer, then edits them,
 * builds an update and reports it. The timer task sleeps outside the executor and returns to it to
 * commit, where a generation number tells whether it is still current.
 */
#include "Sonavex/ASR/Shared/PunctuationCommitLayer.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Platform/Time/ElapsedTime.h"

namespace sonavex {

namespace {

using platform::time::now;

using Clock = platform::time::Clock;

// The longest timeout a sleep of whole nanoseconds can hold.
constexpr double longestTimeoutSeconds =
    static_cast<double>(std::numeric_limits<Clock::Duration::rep>::max() / 1'000'000'000);

// The upper bound keeps the later conversion to nanoseconds within the clock's integer type;
// isfinite also turns away NaN, which would slip through both comparisons.
double checkedTimeout(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds > longestTimeoutSeconds) {
        throw std::invalid_argument(
            "PunctuationCommitLayer: debounceTimeout must be a number of seconds from 0 to " +
            std::to_string(static_cast<std::int64_t>(longestTimeoutSeconds)) + ", not " +
            std::to_string(seconds));
    }
    return seconds;
}

// The first scalar decides for the whole cluster, so a CR LF pair, which is one cluster, is judged
// by its CR.
bool isWhitespace(const std::string& grapheme) {
    const std::u32string scalars = platform::text::unicodeScalars(grapheme);
    return !scalars.empty() && platform::text::isWhiteSpace(scalars.front());
}

// Set on a debounce task's own thread: a layer whose last owner is its own timer task ends
// there, and must not wait for itself.
thread_local bool onDebounceThread = false;

}  // namespace

// Held by shared pointer from the layer and from each task, so a task can still call leave() after
// it has destroyed the layer itself.
class PunctuationCommitLayer::RunningTimers {
  public:
    void enter() {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    void leave() {
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        changed_.notify_all();
    }
    void waitUntilNoneRun() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return running_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int running_ = 0;
};

std::shared_ptr<PunctuationCommitLayer> PunctuationCommitLayer::make(
    double debounceTimeout, std::set<std::string> punctuationMarks, bool commitOnTimeout) {
    return std::shared_ptr<PunctuationCommitLayer>(new PunctuationCommitLayer(
        checkedTimeout(debounceTimeout), std::move(punctuationMarks), commitOnTimeout));
}

PunctuationCommitLayer::PunctuationCommitLayer(double debounceTimeout,
                                               std::set<std::string> punctuationMarks,
                                               bool commitOnTimeout)
    : runningTimers_(std::make_shared<RunningTimers>()),
      debounceTimeout_(debounceTimeout),
      punctuationMarks_(std::move(punctuationMarks)),
      commitOnTimeout_(commitOnTimeout),
      lastUpdateTime_(now()) {}

PunctuationCommitLayer::~PunctuationCommitLayer() {
    // No executor turn is needed here: the last owner is gone, and the tasks hold only weak
    // pointers that no longer lock.
    if (debounceTask_) {
        debounceTask_->cancel();
    }
    // Earlier tasks were cancelled when they were invalidated; each wakes and leaves at once.
    if (!onDebounceThread) {
        // On a debounce thread this wait would never end, because that task is still counted until
        // its own leave() runs, after this destructor.
        runningTimers_->waitUntilNoneRun();
    }
}

std::string PunctuationCommitLayer::committedText() {
    return executor_.isolated([&] { return committedText_; });
}

std::string PunctuationCommitLayer::ghostText() {
    return executor_.isolated([&] { return ghostText_; });
}

Clock::TimePoint PunctuationCommitLayer::lastUpdateTime() {
    return executor_.isolated([&] { return lastUpdateTime_; });
}

void PunctuationCommitLayer::setUpdateCallback(UpdateCallback callback) {
    executor_.isolated([&] { updateCallback_ = std::move(callback); });
}

CommitLayerUpdate PunctuationCommitLayer::processPartialText(std::string_view text) {
    return executor_.isolated([&] {
        // Comes before the texts change, so a timer started for an earlier partial text cannot
        // commit the new one.
        invalidateDebounce();
        lastUpdateTime_ = now();
        const std::vector<std::string> characters = platform::text::graphemeClusters(text);
        // The size stands for "no mark found"; the backward scan stops at the last mark, so
        // earlier marks are committed along with it.
        std::size_t mark = characters.size();
        for (std::size_t index = characters.size(); index > 0; --index) {
            if (punctuationMarks_.contains(characters[index - 1])) {
                mark = index - 1;
                break;
            }
        }
        if (mark == characters.size()) {
            ghostText_ = std::string(text);
            // Started for an empty text too, and when commitOnTimeout_ is false; the task itself
            // then finds nothing to do.
            startDebounceTimer();
            const auto result = update(std::nullopt);
            report(result);
            return result;
        }
        std::string head;
        for (std::size_t index = 0; index <= mark; ++index) {
            head += characters[index];
        }
        std::string separator;
        std::size_t rest = mark + 1;
        while (rest < characters.size() && isWhitespace(characters[rest])) {
            separator += characters[rest++];
        }
        std::string ghost;
        for (; rest < characters.size(); ++rest) {
            ghost += characters[rest];
        }
        // The whitespace moves to the committed side, so the ghost text starts at a word: with "."
        // as a mark, "Hi. How are" commits "Hi. " and leaves "How are", while "Hi." alone commits
        // "Hi. " and leaves nothing.
        committedText_ += head + (separator.empty() ? " " : separator);
        ghostText_ = std::move(ghost);
        const auto result = update(CommitReason::punctuation(characters[mark]));
        report(result);
        return result;
    });
}

CommitLayerUpdate PunctuationCommitLayer::processEOU() {
    return executor_.isolated([&] { return commitGhostText(CommitReason::endOfUtterance()); });
}

CommitLayerUpdate PunctuationCommitLayer::manualCommit() {
    return executor_.isolated([&] { return commitGhostText(CommitReason::manualCommit()); });
}

void PunctuationCommitLayer::reset() {
    executor_.isolated([&] {
        invalidateDebounce();
        committedText_.clear();
        ghostText_.clear();
        lastUpdateTime_ = now();
        report(update(std::nullopt));
    });
}

// With no ghost text the committed text stays as it is, but the update still carries the reason
// and is reported.
CommitLayerUpdate PunctuationCommitLayer::commitGhostText(const CommitReason& reason) {
    invalidateDebounce();
    lastUpdateTime_ = now();
    if (!ghostText_.empty()) {
        joinGhostText();
    }
    const auto result = update(reason);
    report(result);
    return result;
}

// Callers make sure there is ghost text; otherwise a lone space could be appended. "Hi" and
// "there" become "Hi there", while "Hi. " gets no second space.
void PunctuationCommitLayer::joinGhostText() {
    if (!committedText_.empty()) {
        const auto characters = platform::text::graphemeClusters(committedText_);
        if (!isWhitespace(characters.back())) {
            committedText_ += ' ';
        }
    }
    committedText_ += ghostText_;
    ghostText_.clear();
}

CommitLayerUpdate PunctuationCommitLayer::update(std::optional<CommitReason> reason) const {
    std::string total = committedText_.empty() ? ghostText_
                        : ghostText_.empty()   ? committedText_
                                               : committedText_ + ghostText_;
    return {.committedText = committedText_,
            .ghostText = ghostText_,
            .totalText = std::move(total),
            .lastCommitReason = std::move(reason),
            .timestamp = now()};
}

void PunctuationCommitLayer::report(const CommitLayerUpdate& update) const {
    if (updateCallback_) {
        updateCallback_(update);
    }
}

// --- The debounce timer ---

void PunctuationCommitLayer::invalidateDebounce() {
    if (debounceTask_) {
        // Cancelling only asks the task to stop. One that is already past its checks may be
        // waiting for the executor, and the new generation below makes it give up there.
        debounceTask_->cancel();
        debounceTask_.reset();
    }
    ++debounceGeneration_;
}

void PunctuationCommitLayer::startDebounceTimer() {
    invalidateDebounce();
    // Read after the invalidation has raised it, so this timer matches until the next
    // invalidation.
    const std::uint64_t generation = debounceGeneration_;
    const auto delay = std::chrono::nanoseconds(
        static_cast<Clock::Duration::rep>(debounceTimeout_ * 1'000'000'000.0));
    // Counted before the task starts, since a short delay could let the task leave before it was
    // ever entered.
    runningTimers_->enter();
    try {
        startDebounceTask(delay, generation);
    } catch (...) {
        // No thread started: nothing will leave for it.
        runningTimers_->leave();
        throw;
    }
}

void PunctuationCommitLayer::startDebounceTask(std::chrono::nanoseconds delay,
                                               std::uint64_t generation) {
    // The weak pointer keeps a sleeping task from holding the layer alive; the counter is captured
    // strongly because the task needs it to the very end.
    debounceTask_ = platform::concurrency::startDetached(
        [layer = weak_from_this(), timers = runningTimers_, delay, generation] {
            onDebounceThread = true;
            // Leaves on each way out, early returns included. Declared before the strong pointer,
            // it is destroyed after it, so the count drops only once the task has let go of the
            // layer.
            struct Leave {
                RunningTimers& timers;
                ~Leave() { timers.leave(); }
            } leave{*timers};
            try {
                platform::time::currentClock()->sleep(delay);
            } catch (const platform::concurrency::CancellationError&) {
                return;
            }
            // A cancellation can arrive just after the sleep has ended, when it no longer throws.
            if (platform::concurrency::isCurrentTaskCancelled()) {
                return;
            }
            // From here the task may become the last owner, in which case the layer's destructor
            // runs on this thread.
            const auto strong = layer.lock();
            if (!strong || !strong->commitOnTimeout_) {
                return;
            }
            strong->commitByTimeout(generation);
        });
}

void PunctuationCommitLayer::commitByTimeout(std::uint64_t generation) {
    executor_.isolated([&] {
        // A different generation means another call came in after this timer started. The text can
        // be empty because an empty partial text starts a timer as well.
        if (debounceGeneration_ != generation || ghostText_.empty()) {
            return;
        }
        joinGhostText();
        // lastUpdateTime_ is left alone, so it still tells when the last call came in, while the
        // update carries the time of this commit.
        report(update(CommitReason::debounceTimeout()));
    });
}

}  // namespace sonavex
