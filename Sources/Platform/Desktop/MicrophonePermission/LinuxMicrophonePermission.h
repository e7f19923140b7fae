#pragma once

#include "Platform/Desktop/MicrophonePermission/MicrophonePermission.h"

namespace platform::microphonepermission {

// The desktop session has no permission for recording: the sound server lets every program
// of the user's session record. So access is always authorized, and a request is answered
// at once, on the caller's thread, without asking anyone.
class LinuxMicrophonePermission final : public MicrophonePermission {
  public:
    MicrophoneAuthorization authorizationStatus() override;
    void requestAccess(std::function<void(bool granted)> completion) override;
};

}  // namespace platform::microphonepermission
