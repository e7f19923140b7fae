#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/Accessibility/Accessibility.h"
#include "Platform/Desktop/AudioCapture/AudioCaptureSystem.h"
#include "Platform/Desktop/Events/KeyEventSystem.h"
#include "Platform/Desktop/LanguageRecognition/LanguageRecognizer.h"
#include "Platform/Desktop/LoginItems/LoginItemService.h"
#include "Platform/Desktop/MicrophonePermission/MicrophonePermission.h"
#include "Platform/Desktop/Pasteboard/Pasteboard.h"
#include "Platform/Desktop/Sounds/SoundPlayer.h"
#include "Platform/Desktop/SpellChecking/SpellChecker.h"
#include "Platform/Desktop/Workspace/AddressOpener.h"
#include "Platform/Desktop/Workspace/FileOpener.h"
#include "Platform/Desktop/Workspace/WindowFocus.h"
#include "Platform/Desktop/Workspace/Workspace.h"
#include "Platform/Desktop/Workspace/WorkspaceNotices.h"
#include "Platform/Time/Clock.h"
#include "Talvoro/AppModel.h"
#include "Talvoro/HUDDisplay.h"

namespace talvoro::app {

// The Linux desktop the application works in, every service its real backend: X11 keys, the
// X11 clipboard and primary selection through Qt, AT-SPI accessibility, the X11 workspace and
// keyboard focus, the session's notices on D-Bus, GIO's opener of addresses and files,
// PulseAudio for the microphone and the cues, Hunspell's English dictionary, the dictation
// languages' recognizer and the status panel's Qt window.
//
// Made on Qt's thread after the QApplication, and kept until the controller made over it is
// gone.
class LinuxDesktop {
  public:
    // Makes every service; the answer is the reason in words for the user when one that the
    // application cannot do without is missing (the clipboard, the language data). Without
    // `offerLoginItem` (no config folder, see placeFoldersWithoutHome) the login item is left
    // off, and the log says why.
    static std::variant<std::unique_ptr<LinuxDesktop>, std::string> open(
        std::shared_ptr<platform::concurrency::MainQueue> mainQueue, bool offerLoginItem);
    ~LinuxDesktop();
    LinuxDesktop(const LinuxDesktop&) = delete;
    LinuxDesktop& operator=(const LinuxDesktop&) = delete;

    // The controller's view of it.
    AppModel::Desktop desktop();

    platform::accessibility::Accessibility& accessibility() { return *accessibility_; }
    platform::workspace::AddressOpener& addresses() { return *addresses_; }
    platform::workspace::FileOpener& files() { return *files_; }
    platform::loginitems::LoginItemService& loginItems() { return *loginItems_; }

  private:
    LinuxDesktop() = default;

    std::shared_ptr<platform::concurrency::MainQueue> mainQueue_;
    std::shared_ptr<platform::time::Clock> clock_;
    std::shared_ptr<platform::audiocapture::AudioCaptureSystem> audioCapture_;
    std::unique_ptr<platform::events::KeyEventSystem> keys_;
    std::unique_ptr<platform::pasteboard::Pasteboard> pasteboard_;
    std::unique_ptr<platform::pasteboard::Pasteboard> selection_;
    std::unique_ptr<platform::accessibility::Accessibility> accessibility_;
    std::unique_ptr<platform::workspace::Workspace> workspace_;
    std::unique_ptr<platform::workspace::WindowFocus> windowFocus_;
    std::unique_ptr<platform::workspace::WorkspaceNotices> workspaceNotices_;
    std::unique_ptr<platform::workspace::AddressOpener> addresses_;
    std::unique_ptr<platform::workspace::FileOpener> files_;
    std::unique_ptr<platform::microphonepermission::MicrophonePermission> microphone_;
    std::unique_ptr<HUDDisplay> display_;
    std::unique_ptr<platform::sounds::SoundPlayer> soundPlayer_;
    std::shared_ptr<const platform::spelling::SpellChecker> spellChecker_;
    std::shared_ptr<const platform::language::LanguageRecognizer> languageRecognizer_;
    std::unique_ptr<platform::loginitems::LoginItemService> loginItems_;
};

}  // namespace talvoro::app
