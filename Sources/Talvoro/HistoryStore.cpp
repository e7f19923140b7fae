#include "Talvoro/HistoryStore.h"

#include <algorithm>
#include <utility>

#include "Platform/Coding/JSON.h"
#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/AppPaths.h"
#include "Talvoro/HistoryFile.h"
#include "Talvoro/PrivateFiles.h"

namespace talvoro {

namespace {

namespace files = platform::files;

std::filesystem::path unreadableCopyOf(const std::filesystem::path& historyFile) {
    auto copy = historyFile;
    copy.replace_extension("unreadable.json");
    return copy;
}

// Replaces an older copy; answers whether the copy was written. A failure is not fatal: the
// history goes on without it.
bool setAside(const std::filesystem::path& copy, std::string_view bytes) {
    try {
        files::removeItemIfPresent(copy);
    } catch (const platform::Error&) {
    }
    try {
        files::writeAtomically(copy, bytes, files::FileProtection::ownerOnly);
        return true;
    } catch (const platform::Error&) {
        return false;
    }
}

}  // namespace

HistoryStore::Locations HistoryStore::Locations::standard() {
    return {AppPaths::history(), AppPaths::recordings(), AppPaths::interruptedCopy()};
}

HistoryStore::HistoryStore(Locations locations) : locations_(std::move(locations)) {
    // The folder of the history (the application's own) and the recordings, as an earlier
    // version may have left them.
    leftOpenNotice_ = PrivateFiles::narrowPlaces(
                          {locations_.historyFile.parent_path(), locations_.recordingsFolder})
                          .notice();
    std::string bytes;
    try {
        bytes = files::readContents(locations_.historyFile);
    } catch (const platform::Error&) {
        return;
    }
    auto contents = HistoryFile::decode(bytes);
    if (!contents || contents->droppedCount > 0) {
        // The file itself stays where it is until the next write replaces it.
        const auto unreadableCopy = unreadableCopyOf(locations_.historyFile);
        if (setAside(unreadableCopy, bytes)) {
            unreadNotice_ =
                "Talvoro could not read all of its history. The file as it was is "
                "kept as " +
                unreadableCopy.string() + ".";
            platform::log::Logger(std::string(AppIdentity::kIdentifier), "history")
                .log(platform::log::LogType::error, *unreadNotice_);
        }
    }
    if (contents) {
        entries_.set(
            std::make_shared<const std::vector<HistoryEntry>>(std::move(contents->entries)));
    }
}

HistoryStore::~HistoryStore() {
    // A write that is still queued would be cancelled with the queue.
    queue_.sync([] {});
}

bool HistoryStore::isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void HistoryStore::add(HistoryEntry entry) {
    std::vector<HistoryEntry> updated;
    const auto& current = entries();
    const std::size_t kept = std::min(current.size(), kLimit - 1);
    updated.reserve(kept + 1);
    updated.push_back(std::move(entry));
    updated.insert(updated.end(), current.begin(), current.begin() + static_cast<long>(kept));
    // The entries pushed out of the list take their recordings with them.
    for (auto dropped = current.begin() + static_cast<long>(kept); dropped != current.end();
         ++dropped) {
        deleteRecording(dropped->recordingFile);
    }
    publish(std::move(updated));
}

void HistoryStore::updateText(const HistoryEntry& entry, std::string text) {
    const auto& current = entries();
    const auto found = std::find_if(current.begin(), current.end(),
                                    [&](const HistoryEntry& held) { return held.id == entry.id; });
    if (found == current.end()) {
        return;
    }
    auto updated = current;
    updated[static_cast<std::size_t>(found - current.begin())].text = std::move(text);
    publish(std::move(updated));
}

void HistoryStore::deleteEntry(const HistoryEntry& entry) {
    auto updated = entries();
    std::erase_if(updated, [&](const HistoryEntry& held) { return held.id == entry.id; });
    deleteRecording(entry.recordingFile);
    publish(std::move(updated));
}

void HistoryStore::deleteAll() {
    auto previous = entries_.value();
    auto emptied = std::make_shared<const std::vector<HistoryEntry>>();
    entries_.set(emptied);
    try {
        for (const auto& item : files::contentsOfDirectory(locations_.recordingsFolder)) {
            try {
                files::removeItem(item);
            } catch (const platform::Error&) {
            }
        }
    } catch (const platform::Error&) {
        // A folder that cannot be listed: nothing is deleted.
    }
    for (const auto& other :
         {unreadableCopyOf(locations_.historyFile), locations_.interruptedCopy}) {
        if (other.empty()) {
            continue;
        }
        try {
            files::removeItemIfPresent(other);
        } catch (const platform::Error&) {
        }
    }
    unreadNotice_.reset();
    save(std::move(emptied), std::move(previous));
}

bool HistoryStore::drain(std::chrono::milliseconds safetyLimit) {
    return queue_.drain(safetyLimit);
}

void HistoryStore::publish(std::vector<HistoryEntry> entries) {
    auto previous = entries_.value();
    auto snapshot = std::make_shared<const std::vector<HistoryEntry>>(std::move(entries));
    entries_.set(snapshot);
    save(std::move(snapshot), std::move(previous));
}

void HistoryStore::save(Snapshot entries, Snapshot previous) {
    queue_.async([entries = std::move(entries), previous = std::move(previous),
                  historyFile = locations_.historyFile]() mutable {
        previous.reset();
        try {
            files::writeAtomically(historyFile, HistoryFile::encode(*entries),
                                   files::FileProtection::ownerOnly);
        } catch (const platform::Error&) {
        } catch (const platform::json::Error&) {
        }
    });
}

void HistoryStore::deleteRecording(const std::optional<std::string>& recordingFile) const {
    // Only a plain name inside the folder: a name with a separator or ".." could reach a file
    // anywhere else.
    if (!recordingFile || !isPlainFileName(*recordingFile)) {
        return;
    }
    try {
        files::removeItemIfPresent(locations_.recordingsFolder / *recordingFile);
    } catch (const platform::Error&) {
    }
}

}  // namespace talvoro
