/*
 * Answers with a fixed grant, running the completion before the request returns; an empty one is
 * skipped, as calling it would throw.
 */
#include "Platform/Desktop/MicrophonePermission/LinuxMicrophonePermission.h"

namespace platform::microphonepermission {

MicrophoneAuthorization LinuxMicrophonePermission::authorizationStatus() {
    return MicrophoneAuthorization::authorized;
}

void LinuxMicrophonePermission::requestAccess(std::function<void(bool granted)> completion) {
    if (completion) {
        completion(true);
    }
}

}  // namespace platform::microphonepermission
