#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/Concurrency/DetachedTask.h"
#include "Platform/Time/Clock.h"
#include "Sonavex/ASR/Shared/CommitLayerUpdate.h"

namespace sonavex {

// Sits behind a streaming recognizer that keeps revising its latest words, and splits the
// running text into committed text, which never changes again, and ghost text, which a user
// interface may show greyed out. Text is committed up to the last punctuation mark of a partial
// text, at an end of utterance, by hand, or, when enabled, once a partial text without a mark
// has stood for the debounce timeout. Every change is returned as a CommitLayerUpdate and
// handed to the update callback.
//
// Each partial text is taken as everything after the committed text: the layer appends and
// never compares with what it committed, so callers pass the recognizer's text that follows
// the last commit.
//
// An actor: its calls run one at a time and the callback is called from inside them (or from
// the debounce task, on the layer's turn), so it must be safe on any thread. The debounce task
// sleeps on the platform clock outside the actor, holds the layer weakly, and commits only when
// no call came in after the partial text that started it; ending the layer cancels its tasks
// and waits for them to leave.
// Always held through a shared pointer (make()).
class PunctuationCommitLayer : public std::enable_shared_from_this<PunctuationCommitLayer> {
  public:
    using UpdateCallback = std::function<void(const CommitLayerUpdate&)>;

    // `punctuationMarks` are grapheme clusters, such as "." or "?". Throws std::invalid_argument
    // for a timeout that is negative, not finite or too long to sleep (beyond 9,223,372,036 s).
    static std::shared_ptr<PunctuationCommitLayer> make(double debounceTimeout,
                                                        std::set<std::string> punctuationMarks,
                                                        bool commitOnTimeout);
    ~PunctuationCommitLayer();
    PunctuationCommitLayer(const PunctuationCommitLayer&) = delete;
    PunctuationCommitLayer& operator=(const PunctuationCommitLayer&) = delete;

    double debounceTimeout() const { return debounceTimeout_; }
    const std::set<std::string>& punctuationMarks() const { return punctuationMarks_; }
    bool commitOnTimeout() const { return commitOnTimeout_; }
    std::string committedText();
    std::string ghostText();
    platform::time::Clock::TimePoint lastUpdateTime();

    // Commits up to and including the text's last mark, with the whitespace after it (one space
    // when there is none); the rest becomes the ghost text. Without a mark the whole text is the
    // ghost text and the debounce timer starts.
    CommitLayerUpdate processPartialText(std::string_view text);
    // Commits the ghost text, reason endOfUtterance (also when there is none to commit).
    CommitLayerUpdate processEOU();
    // Commits the ghost text, reason manualCommit (also when there is none to commit).
    CommitLayerUpdate manualCommit();
    // Empties both texts and reports an update of empty texts.
    void reset();
    // Replaces the callback.
    void setUpdateCallback(UpdateCallback callback);

  private:
    PunctuationCommitLayer(double debounceTimeout, std::set<std::string> punctuationMarks,
                           bool commitOnTimeout);

    CommitLayerUpdate commitGhostText(const CommitReason& reason);
    // Joins the ghost text to the committed text, with a space between when the committed text
    // ends in something else than whitespace.
    void joinGhostText();
    CommitLayerUpdate update(std::optional<CommitReason> reason) const;
    void report(const CommitLayerUpdate& update) const;
    void invalidateDebounce();
    void startDebounceTimer();
    void startDebounceTask(std::chrono::nanoseconds delay, std::uint64_t generation);
    void commitByTimeout(std::uint64_t generation);

    // Counts the debounce tasks still running, cancelled ones too, so that the layer's end
    // waits for them to leave instead of leaving threads behind that outlive what they use.
    class RunningTimers;

    const std::shared_ptr<RunningTimers> runningTimers_;
    platform::concurrency::ActorExecutor executor_;
    const double debounceTimeout_;
    const std::set<std::string> punctuationMarks_;
    const bool commitOnTimeout_;
    std::string committedText_;
    std::string ghostText_;
    platform::time::Clock::TimePoint lastUpdateTime_;
    std::optional<platform::concurrency::DetachedTask<void>> debounceTask_;
    std::uint64_t debounceGeneration_ = 0;
    UpdateCallback updateCallback_;
};

}  // namespace sonavex
