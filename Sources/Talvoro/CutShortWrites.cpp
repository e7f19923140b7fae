#include "Talvoro/CutShortWrites.h"

#include <algorithm>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Platform/System/UUID.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/HistoryFile.h"

namespace talvoro {

namespace {

namespace files = platform::files;
using platform::log::LogType;

// What every write of the file is named: the file's name, then this, then an identifier.
constexpr std::string_view kWriteMark = ".tmp-";

}  // namespace

std::vector<std::filesystem::path> CutShortWrites::find(const std::filesystem::path& historyFile) {
    std::vector<std::filesystem::path> found;
    std::vector<std::filesystem::path> beside;
    try {
        beside = files::contentsOfDirectory(historyFile.parent_path());
    } catch (const platform::Error&) {
        return found;
    }
    const auto prefix = historyFile.filename().string() + std::string(kWriteMark);
    for (auto& item : beside) {
        std::error_code error;
        if (item.filename().string().starts_with(prefix) &&
            std::filesystem::symlink_status(item, error).type() ==
                std::filesystem::file_type::regular) {
            found.push_back(std::move(item));
        }
    }
    return found;
}

CutShortWrites::CutShortWrites(std::filesystem::path historyFile)
    : historyFile_(std::move(historyFile)), log_(std::string(AppIdentity::kIdentifier), "history") {
    for (auto& path : find(historyFile_)) {
        try {
            Write write{.path = path,
                        .written = files::attributesOfItem(path).modificationDate,
                        .bytes = files::readContents(path)};
            write.whole = HistoryFile::decode(write.bytes).has_value();
            writes_.push_back(std::move(write));
        } catch (const platform::Error& failure) {
            // What cannot be read cannot be told from a whole history, and is left alone.
            log_.log(LogType::error, "Could not read " + path.string() +
                                         ", a write of the history that was cut short: " +
                                         failure.localizedDescription());
            left_.push_back(std::move(path));
        }
    }
    try {
        historyWritten_ = files::attributesOfItem(historyFile_).modificationDate;
    } catch (const platform::Error&) {
    }
    // The newest first, so that the first whole one is the newest whole one.
    std::sort(writes_.begin(), writes_.end(),
              [](const Write& left, const Write& right) { return left.written > right.written; });
}

bool CutShortWrites::isNoOlderThanTheHistory(const Write& write) const {
    // A write cut short was the last of its process, so one of the same time as the history
    // file came after it: a file's time is kept only as finely as the system's clock ticks.
    return !historyWritten_ || write.written >= *historyWritten_;
}

std::filesystem::path CutShortWrites::takeNewestWhole() {
    auto readFrom = historyFile_;
    const auto newest = std::find_if(writes_.begin(), writes_.end(),
                                     [](const Write& write) { return write.whole; });
    const bool taken = newest != writes_.end() && isNoOlderThanTheHistory(*newest);
    if (taken) {
        std::error_code error;
        std::filesystem::rename(newest->path, historyFile_, error);
        if (!error) {
            log_.log(LogType::defaultType, "Recovered the history from " + newest->path.string() +
                                               ", a write that was cut short before it replaced " +
                                               historyFile_.string());
        } else {
            // The dictations it holds are read from it where it is, and the next write of the
            // history holds them too.
            log_.log(LogType::error, "Reading the history from " + newest->path.string() +
                                         ", a write that was cut short before it replaced " +
                                         historyFile_.string() +
                                         ", which it cannot replace now: " + error.message());
            readFrom = newest->path;
            left_.push_back(newest->path);
        }
        historyWritten_ = newest->written;
    }
    for (auto write = writes_.begin(); write != writes_.end(); ++write) {
        if (write->whole && !(taken && write == newest)) {
            remove(*write, "a write of the history older than " + readFrom.string());
        }
    }
    std::erase_if(writes_, [](const Write& write) { return write.whole; });
    return readFrom;
}

void CutShortWrites::settleUnfinished(
    const std::vector<HistoryEntry>& history,
    const std::function<std::optional<std::filesystem::path>(std::string_view bytes)>& keep) {
    std::unordered_set<platform::system::UUID> known;
    for (const auto& entry : history) {
        known.insert(entry.id);
    }
    const std::string cut = "a write of the history that was cut short before it was whole";
    for (const auto& write : writes_) {
        const auto elements = HistoryFile::decodeWholeElements(write.bytes);
        const bool holdsWhatTheHistoryLacks =
            isNoOlderThanTheHistory(write) &&
            std::any_of(elements.begin(), elements.end(),
                        [&](const HistoryEntry& entry) { return !known.contains(entry.id); });
        if (!holdsWhatTheHistoryLacks) {
            remove(write, cut);
            continue;
        }
        if (const auto copy = keep(write.bytes)) {
            remove(write, cut + ", once kept as " + copy->string() +
                              ", since it holds dictations the history does not");
        } else {
            log_.log(LogType::error, "Left " + write.path.string() + ", " + cut +
                                         ", where it is, since it holds dictations the "
                                         "history does not");
            left_.push_back(write.path);
        }
    }
    writes_.clear();
}

void CutShortWrites::remove(const Write& write, const std::string& why) {
    try {
        files::removeItemIfPresent(write.path);
        log_.log(LogType::defaultType, "Removed " + write.path.string() + ", " + why);
    } catch (const platform::Error& failure) {
        log_.log(LogType::error, "Could not remove " + write.path.string() + ", " + why + ": " +
                                     failure.localizedDescription());
        left_.push_back(write.path);
    }
}

}  // namespace talvoro
