#pragma once

#include <functional>
#include <string_view>

namespace platform::microphonepermission {

// Whether the user lets the application record from the microphone.
enum class MicrophoneAuthorization {
    // The user has not been asked yet.
    notDetermined,
    // A policy of the machine forbids it; the user cannot change that.
    restricted,
    // The user refused.
    denied,
    // The user allowed it.
    authorized,
};

std::string_view toString(MicrophoneAuthorization status);

// The system's permission for the application to record audio.
//
// Calls may come from any thread and never throw.
class MicrophonePermission {
  public:
    virtual ~MicrophonePermission() = default;

    // The status now.
    virtual MicrophoneAuthorization authorizationStatus() = 0;

    // Asks for access. While the user has not decided, the system asks them, and `completion`
    // runs once they have answered; once decided, it runs at once with the decision. It is
    // told whether access is granted and may run on any thread, also on the caller's before
    // the request returns, so it must not take a lock the caller holds.
    virtual void requestAccess(std::function<void(bool granted)> completion) = 0;
};

}  // namespace platform::microphonepermission
