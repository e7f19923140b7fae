#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/Clock.h"
#include "Talvoro/HistoryEntry.h"

namespace talvoro {

// The writes of the history file that were cut short. A write puts the whole history in a new
// file beside the history file, "<file>.tmp-<id>", flushes it and renames it over the file; a
// crash or a power cut in between leaves the new file behind: whole (with the last dictation,
// which the history file lacks) when it came after the flush, cut part-way when it came before.
//
// Only the one store that writes the history may act on them, while no write of its own is
// under way: another would take a write in progress for one cut short. Every step is logged
// (category "history"), naming the write.
class CutShortWrites {
  public:
    // Looks for the writes beside the history file, and reads each.
    explicit CutShortWrites(std::filesystem::path historyFile);

    // Every file beside the history file named as one of its writes (links and folders are no
    // writes of its own).
    static std::vector<std::filesystem::path> find(const std::filesystem::path& historyFile);

    // Puts the newest whole write that is no older than the history file in the file's place,
    // so that nothing dictated is lost, and removes every other whole write, which holds an
    // older history. Answers the file to read the history from: the history file, or that write
    // when it could not be put in place, which then stays where it is.
    std::filesystem::path takeNewestWhole();

    // Once the history is read from that file (`history`), removes the writes that were cut
    // short before they were whole. One newer than the history that holds, whole, an entry the
    // history lacks (a write holds the newest entries first, so that is a dictation the cut
    // would lose) is first given to `keep`, which answers where it kept the bytes, none when it
    // could not; the write then stays where it is.
    void settleUnfinished(
        const std::vector<HistoryEntry>& history,
        const std::function<std::optional<std::filesystem::path>(std::string_view bytes)>& keep);

    // The writes left where they are, which may hold dictations.
    const std::vector<std::filesystem::path>& left() const { return left_; }

  private:
    struct Write {
        std::filesystem::path path;
        platform::time::Clock::TimePoint written;
        std::string bytes;
        bool whole = false;
    };

    // Whether the write came no earlier than the history that is read.
    bool isNoOlderThanTheHistory(const Write& write) const;
    void remove(const Write& write, const std::string& why);

    std::filesystem::path historyFile_;
    std::vector<Write> writes_;
    // When the history that is read was written; none when there is no history file.
    std::optional<platform::time::Clock::TimePoint> historyWritten_;
    std::vector<std::filesystem::path> left_;
    platform::log::Logger log_;
};

}  // namespace talvoro
