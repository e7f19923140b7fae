#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/Published.h"
#include "Talvoro/FormDrafts.h"
#include "Talvoro/PageController.h"
#include "Talvoro/SettingsStore.h"

namespace talvoro {

// The Settings page without its widgets: the model picker with its detail, the line about the
// models on disk with "Remove Other Models", and the switches, each bound to its own field of
// the settings record and saved at once.
//
// Used on the main thread only, including the removal of the other models' folders.
class SettingsPage {
  public:
    // Deletes every model's folder but the one given; answers the bytes freed.
    using RemoveDownloads = std::function<std::int64_t(kit::SpeechModel except)>;

    // The switches, in the page's order.
    enum class Switch {
        britishSpelling,
        addTrailingSpace,
        doubleTapHandsFree,
        learnCorrections,
        instantStart,
        playSounds,
        restoreClipboard,
        keepRecordings,
    };

    static constexpr std::string_view kLearningNote =
        "After pasting, Talvoro watches that text box for up to a minute and learns names you "
        "fix. Chrome and Electron apps (like Claude) keep their basic accessibility support on "
        "until they quit.";
    static constexpr std::string_view kInstantStartNote =
        "Keeps the microphone ready but muted between dictations, so your first word is never "
        "cut off. Talvoro hears nothing until you press the key, but a desktop that shows when "
        "the microphone is in use shows it all the while it is kept ready. Only used with wired "
        "and built-in microphones, because a Bluetooth headset drops to call quality while its "
        "mic is open. If your headset connects through a USB dongle, turn this off.";

    // `removeDownloads` defaults to the models' folders in the engine's cache. The
    // controller's status tells the storage line how the chosen model's load went.
    SettingsPage(PageController& controller, SettingsStore& settings, FormDrafts& drafts,
                 RemoveDownloads removeDownloads = {});
    // Its watch of the settings refers to it.
    SettingsPage(const SettingsPage&) = delete;
    SettingsPage& operator=(const SettingsPage&) = delete;

    kit::SpeechModel model() const { return settings_.value().model; }
    // Saves the choice; choosing the model already chosen changes nothing.
    void setModel(kit::SpeechModel model);
    // The chosen model's detail; for one this platform does not run, also why, and which model
    // runs in its place.
    std::string modelDetail() const;

    // The drafts' line; when the chosen model is not on disk because its load failed, the
    // failure takes the place of the promise that it will download.
    std::string storageSummary() const;
    bool canRemoveOtherModels() const { return drafts_.hasOtherModels.value(); }
    // Deletes the other models' downloads here and now, then refreshes the line with the
    // bytes freed.
    void removeOtherModels();

    // The page comes on screen: the line is refreshed, and again whenever the chosen model
    // changes until the page goes.
    void appeared();
    void disappeared();

    static std::vector<Switch> switches();
    static std::string_view label(Switch which);
    bool isOn(Switch which) const;
    void set(Switch which, bool on);

  private:
    PageController& controller_;
    SettingsStore& settings_;
    FormDrafts& drafts_;
    RemoveDownloads removeDownloads_;
    platform::concurrency::Subscription modelWatch_;
};

}  // namespace talvoro
