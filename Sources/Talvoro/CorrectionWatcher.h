#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/RunLoop.h"
#include "Platform/Desktop/Accessibility/Accessibility.h"
#include "Platform/Desktop/Workspace/Workspace.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/Clock.h"
#include "Talvoro/CorrectionStretch.h"

namespace talvoro {

// Follows the text field that received a dictation, for up to 60 s, to learn from what the
// user corrects. It finds the pasted text in the field, remembers up to 24 units of text on
// either side, and re-reads the field whenever it changes, cutting out the stretch between
// the two: the user's version of the dictation. When the watch ends (5 s without change, the
// next dictation, focus leaving the field, the field going away, the time limit...) and the
// stretch differs from what was pasted, one edit is reported on the main queue.
//
// Every accessibility call, observer callback and timer runs on one thread of the watcher's
// own with a run loop (on the clock given at creation); the main thread only hands work to it
// and receives the result.
class CorrectionWatcher {
  public:
    // A correction of pasted text.
    struct Edit {
        std::string original;                 // the pasted text, normalized
        std::string edited;                   // the corrected stretch
        std::string rawText;                  // the recognizer's raw text of the dictation
        std::string source;                   // the history entry's identifier
        std::optional<std::string> bundleID;  // the target application's identifier
        bool manual = false;                  // false for edits observed here

        friend bool operator==(const Edit&, const Edit&) = default;
    };

    static constexpr std::chrono::milliseconds kMessagingTimeout{250};
    static constexpr std::size_t kMaximumPastedCharacters = 2000;
    static constexpr std::int64_t kMaximumFieldUnits = 20000;

    // The roles that count as text fields.
    static const std::set<std::string, std::less<>>& textRoles();
    // The applications never watched (terminals, editors with their own undo of pastes,
    // password managers, this application), by identifier: their bundle identifiers and the
    // window classes of the same applications on Linux. The controller checks it before start.
    static const std::set<std::string, std::less<>>& skippedBundles();

    CorrectionWatcher(
        platform::accessibility::Accessibility& accessibility,
        platform::workspace::Workspace& workspace, platform::concurrency::MainQueue& mainQueue,
        std::shared_ptr<platform::time::Clock> clock = platform::time::currentClock());
    // Ends a watch in progress without reporting it, and stops the thread.
    ~CorrectionWatcher();
    CorrectionWatcher(const CorrectionWatcher&) = delete;
    CorrectionWatcher& operator=(const CorrectionWatcher&) = delete;

    // Called on the main queue, with one edit per watch at most. Set before the first start.
    std::function<void(const Edit&)> onEdited;

    // Ends the watch in progress ("next paste") and starts following the pasted text in the
    // focused field of the application `pid`. Returns at once.
    void start(std::string_view pasted, std::string rawText, std::string source, std::int32_t pid,
               std::optional<std::string> bundleID);
    // Ends the watch in progress ("next dictation"); nothing before the first start.
    void finishNow();

    // For tests: waits until the watcher's thread has nothing to do at the clock's current
    // time; true at once before the first start.
    bool drain();

  private:
    struct Session;
    using Element = platform::accessibility::Element;
    using TimePoint = platform::time::Clock::TimePoint;

    void ensureThread();
    TimePoint now() const;
    platform::concurrency::RunLoopTimer* schedule(
        Session& session, std::chrono::nanoseconds after,
        std::optional<std::chrono::nanoseconds> repeating,
        std::function<void(platform::concurrency::RunLoopTimer&)> handler);
    std::shared_ptr<Session> current(const std::weak_ptr<Session>& session) const;

    void begin(std::string_view pasted, std::string rawText, std::string source, std::int32_t pid,
               std::optional<std::string> bundleID);
    Element withTimeout(Element element);
    std::optional<Element> focusedTextElement(std::int32_t pid);
    std::optional<std::u16string> value(const Element& element);
    bool locate(Session& session);
    // Answers whether the value-changed registration took.
    bool observe(Session& session, const Element& element);
    void stopObserving(Session& session);
    void handle(const Element& element, std::string_view notification);
    bool stillFocused(Session& session);
    void read(Session& session);
    void update(Session& session, std::u16string stretch);
    void finish(const char* reason, bool finalRead);

    platform::accessibility::Accessibility& accessibility_;
    platform::workspace::Workspace& workspace_;
    platform::concurrency::MainQueue& mainQueue_;
    const std::shared_ptr<platform::time::Clock> clock_;
    platform::log::Logger log_{"com.ostrelbimna.talvoro", "learn"};
    // Tells the main queue's deliveries whether the watcher still exists.
    const std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);
    // Signalled once by the thread when it runs.
    std::binary_semaphore started_{0};
    // Touched only on the watcher's thread.
    std::shared_ptr<Session> session_;
    // Last, so that the thread ends before what its work touches.
    std::unique_ptr<platform::concurrency::RunLoop> thread_;
};

}  // namespace talvoro
