#include "Talvoro/CutShortWrites.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Files/OwnerOnly.h"
#include "Platform/System/UUID.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/HistoryFile.h"

namespace talvoro {

namespace {

namespace files = platform::files;
using platform::log::LogType;

// What every write of the file is named: the file's name, then this, then an identifier.
constexpr std::string_view kWriteMark = ".tmp-";

// Every regular file beside the history file named as one of its writes, whoever owns it.
std::vector<std::filesystem::path> namedAsWrites(const std::filesystem::path& historyFile) {
    std::vector<std::filesystem::path> found;
    std::vector<std::filesystem::path> beside;
    try {
        beside = files::contentsOfDirectory(historyFile.parent_path());
    } catch (const platform::Error&) {
        return found;
    }
    const auto prefix = historyFile.filename().string() + std::string(kWriteMark);
    for (auto& item : beside) {
        struct stat info {};
        if (item.filename().string().starts_with(prefix) && ::lstat(item.c_str(), &info) == 0 &&
            S_ISREG(info.st_mode)) {
            found.push_back(std::move(item));
        }
    }
    return found;
}

}  // namespace

std::vector<std::filesystem::path> CutShortWrites::find(const std::filesystem::path& historyFile) {
    auto found = namedAsWrites(historyFile);
    std::erase_if(found, [](const std::filesystem::path& item) {
        struct stat info {};
        return ::lstat(item.c_str(), &info) != 0 || info.st_uid != ::geteuid() ||
               info.st_nlink != 1;
    });
    return found;
}

CutShortWrites::CutShortWrites(std::filesystem::path historyFile)
    : historyFile_(std::move(historyFile)), log_(std::string(AppIdentity::kIdentifier), "history") {
    for (auto& path : namedAsWrites(historyFile_)) {
        try {
            // Checked and read through one descriptor: what is taken is what was checked.
            auto file = files::readOwnFile(path, kLargestWrite);
            switch (file.found) {
                case files::OwnFile::Found::notOwn:
                    log_.log(LogType::error, "Left " + path.string() +
                                                 " where it is, a file named as a write of the "
                                                 "history that is not this user's own");
                    notOwn_.push_back(std::move(path));
                    continue;
                case files::OwnFile::Found::otherName:
                    log_.log(LogType::error, "Left " + path.string() +
                                                 " where it is, a file named as a write of the "
                                                 "history that is a second name of a file (a "
                                                 "hard link)");
                    otherNames_.push_back(std::move(path));
                    continue;
                case files::OwnFile::Found::tooLarge:
                    log_.log(LogType::error, "Left " + path.string() +
                                                 " where it is, unread: a write of the " +
                                                 "history of " + std::to_string(file.size) +
                                                 " bytes, more than any history holds");
                    left_.push_back(path);
                    tooLarge_.push_back(std::move(path));
                    continue;
                case files::OwnFile::Found::own:
                    break;
            }
            Write write{.path = path, .written = file.modified, .bytes = std::move(file.bytes)};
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
        // The write was found the user's own through the descriptor it was read from; in the
        // history's folder, the user's alone by now, no other account can put a file of its
        // own at that name before the rename.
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

CutShortWrites::Recovered CutShortWrites::recoverEntries(std::vector<HistoryEntry>& history) {
    std::unordered_set<platform::system::UUID> known;
    for (const auto& entry : history) {
        known.insert(entry.id);
    }
    Recovered recovered;
    for (auto& write : writes_) {
        if (!isNoOlderThanTheHistory(write)) {
            continue;
        }
        // Where the next entry the history lacks goes: after the last one of the write's that
        // the history has, else first.
        std::size_t insertAt = 0;
        for (auto& element : HistoryFile::decodeWholeElements(write.bytes)) {
            if (known.contains(element.id)) {
                const auto held =
                    std::find_if(history.begin(), history.end(),
                                 [&](const HistoryEntry& entry) { return entry.id == element.id; });
                insertAt = static_cast<std::size_t>(held - history.begin()) + 1;
                continue;
            }
            known.insert(element.id);
            history.insert(history.begin() + static_cast<long>(insertAt), std::move(element));
            ++insertAt;
            ++write.recovered;
        }
        if (write.recovered > 0) {
            recovered.entries += write.recovered;
            ++recovered.writes;
        }
    }
    return recovered;
}

std::vector<std::filesystem::path> CutShortWrites::settleUnfinished(
    bool saved,
    const std::function<std::optional<std::filesystem::path>(std::string_view bytes)>& keep) {
    const std::string cut = "a write of the history that was cut short before it was whole";
    std::vector<std::filesystem::path> rest;
    for (const auto& write : writes_) {
        if (write.recovered == 0) {
            remove(write, cut);
            continue;
        }
        const std::string count = write.recovered == 1
                                      ? std::string("1 dictation")
                                      : std::to_string(write.recovered) + " dictations";
        const std::string taken = count + " the history lacked " +
                                  (write.recovered == 1 ? "was" : "were") + " taken from it";
        std::optional<std::filesystem::path> copy;
        if (saved) {
            copy = keep(write.bytes);
        }
        if (copy) {
            remove(write, cut + ", once " + taken + " and the rest kept as " + copy->string());
            rest.push_back(std::move(*copy));
            continue;
        }
        log_.log(LogType::error, "Left " + write.path.string() + ", " + cut + ", where it is" +
                                     (saved ? ", with the rest of what it holds, once " + taken
                                            : ": the history with the " + count +
                                                  " taken from it could not be written"));
        left_.push_back(write.path);
        rest.push_back(write.path);
    }
    writes_.clear();
    return rest;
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
