#pragma once

#include <memory>
#include <string>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/Accessibility/Accessibility.h"
#include "Platform/Desktop/AudioCapture/AudioCaptureSystem.h"
#include "Platform/Desktop/Events/KeyEventSystem.h"
#include "Platform/Desktop/LanguageRecognition/LanguageRecognizer.h"
#include "Platform/Desktop/MicrophonePermission/MicrophonePermission.h"
#include "Platform/Desktop/Pasteboard/Pasteboard.h"
#include "Platform/Desktop/Sounds/SoundPlayer.h"
#include "Platform/Desktop/SpellChecking/SpellChecker.h"
#include "Platform/Desktop/Workspace/AddressOpener.h"
#include "Platform/Desktop/Workspace/WindowFocus.h"
#include "Platform/Desktop/Workspace/Workspace.h"
#include "Platform/Desktop/Workspace/WorkspaceNotices.h"
#include "Platform/Time/Clock.h"
#include "Talvoro/HUDDisplay.h"
#include "TalvoroKit/TranscriberEngine.h"

namespace talvoro {

// The desktop the dictation controller and its parts work in: the Linux backends in the
// application, simulated ones in tests. The referenced services outlive the controller.
struct DictationDesktop {
    std::shared_ptr<platform::concurrency::MainQueue> mainQueue;
    std::shared_ptr<platform::time::Clock> clock = platform::time::currentClock();
    std::shared_ptr<platform::audiocapture::AudioCaptureSystem> audioCapture;
    platform::events::KeyEventSystem& keys;
    platform::pasteboard::Pasteboard& pasteboard;
    // The primary selection, which some terminals paste; none where the session has none.
    platform::pasteboard::Pasteboard* selection = nullptr;
    platform::accessibility::Accessibility& accessibility;
    platform::workspace::Workspace& workspace;
    // Which window holds the keyboard; the menu's pastes hand it back from our own windows.
    platform::workspace::WindowFocus& windowFocus;
    platform::workspace::WorkspaceNotices& workspaceNotices;
    platform::workspace::AddressOpener& addresses;
    platform::microphonepermission::MicrophonePermission& microphone;
    // Makes the status panel's window and tells where the pointer and the screens are.
    HUDDisplay& display;
    platform::sounds::SoundPlayer& soundPlayer;
    // Backs the known-word predicate; without one every word counts as known.
    std::shared_ptr<const platform::spelling::SpellChecker> spellChecker;
    // Tells post-processing whether a part looks English.
    std::shared_ptr<const platform::language::LanguageRecognizer> languageRecognizer;
    // The engine the transcriber drives; none is the speech engine itself.
    std::shared_ptr<kit::TranscriberEngine> transcriberEngine;
    // Whether the session shows the application's tray icon with its menu. Without one the
    // menu's commands are in the main window, and notices send the user there.
    bool hasTray = true;

    // Where the menu's commands are, as notices name it.
    std::string menuPlace() const { return hasTray ? "the menu" : "the Talvoro window"; }
};

}  // namespace talvoro
