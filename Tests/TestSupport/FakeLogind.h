#pragma once

#include <memory>
#include <string>
#include <utility>

namespace testsupport {

// A stand-in for logind on a private bus: it owns the name "org.freedesktop.login1", answers
// the manager's session and user look-ups, serves one session whose Active property the test
// sets, and sends the manager's PrepareForSleep when the test says so. It answers calls on a
// thread of its own.
class FakeLogind {
  public:
    static constexpr const char* kSessionID = "c7";
    static constexpr const char* kSessionPath = "/org/freedesktop/login1/session/c7";
    static constexpr const char* kUserPath = "/org/freedesktop/login1/user/_1000";

    // Which look-ups find the session: by the caller's process (GetSessionByPID), by its
    // identifier kSessionID (GetSession), through the user's graphical display (GetUser and
    // the user's Display). The others answer with logind's errors.
    struct Lookups {
        bool byProcess = true;
        bool byIdentifier = true;
        bool byUserDisplay = true;
    };

    FakeLogind(std::string busAddress, Lookups lookups);
    explicit FakeLogind(std::string busAddress) : FakeLogind(std::move(busAddress), Lookups{}) {}
    ~FakeLogind();
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    // Connects, serves the objects and takes the name; false with failure() set when it cannot.
    bool start();
    const std::string& failure() const;

    // Sends PrepareForSleep(sleeping) as logind, and waits until it is on its way.
    void prepareForSleep(bool sleeping);
    // Sends the same signal from another connection, which does not own logind's name, and
    // waits until the bus has routed it.
    void forgePrepareForSleep(bool sleeping);

    enum class Announce {
        // PropertiesChanged carries the new value.
        withValue,
        // PropertiesChanged only names the property as changed.
        invalidatedOnly,
    };
    // Sets the session's Active property and announces the change.
    void setSessionActive(bool active, Announce announce = Announce::withValue);

  private:
    struct Core;
    std::unique_ptr<Core> core_;
};

}  // namespace testsupport
