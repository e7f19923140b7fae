#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Concurrency/Published.h"
#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Desktop/LoginItems/LoginItemService.h"
#include "Platform/Log/UnifiedLog.h"
#include "Talvoro/TalvoroSettings.h"

namespace talvoro {

// Keeps the user's settings record for the life of the process: loads it at start-up from the
// standard user defaults (key "settings.v1"), imports it once from the former application's
// suites when there is none, and writes it back whenever it changes. It also owns the
// launch-at-login switch.
//
// Used on the main thread only. Saving never fails loudly: when the record cannot be stored,
// the change stays in memory and the next change stores the whole record again.
//
// The settings (with the vocabulary, the replacement rules and the learned corrections) are the
// user's alone: the defaults write their files 0600 in a folder 0700, and when the store starts
// it narrows that folder and everything in it to the user (see PrivateFiles), the former
// application's settings files there too; so is the copy below. What could not be narrowed is
// named by leftOpenNotice() for the window.
//
// Stored settings that were not read whole (no JSON object, or a key or list element that
// could not be read) are copied once to "settings.v1.unreadable.json" beside the defaults
// file, replacing an older copy, when the store starts (or, when that fails, before an import
// or the first save replaces them), so that what the reader had to drop is not lost; the log
// says so, and so does unreadNotice() for the window. A defaults file that cannot be read at
// all is set aside when the store starts (see UserDefaults::setAsideUnreadableFile), and the
// log and unreadNotice() name it and where it is kept.
class SettingsStore {
  public:
    // The former application's identifiers, in the order their suites are tried.
    static constexpr std::array<std::string_view, 2> previousDomains = {"com.ulvard.quibra",
                                                                        "com.ostrelbimna.quibra"};

    static constexpr std::string_view kSettingsKey = "settings.v1";
    static constexpr std::string_view kOnboardedKey = "onboarded";
    static constexpr std::string_view kMigratedKey = "migratedToTalvoro";
    static constexpr std::string_view kUnreadableCopyName = "settings.v1.unreadable.json";

    // Loads: the login item's state, then the stored record, else the first importable one of
    // the former suites, else the defaults. Loading never fails and never saves the record.
    SettingsStore(platform::defaults::UserDefaults& defaults,
                  platform::loginitems::LoginItemService& loginItems);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    const TalvoroSettings& value() const { return value_.value(); }
    // Every assignment is published (subscribers hear it before value() answers it); one that
    // changes the record saves it.
    void setValue(TalvoroSettings settings);
    const platform::concurrency::Published<TalvoroSettings>& valuePublisher() const {
        return value_;
    }

    // The login item as last refreshed: registered and enabled, or waiting for approval.
    bool launchAtLogin() const { return launchAtLogin_.value(); }
    bool launchAtLoginNeedsApproval() const { return launchAtLoginNeedsApproval_.value(); }
    const platform::concurrency::Published<bool>& launchAtLoginPublisher() const {
        return launchAtLogin_;
    }
    const platform::concurrency::Published<bool>& launchAtLoginNeedsApprovalPublisher() const {
        return launchAtLoginNeedsApproval_;
    }

    // Why the application cannot be started at login here whatever the user does, in words for
    // the user; none when it can (see LoginItemService::unavailability).
    std::optional<std::string> launchAtLoginUnavailability() const {
        return loginItems_.unavailability();
    }

    // Registers (true) or unregisters (false) the application as a login item; a failure is
    // logged, never thrown. Then refreshes both values, and when asked to register and the
    // registration waits for approval, opens the settings of login items.
    void setLaunchAtLogin(bool enabled);
    // Reads the login item's status again and assigns both values.
    void refreshLaunchAtLogin();

    // What the user is told when the stored settings were not read whole and a copy of them
    // was kept, or when the defaults file could not be read and was set aside, naming the copy;
    // none otherwise.
    const std::optional<std::string>& unreadNotice() const { return unreadNotice_; }
    // What the user is told when a settings file or folder that other users can open could not
    // be made the user's alone at the start, naming each; none otherwise.
    const std::optional<std::string>& leftOpenNotice() const { return leftOpenNotice_; }

  private:
    std::optional<TalvoroSettings> importFromFormerApplication();
    void save(const TalvoroSettings& settings);
    // Copies stored bytes that were not read whole aside, once.
    void setAsideUnreadSettings();
    // Sets a defaults file that cannot be read aside, and says so.
    void setAsideUnreadableFile();

    platform::defaults::UserDefaults& defaults_;
    platform::loginitems::LoginItemService& loginItems_;
    platform::log::Logger log_;
    std::optional<std::string> unreadSettings_;
    std::optional<std::string> unreadNotice_;
    std::optional<std::string> leftOpenNotice_;
    platform::concurrency::Published<TalvoroSettings> value_;
    platform::concurrency::Published<bool> launchAtLogin_{false};
    platform::concurrency::Published<bool> launchAtLoginNeedsApproval_{false};
};

}  // namespace talvoro
