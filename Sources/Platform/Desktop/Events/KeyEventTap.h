#pragma once

#include <set>

#include "Platform/Desktop/Events/KeyEvent.h"

namespace platform::events {

// An installed tap on the session's key event stream (see KeyEventSystem::createTap).
// Destroying it removes the tap: once the destructor has returned, its callback never starts
// again and the events it would have seen pass. Its calls may come from any thread.
class KeyEventTap {
  public:
    virtual ~KeyEventTap() = default;

    // A disabled tap sees nothing and every event passes it. A tap starts enabled; the session
    // may disable it (the callback then hears tapDisabledByTimeout or tapDisabledByUserInput)
    // and only this call enables it again.
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;

    // The keys whose events the callback may swallow. A session that cannot drop events one
    // by one (Linux, where swallowing is a grab of the key set up before it is pressed) holds
    // these keys for the tap ahead of time, and keys typed while one of them is held come to
    // the tap alone until it lets them pass. A swallow verdict for an event of any other key
    // is not honoured: the event passes. What counts is the set when the event came, so a
    // change made by the callback applies from the next event on. Starts empty; call again
    // whenever the set changes.
    virtual void setSwallowableKeys(std::set<KeyCode> keys) = 0;
};

}  // namespace platform::events
