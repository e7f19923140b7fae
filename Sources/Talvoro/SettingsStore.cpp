/*
 * Loads one settings record at start, holds it as a published value and writes it back when it
 * changes. Start-up tries the stored bytes, then the former suites, then a default record. Bytes
 * that were not read whole wait in unreadSettings_ until a copy is on disk, and both the import
 * and the save make that copy before they overwrite the key. Failed writes are swallowed, so the
 * value in memory can be ahead of the file. The login item's state is no part of the record; it is
 * asked of the service.
 */
#include "Talvoro/SettingsStore.h"

#include <stdexcept>
#include <utility>

#include "Platform/Coding/JSON.h"
#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/PrivateFiles.h"

namespace talvoro {

namespace {

using platform::loginitems::LoginItemStatus;

}  // namespace

SettingsStore::SettingsStore(platform::defaults::UserDefaults& defaults,
                             platform::loginitems::LoginItemService& loginItems)
    : defaults_(defaults),
      loginItems_(loginItems),
      log_(std::string(AppIdentity::kIdentifier), "settings") {
    // The folder of the defaults with every file in it, as an earlier version may have left
    // them.
    leftOpenNotice_ = PrivateFiles::narrowPlaces({defaults_.filePath().parent_path()}).notice();
    const auto status = loginItems_.status();
    launchAtLogin_.set(status == LoginItemStatus::enabled);
    launchAtLoginNeedsApproval_.set(status == LoginItemStatus::requiresApproval);

    setAsideUnreadableFile();
    std::optional<TalvoroSettings> settings;
    if (const auto stored = defaults_.data(kSettingsKey)) {
        auto decoded = decodeSettings(*stored);
        // Both degrees of damage keep the raw bytes. A record read in part is still used below,
        // while one that could not be decoded at all leaves settings empty, so the import gets its
        // turn.
        if (!decoded || !decoded->readWhole) {
            unreadSettings_ = *stored;
            try {
                setAsideUnreadSettings();
            } catch (const std::exception&) {
                // Tried again before the stored bytes are replaced.
            }
        }
        if (decoded) {
            settings = std::move(decoded->settings);
        }
    }
    if (!settings) {
        settings = importFromFormerApplication();
    }
    // The initial record is not saved: nothing is written until the first change.
    value_.set(settings ? std::move(*settings) : TalvoroSettings());
}

std::optional<TalvoroSettings> SettingsStore::importFromFormerApplication() {
    for (const auto domain : previousDomains) {
        auto suite = platform::defaults::UserDefaults::suite(domain);
        // A missing flag counts as not yet migrated. A suite that carries the flag is passed over,
        // even if it still holds a record.
        if (!suite || suite->boolean(kMigratedKey).value_or(false)) {
            continue;
        }
        const auto stored = suite->data(kSettingsKey);
        if (!stored) {
            continue;
        }
        auto decoded = decodeSettings(*stored);
        if (!decoded) {
            continue;
        }
        // A failure at any step skips the steps after it, yet the decoded record is still returned
        // and used for this run.
        try {
            setAsideUnreadSettings();
            // The bytes go over as they were stored, not encoded anew, so parts the decoder could
            // not read are carried along too.
            defaults_.setData(kSettingsKey, *stored);
            if (suite->boolean(kOnboardedKey).value_or(false)) {
                defaults_.setBoolean(kOnboardedKey, true);
            }
            // Marked only once the record is in place, so that a failed write leaves the
            // import to the next launch.
            suite->setBoolean(kMigratedKey, true);
        } catch (const std::exception&) {
        }
        return std::move(decoded->settings);
    }
    return std::nullopt;
}

void SettingsStore::setValue(TalvoroSettings settings) {
    // The comparison has to come before the new record is published, because afterwards the old
    // one is gone. An equal record is published but not written.
    const bool changed = !(settings == value_.value());
    value_.set(std::move(settings));
    if (changed) {
        save(value_.value());
    }
}

void SettingsStore::save(const TalvoroSettings& settings) {
    std::string encoded;
    try {
        encoded = encodeSettings(settings);
    } catch (const platform::json::Error&) {
        // Leaving before any write keeps the stored record as it was when the new one cannot be
        // encoded.
        return;
    }
    try {
        setAsideUnreadSettings();
        defaults_.setData(kSettingsKey, encoded);
    } catch (const std::exception&) {
        // Kept in memory; the next change stores the whole record again.
    }
}

void SettingsStore::setAsideUnreadSettings() {
    if (!unreadSettings_) {
        return;
    }
    // Throws like a write of the defaults, which then does not happen either.
    const auto copy = defaults_.filePath().parent_path() / kUnreadableCopyName;
    platform::files::writeAtomically(copy, *unreadSettings_,
                                     platform::files::FileProtection::ownerOnly);
    // Cleared only once the copy is written, so a throw above keeps the bytes for the next
    // attempt. After that, further calls return at once.
    unreadSettings_.reset();
    unreadNotice_ = "Talvoro could not read all of its settings. They are kept as they were in " +
                    copy.string() + ".";
    log_.log(platform::log::LogType::error, *unreadNotice_);
}

void SettingsStore::setAsideUnreadableFile() {
    const auto file = defaults_.filePath().string();
    try {
        const auto copy = defaults_.setAsideUnreadableFile();
        if (!copy) {
            return;
        }
        unreadNotice_ = "Talvoro could not read its settings file " + file +
                        ". The file as it was is kept as " + copy->string() + ".";
        log_.log(platform::log::LogType::error, *unreadNotice_);
    } catch (const platform::Error& failure) {
        unreadNotice_ = "Talvoro could not read its settings file " + file +
                        ", nor keep it aside, so it saves no settings until it can.";
        // Only the log gets the underlying error; the notice for the user leaves it out.
        log_.log(platform::log::LogType::error,
                 *unreadNotice_ + " " + failure.localizedDescription());
    }
}

void SettingsStore::setLaunchAtLogin(bool enabled) {
    try {
        if (enabled) {
            loginItems_.registerApplication();
        } else {
            loginItems_.unregisterApplication();
        }
    } catch (const std::exception& failure) {
        log_.log(platform::log::LogType::defaultType,
                 "Talvoro: launch at login change failed: " +
                     platform::Error::from(failure).localizedDescription());
    }
    // Runs after a failure as well, so the flags show what the service reports and not what was
    // asked for. It must come before the approval check, which reads a flag assigned here.
    refreshLaunchAtLogin();
    if (enabled && launchAtLoginNeedsApproval()) {
        loginItems_.openLoginItemsSettings();
    }
}

void SettingsStore::refreshLaunchAtLogin() {
    // The service is asked once, so both flags come from the same answer and at most one of them
    // is true.
    const auto status = loginItems_.status();
    launchAtLogin_.set(status == LoginItemStatus::enabled);
    launchAtLoginNeedsApproval_.set(status == LoginItemStatus::requiresApproval);
}

}  // namespace talvoro
