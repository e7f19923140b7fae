/*
 * Queues completions while the status is undetermined and releases them once answer() or
 * setStatus() decides it. One mutex guards the status, the queue and the request count.
 * Completions run after it is released, because one that called back into this object would
 * otherwise lock a non-recursive mutex twice.
 */
#include "Platform/Desktop/MicrophonePermission/SimulatedMicrophonePermission.h"

#include <utility>

namespace platform::microphonepermission {

MicrophoneAuthorization SimulatedMicrophonePermission::authorizationStatus() {
    const std::lock_guard lock(mutex_);
    return status_;
}

void SimulatedMicrophonePermission::requestAccess(std::function<void(bool granted)> completion) {
    bool granted = false;
    {
        const std::lock_guard lock(mutex_);
        ++requests_;
        if (status_ == MicrophoneAuthorization::notDetermined) {
            // An empty completion is queued too, so its request still shows the prompt;
            // answerWaiting() skips it.
            waiting_.push_back(std::move(completion));
            return;
        }
        granted = status_ == MicrophoneAuthorization::authorized;
    }
    if (completion) {
        completion(granted);
    }
}

bool SimulatedMicrophonePermission::answer(bool grant) {
    {
        const std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
            return false;
        }
        // Set before the queue is drained, so a completion reading the status finds the decision
        // already made.
        status_ = grant ? MicrophoneAuthorization::authorized : MicrophoneAuthorization::denied;
    }
    answerWaiting(grant);
    return true;
}

void SimulatedMicrophonePermission::setStatus(MicrophoneAuthorization status) {
    {
        const std::lock_guard lock(mutex_);
        status_ = status;
        if (status == MicrophoneAuthorization::notDetermined) {
            return;
        }
    }
    // Both denied and restricted answer the waiting requests with false.
    answerWaiting(status == MicrophoneAuthorization::authorized);
}

void SimulatedMicrophonePermission::answerWaiting(bool granted) {
    std::vector<std::function<void(bool)>> waiting;
    {
        const std::lock_guard lock(mutex_);
        // Emptying the member under the lock hands each completion to one caller, and later
        // requests cannot grow the vector being iterated.
        waiting.swap(waiting_);
    }
    // Outside the lock: a completion may ask again.
    for (auto& completion : waiting) {
        if (completion) {
            completion(granted);
        }
    }
}

bool SimulatedMicrophonePermission::isPromptShowing() const {
    const std::lock_guard lock(mutex_);
    return !waiting_.empty();
}

std::size_t SimulatedMicrophonePermission::requestCount() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace platform::microphonepermission
