#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "Platform/Concurrency/Published.h"
#include "Platform/Desktop/MicrophonePermission/MicrophonePermission.h"
#include "TalvoroKit/SpeechModel.h"
#include "TalvoroKit/TranscriberLoadState.h"

namespace talvoro {

// What a dictation is doing, as the status lines and the menu-bar icon tell it.
enum class DictationPhase {
    idle,
    // A capture is under way (armed, recording, hands-free or the tail).
    listening,
    // No capture, at least one dictation still being transcribed or delivered.
    transcribing,
};

// The controller's published state that the main window's pages and the status lines read,
// gathered as one plain value so that the texts are pure functions of it.
struct ControllerStatus {
    DictationPhase phase = DictationPhase::idle;
    platform::microphonepermission::MicrophoneAuthorization micStatus =
        platform::microphonepermission::MicrophoneAuthorization::notDetermined;
    bool accessibilityGranted = false;
    bool hasUsableModel = false;
    kit::TranscriberLoadState modelState = kit::TranscriberLoadState::idle();
    bool tapReady = false;
    std::optional<std::int64_t> lastLatencyMs;

    bool operator==(const ControllerStatus&) const = default;
};

// The dictation controller as the pages see it: its state and the few actions they ask of it.
// The application's controller stands behind it; tests use one that records what was asked.
//
// Every call is made on the main thread.
class PageController {
  public:
    virtual ~PageController() = default;

    // The state as it stands, and its changes: observers hear each new value.
    virtual const platform::concurrency::Published<ControllerStatus>& status() const = 0;

    // Reads the microphone authorization and the Accessibility trust again and publishes
    // whichever changed; the main window asks each time it comes forward.
    virtual void refreshPermissions() = 0;
    // Asks for microphone access, or opens the system's microphone list once the user has
    // decided.
    virtual void requestMicrophone() = 0;
    // Opens the privacy list named by the anchor ("Privacy_Accessibility").
    virtual void openPrivacySettings(std::string_view anchor) = 0;
    // Loads the model, or the settings' model when none is given.
    virtual void loadModel(std::optional<kit::SpeechModel> model) = 0;
    // Puts the text on the clipboard as plain text.
    virtual void copy(std::string_view text) = 0;

    // Whether the system's Accessibility request has been shown in this process.
    virtual bool askedForAccessibility() const = 0;
    virtual void setAskedForAccessibility(bool asked) = 0;
    // Whether the process may watch and drive other applications, asked of the desktop now.
    virtual bool isAccessibilityTrusted() = 0;
    // Shows the desktop's own request for that trust.
    virtual void requestAccessibilityTrust() = 0;
};

}  // namespace talvoro
