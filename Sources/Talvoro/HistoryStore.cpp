#include "Talvoro/HistoryStore.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "Platform/Coding/JSON.h"
#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/AppPaths.h"
#include "Talvoro/CutShortWrites.h"
#include "Talvoro/HistoryFile.h"
#include "Talvoro/HistoryNotices.h"
#include "Talvoro/NamedPlaces.h"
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

// Whether anything is at the path, a link counting as itself.
bool itemExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Whether the folder holds anything at all.
bool holdsAnything(const std::filesystem::path& folder) {
    auto enumerator = files::DirectoryEnumerator::make(folder);
    return enumerator && enumerator->next();
}

// Whether the history file, as it is on disk, holds any dictation: one that cannot be read
// might.
bool holdsDictations(const std::filesystem::path& historyFile) {
    std::string bytes;
    try {
        bytes = files::readContents(historyFile);
    } catch (const platform::Error&) {
        return itemExists(historyFile);
    }
    const auto contents = HistoryFile::decode(bytes);
    return !contents || !contents->entries.empty() || contents->droppedCount > 0;
}

// Writes the list as the history file; answers whether it was written.
bool writeHistory(const std::filesystem::path& historyFile,
                  const std::vector<HistoryEntry>& entries) {
    try {
        files::writeAtomically(historyFile, HistoryFile::encode(entries),
                               files::FileProtection::ownerOnly);
        return true;
    } catch (const platform::Error&) {
    } catch (const platform::json::Error&) {
    }
    return false;
}

const platform::log::Logger& historyLog() {
    static const platform::log::Logger log(std::string(AppIdentity::kIdentifier), "history");
    return log;
}

// Makes the history's folder for the user alone when nothing is at its place; answers why it
// cannot be made, none when it is there.
std::optional<std::string> makeFolder(const std::filesystem::path& folder) {
    if (itemExists(folder)) {
        return std::nullopt;
    }
    try {
        files::createDirectory(folder, true, files::FileProtection::ownerOnly);
        return std::nullopt;
    } catch (const platform::Error& failure) {
        const auto& cause = failure.underlyingError();
        return "that folder cannot be made (" +
               (cause ? cause->localizedDescription() : failure.localizedDescription()) + ")";
    }
}

std::unique_ptr<files::FolderLock> lockOf(const std::filesystem::path& folder) {
    // Why it cannot be made is told once the store has its lock.
    static_cast<void>(makeFolder(folder));
    return std::make_unique<files::FolderLock>(folder);
}

// What in a folder laid out as the history's holds dictations, or may: the history file, its
// copy that was not read whole, its writes cut short, and what the Recordings folder holds.
bool folderHoldsDictations(const std::filesystem::path& folder) {
    const auto historyFile = folder / "history.json";
    return holdsDictations(historyFile) || itemExists(unreadableCopyOf(historyFile)) ||
           holdsAnything(folder / "Recordings") || !CutShortWrites::find(historyFile).empty();
}

}  // namespace

HistoryStore::Locations HistoryStore::Locations::standard() {
    return {AppPaths::history(), AppPaths::recordings(), AppPaths::interruptedCopy(),
            AppPaths::leftOpenBeside(), AppPaths::otherFolder()};
}

HistoryStore::HistoryStore(Locations locations)
    : HistoryStore(locations, lockOf(locations.historyFile.parent_path())) {}

HistoryStore::HistoryStore(Locations locations, std::unique_ptr<files::FolderLock> writer)
    : locations_(std::move(locations)), writer_(std::move(writer)) {
    const auto folder = locations_.historyFile.parent_path();
    if (writer_ && writer_->state() == files::FolderLock::State::cannotLock) {
        cannotKeep_ = HistoryNotices::cannotKeep(
            folder, makeFolder(folder).value_or("that folder cannot be opened (" +
                                                writer_->failure() + ")"));
        historyLog().log(platform::log::LogType::error, *cannotKeep_);
    }
    // The folder of the history (the application's own) and the recordings, as an earlier
    // version may have left them.
    leftOpen_ = PrivateFiles::narrowPlaces(
                    {locations_.historyFile.parent_path(), locations_.recordingsFolder})
                    .leftOpen;
    // What was found open beside them, while it is still there.
    for (const auto& item : locations_.leftOpenBeside) {
        if (itemExists(item) &&
            std::find(leftOpen_.begin(), leftOpen_.end(), item) == leftOpen_.end()) {
            leftOpen_.push_back(item);
        }
    }
    auto loaded = load();
    // A file left as it is because it is no write of the user's own is named for that alone.
    std::erase_if(leftOpen_, [this](const std::filesystem::path& item) {
        return std::find(notOwn_.begin(), notOwn_.end(), item) != notOwn_.end() ||
               std::find(otherNames_.begin(), otherNames_.end(), item) != otherNames_.end();
    });
    std::optional<std::string> otherHistory;
    if (!locations_.otherFolder.empty() && folderHoldsDictations(locations_.otherFolder)) {
        otherHoldsDictations_ = true;
        otherHistory = HistoryNotices::otherHistory(locations_.otherFolder, folder);
        historyLog().log(platform::log::LogType::defaultType, *otherHistory);
    }
    notices_.set({.unread = std::move(loaded.unread),
                  .leftOpen = PrivateFiles::leftOpenNotice(leftOpen_),
                  .leftBehind = std::nullopt,
                  .recovered = std::move(loaded.recovered),
                  .notOwn = HistoryNotices::leftAsTheyAre(notOwn_, otherNames_),
                  .tooLarge = HistoryNotices::tooLarge(tooLarge_),
                  .cannotKeep = cannotKeep_,
                  .otherHistory = std::move(otherHistory)});
}

HistoryStore::Loaded HistoryStore::load() {
    // A store beside the running copy's leaves the writes alone: one of them may be that
    // copy's write under way.
    std::optional<CutShortWrites> writes;
    if (writer_ && writer_->held()) {
        writes.emplace(locations_.historyFile);
    }
    const auto readFrom = writes ? writes->takeNewestWhole() : locations_.historyFile;
    Loaded loaded;
    // One copy is kept, the first that a start makes.
    bool copyKept = false;
    const auto keepCopy = [&](std::string_view bytes) -> std::optional<std::filesystem::path> {
        const auto copy = unreadableCopyOf(locations_.historyFile);
        if (copyKept || !setAside(copy, bytes)) {
            return std::nullopt;
        }
        copyKept = true;
        return copy;
    };
    std::vector<HistoryEntry> entries;
    // The history file may be replaced: it was read whole, or its copy is kept.
    bool replaceable = true;
    std::optional<std::string> bytes;
    try {
        bytes = files::readContents(readFrom);
    } catch (const platform::Error&) {
    }
    if (bytes) {
        auto contents = HistoryFile::decode(*bytes);
        if (!contents || contents->droppedCount > 0) {
            // The file itself stays where it is until the next write replaces it.
            if (const auto copy = keepCopy(*bytes)) {
                loaded.unread =
                    "Talvoro could not read all of its history. The file as it was is kept as " +
                    copy->string() + ".";
                historyLog().log(platform::log::LogType::error, *loaded.unread);
            } else {
                replaceable = false;
            }
        }
        if (contents) {
            entries = std::move(contents->entries);
        }
    }
    if (writes) {
        const auto recovered = writes->recoverEntries(entries);
        bool saved = false;
        if (recovered.entries > 0) {
            // The oldest go, with their recordings, as when a dictation is added.
            for (std::size_t index = kLimit; index < entries.size(); ++index) {
                deleteRecording(entries[index].recordingFile);
            }
            if (entries.size() > kLimit) {
                entries.resize(kLimit);
            }
            // Written before the writes they came from go.
            saved = replaceable && writeHistory(locations_.historyFile, entries);
        }
        const auto rest = writes->settleUnfinished(saved, keepCopy);
        if (recovered.entries > 0) {
            loaded.recovered = HistoryNotices::recovered(recovered, rest);
            historyLog().log(platform::log::LogType::defaultType, *loaded.recovered);
        }
        leftWrites_ = writes->left();
        notOwn_ = writes->notOwn();
        otherNames_ = writes->otherNames();
        tooLarge_ = writes->tooLarge();
    }
    entries_.set(std::make_shared<const std::vector<HistoryEntry>>(std::move(entries)));
    return loaded;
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
    auto leftBehind = removeKeptFiles();
    auto previous = entries_.value();
    entries_.set(std::make_shared<const std::vector<HistoryEntry>>());
    auto historyLeft = emptyHistoryFile(std::move(previous));
    leftBehind.insert(leftBehind.begin(), historyLeft.begin(), historyLeft.end());
    leftWrites_.clear();
    for (auto* items : {&leftOpen_, &notOwn_, &otherNames_, &tooLarge_}) {
        std::erase_if(*items, [](const std::filesystem::path& item) { return !itemExists(item); });
    }
    otherHoldsDictations_ =
        !locations_.otherFolder.empty() && folderHoldsDictations(locations_.otherFolder);
    leftBehind_ = std::move(leftBehind);
    std::optional<std::string> leftBehindNotice;
    if (!leftBehind_.empty()) {
        constexpr std::string_view sentence =
            "Talvoro could not delete these files and folders, which still hold dictations: ";
        // The log names every item; the window as many as it can show.
        historyLog().log(platform::log::LogType::error,
                         std::string(sentence) + PrivateFiles::namedItems(leftBehind_) + ".");
        leftBehindNotice = std::string(sentence) + NamedPlaces::inNotice(leftBehind_) + ".";
    }
    notices_.set({.unread = std::nullopt,
                  .leftOpen = PrivateFiles::leftOpenNotice(leftOpen_),
                  .leftBehind = std::move(leftBehindNotice),
                  .recovered = std::nullopt,
                  .notOwn = HistoryNotices::leftAsTheyAre(notOwn_, otherNames_),
                  .tooLarge = HistoryNotices::tooLarge(tooLarge_),
                  .cannotKeep = cannotKeep_,
                  .otherHistory = std::nullopt});
}

std::vector<std::filesystem::path> HistoryStore::removeKeptFiles() const {
    std::vector<std::filesystem::path> left;
    const auto remove = [&left](const std::filesystem::path& item) {
        try {
            files::removeItemIfPresent(item);
        } catch (const platform::Error&) {
            left.push_back(item);
        }
    };
    const auto empty = [&](const std::filesystem::path& folder) {
        std::vector<std::filesystem::path> items;
        try {
            items = files::contentsOfDirectory(folder);
        } catch (const platform::Error&) {
            // A folder that cannot be listed: nothing in it is deleted, and what it holds stays.
            if (itemExists(folder)) {
                left.push_back(folder);
            }
        }
        for (const auto& item : items) {
            remove(item);
        }
    };
    empty(locations_.recordingsFolder);
    remove(unreadableCopyOf(locations_.historyFile));
    if (!locations_.interruptedCopy.empty()) {
        remove(locations_.interruptedCopy);
    }
    if (otherHoldsDictations_) {
        // Removed, not emptied: an empty history there written last would be the one a start
        // keeps using.
        const auto otherHistory = locations_.otherFolder / "history.json";
        remove(otherHistory);
        remove(unreadableCopyOf(otherHistory));
        for (const auto& write : CutShortWrites::find(otherHistory)) {
            remove(write);
        }
        empty(locations_.otherFolder / "Recordings");
    }
    return left;
}

std::vector<std::filesystem::path> HistoryStore::emptyHistoryFile(Snapshot previous) {
    // After the writes already asked for, so that none of them writes entries back, and so that
    // none of them is under way when the writes cut short are removed.
    return queue_.sync(
        [historyFile = locations_.historyFile, ownsWrites = writer_ && writer_->held(), &previous] {
            previous.reset();
            std::vector<std::filesystem::path> left;
            if (!writeHistory(historyFile, {}) && holdsDictations(historyFile)) {
                left.push_back(historyFile);
            }
            if (!ownsWrites) {
                return left;
            }
            for (const auto& write : CutShortWrites::find(historyFile)) {
                try {
                    files::removeItemIfPresent(write);
                } catch (const platform::Error&) {
                    left.push_back(write);
                }
            }
            return left;
        });
}

bool HistoryStore::keepsDictations() const {
    return !entries().empty() || holdsAnything(locations_.recordingsFolder) ||
           itemExists(unreadableCopyOf(locations_.historyFile)) ||
           (!locations_.interruptedCopy.empty() && itemExists(locations_.interruptedCopy)) ||
           std::any_of(leftWrites_.begin(), leftWrites_.end(), itemExists) ||
           otherHoldsDictations_ || std::any_of(leftBehind_.begin(), leftBehind_.end(), itemExists);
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
        writeHistory(historyFile, *entries);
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
