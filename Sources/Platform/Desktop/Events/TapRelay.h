#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <set>

#include "Platform/Concurrency/RunLoop.h"
#include "Platform/Desktop/Events/KeyEventSystem.h"

namespace platform::events {

// A tap's side that every backend shares: its callback, run on the tap's run loop; whether it
// is enabled; the keys it may swallow; and its removal. The backend's thread that reads the
// session's events hands each one over with ask() and waits for the verdict.
class TapRelay {
  public:
    TapRelay(concurrency::RunLoop& runLoop, concurrency::RunLoopMode mode,
             KeyEventTapCallback callback);

    // Runs the callback for `event` on the run loop and waits for its verdict: pass once the
    // tap is removed; none when `limit` of real time passes first (the callback then still
    // runs, but its verdict is lost).
    std::optional<TapVerdict> ask(const KeyEvent& event,
                                  std::optional<std::chrono::milliseconds> limit = std::nullopt);
    // Runs the callback for `event` on the run loop without waiting.
    void tell(const KeyEvent& event);

    // No callback starts afterwards; one that is running is waited for, unless this is called
    // on the run loop's thread (from the callback's own thread, where it cannot be running).
    void remove();
    bool isRemoved() const;

    void setEnabled(bool enabled);
    bool isEnabled() const;
    void setSwallowableKeys(std::set<KeyCode> keys);
    std::set<KeyCode> swallowableKeys() const;
    bool isSwallowable(KeyCode key) const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform::events
