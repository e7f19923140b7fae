#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "Platform/Desktop/MicrophonePermission/MicrophonePermission.h"

namespace platform::microphonepermission {

// The permission as a system that asks the user behaves, for tests. A request while the user
// has not decided shows the prompt and waits until the test answers it as the user; requests
// made meanwhile wait for the same answer. Once decided, a request is answered at once with
// the decision, and only a change in the settings (setStatus) changes it.
class SimulatedMicrophonePermission final : public MicrophonePermission {
  public:
    explicit SimulatedMicrophonePermission(
        MicrophoneAuthorization initial = MicrophoneAuthorization::notDetermined)
        : status_(initial) {}

    MicrophoneAuthorization authorizationStatus() override;
    void requestAccess(std::function<void(bool granted)> completion) override;

    // The user answers the prompt: the status becomes authorized or denied, and every waiting
    // request's completion runs on the calling thread with the answer. False, changing
    // nothing, when no prompt is showing.
    bool answer(bool grant);
    // The user changes the permission in the system's settings. Waiting requests keep waiting
    // while it stays undetermined; otherwise they are answered with the new status.
    void setStatus(MicrophoneAuthorization status);

    bool isPromptShowing() const;
    // How many requests were made.
    std::size_t requestCount() const;

  private:
    void answerWaiting(bool granted);

    mutable std::mutex mutex_;
    MicrophoneAuthorization status_;
    std::vector<std::function<void(bool)>> waiting_;
    std::size_t requests_ = 0;
};

}  // namespace platform::microphonepermission
