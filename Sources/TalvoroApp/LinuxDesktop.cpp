/*
 * Creates the services the application works with and hands them to the controller as one view.
 * open fills a LinuxDesktop step by step and answers with it, or with a message for the user when
 * the clipboard, the language data or the X server cannot be had; the partly filled object is then
 * destroyed on return. A missing primary selection, dictionary or login item does not stop it.
 * desktop() lends out services that this object owns, so it has to outlive whatever uses them.
 */
#include "TalvoroApp/LinuxDesktop.h"

#include <exception>
#include <utility>

#include "Platform/Desktop/AudioCapture/PulseAudioCaptureSystem.h"
#include "Platform/Desktop/Events/X11KeyEventSystem.h"
#include "Platform/Desktop/LoginItems/AutostartLoginItemService.h"
#include "Platform/Desktop/MicrophonePermission/LinuxMicrophonePermission.h"
#include "Platform/Desktop/Pasteboard/ClipboardPasteboard.h"
#include "Platform/Desktop/Sounds/PulseAudioSoundPlayer.h"
#include "Platform/Desktop/Workspace/DBusWorkspaceNotices.h"
#include "Platform/Desktop/Workspace/GioAddressOpener.h"
#include "Platform/Desktop/Workspace/GioFileOpener.h"
#include "Platform/Desktop/Workspace/X11WindowFocus.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/Environment.h"
#include "Talvoro/AppIdentity.h"
#include "TalvoroApp/LoginItemProgram.h"
#include "TalvoroApp/NoLoginItem.h"
#include "TalvoroApp/QtHUDDisplay.h"
#include "TalvoroApp/SessionAccessibility.h"
#include "TalvoroApp/TrayIcon.h"
#include "TalvoroKit/DictationLanguageRecognizer.h"

namespace talvoro::app {

namespace {

// Made on first use and kept for the rest of the process, so that the calls share one logger.
const platform::log::Logger& desktopLog() {
    static const platform::log::Logger log{std::string(AppIdentity::kIdentifier), "app"};
    return log;
}

}  // namespace

std::variant<std::unique_ptr<LinuxDesktop>, std::string> LinuxDesktop::open(
    std::shared_ptr<platform::concurrency::MainQueue> mainQueue, bool offerLoginItem) {
    // The constructor is private, which std::make_unique cannot call, hence the plain new inside
    // the unique_ptr.
    std::unique_ptr<LinuxDesktop> desktop(new LinuxDesktop());
    desktop->mainQueue_ = std::move(mainQueue);
    // The key events, the accessibility service and the status panel are given this one clock, so
    // the times they work with can be compared.
    desktop->clock_ = platform::time::currentClock();

    desktop->pasteboard_ = platform::pasteboard::ClipboardPasteboard::open();
    if (!desktop->pasteboard_) {
        return std::string(
            "Talvoro cannot reach the X11 clipboard of this session, which it pastes through.\n");
    }
    // Not checked as the clipboard above is: when it is null, desktop() passes a null pointer on,
    // and the application works without the primary selection.
    desktop->selection_ = platform::pasteboard::ClipboardPasteboard::open(
        platform::pasteboard::ClipboardPasteboard::Selection::primary);
    // An exception here ends the opening with a message, unlike the one from the spell checker
    // below, which is only logged and leaves spellChecker_ null.
    try {
        desktop->languageRecognizer_ = kit::makeDictationLanguageRecognizer();
    } catch (const std::exception& error) {
        return std::string("Talvoro cannot load its language data (") + error.what() +
               "). Run scripts/setup.sh to install it.\n";
    }
    try {
        desktop->spellChecker_ = std::make_shared<const platform::spelling::SpellChecker>();
    } catch (const std::exception& error) {
        // Without a dictionary every word counts as known: the text is kept as heard.
        desktopLog().log(
            platform::log::LogType::error,
            std::string("No English dictionary, words are not checked: ") + error.what());
    }

    // An unset DISPLAY is treated as an empty one, and the message below then shows nothing after
    // "DISPLAY=".
    const std::string display = platform::system::environmentValue("DISPLAY").value_or("");
    desktop->keys_ =
        std::make_unique<platform::events::X11KeyEventSystem>(display, desktop->clock_);
    desktop->accessibility_ = makeSessionAccessibility(display, desktop->clock_);
    desktop->workspace_ = makeSessionWorkspace(display);
    desktop->windowFocus_ = platform::workspace::X11WindowFocus::open(display);
    // Both are tried before either is tested, and one message serves for both, since each needs
    // the same X server.
    if (!desktop->workspace_ || !desktop->windowFocus_) {
        return std::string("Talvoro cannot reach the X server of DISPLAY=") + display + ".\n";
    }
    desktop->audioCapture_ = std::make_shared<platform::audiocapture::PulseAudioCaptureSystem>();
    desktop->workspaceNotices_ = std::make_unique<platform::workspace::DBusWorkspaceNotices>();
    desktop->addresses_ = std::make_unique<platform::workspace::GioAddressOpener>();
    desktop->files_ = std::make_unique<platform::workspace::GioFileOpener>();
    desktop->microphone_ =
        std::make_unique<platform::microphonepermission::LinuxMicrophonePermission>();
    desktop->display_ = std::make_unique<QtHUDDisplay>(desktop->clock_);
    desktop->soundPlayer_ = std::make_unique<platform::sounds::PulseAudioSoundPlayer>();
    // loginItems() dereferences its pointer without a test, so the case without a config folder
    // gets an object of its own rather than null.
    if (offerLoginItem) {
        desktop->loginItems_ = std::make_unique<platform::loginitems::AutostartLoginItemService>(
            std::string(AppIdentity::kIdentifier), std::string(AppIdentity::kName),
            loginItemProgram());
    } else {
        desktop->loginItems_ = std::make_unique<NoLoginItem>();
        desktopLog().log(platform::log::LogType::defaultType,
                         "Talvoro is not started at login: with no home folder, there is no "
                         "autostart folder that the desktop reads");
    }
    return desktop;
}

// Members go in reverse order of declaration, so the queue and the clock, declared first, are
// released after the services that were given the clock.
LinuxDesktop::~LinuxDesktop() = default;

// Most of the pointers are dereferenced without a test, so this is only for an object that open
// returned. The selection and the spell checker may be null in the answer. The tray is asked about
// on each call, so hasTray tells how things stand at that moment.
AppModel::Desktop LinuxDesktop::desktop() {
    return AppModel::Desktop{
        .mainQueue = mainQueue_,
        .clock = clock_,
        .audioCapture = audioCapture_,
        .keys = *keys_,
        .pasteboard = *pasteboard_,
        .selection = selection_.get(),
        .accessibility = *accessibility_,
        .workspace = *workspace_,
        .windowFocus = *windowFocus_,
        .workspaceNotices = *workspaceNotices_,
        .addresses = *addresses_,
        .microphone = *microphone_,
        .display = *display_,
        .soundPlayer = *soundPlayer_,
        .spellChecker = spellChecker_,
        .languageRecognizer = languageRecognizer_,
        .transcriberEngine = nullptr,
        .hasTray = TrayIcon::isAvailable(),
    };
}

}  // namespace talvoro::app
