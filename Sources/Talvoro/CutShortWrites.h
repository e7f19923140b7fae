#pragma once

#include <cstddef>
#include <cstdint>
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
// Only the user's own regular files with one name are writes of the history: a file of another
// account's that bears such a name, or one with a second name (a hard link, which may be a file
// outside the folder, or the history file itself), is neither read, taken, nor removed, and is
// named by notOwn() or otherNames(). Nor is a write larger than any history can be
// (kLargestWrite) read: it is told by its size, left where it is and named by tooLarge(), so that
// no start is held up reading it.
//
// Only the one store that writes the history may act on them, while no write of its own is
// under way: another would take a write in progress for one cut short. Every step is logged
// (category "history"), naming the write.
class CutShortWrites {
  public:
    // The most a write of the history may hold: 16 MiB, 2,000 dictations of some four minutes
    // each, where a whole history of one-minute dictations takes under 5 MB; a write of that
    // size is read in a few seconds whatever it holds.
    static constexpr std::uint64_t kLargestWrite = std::uint64_t{16} << 20;

    // Looks for the writes beside the history file, and reads each that is the user's own.
    explicit CutShortWrites(std::filesystem::path historyFile);

    // Every file beside the history file named as one of its writes that is the user's own
    // (links, folders, other accounts' files and files with a second name are no writes of its
    // own), whatever its size.
    static std::vector<std::filesystem::path> find(const std::filesystem::path& historyFile);

    // Puts the newest whole write that is no older than the history file in the file's place,
    // so that nothing dictated is lost, and removes every other whole write, which holds an
    // older history. Answers the file to read the history from: the history file, or that write
    // when it could not be put in place, which then stays where it is.
    std::filesystem::path takeNewestWhole();

    // Once the history is read from that file, adds to `history` every entry that a write cut
    // short before it was whole holds whole and `history` lacks, where the write is no older
    // than the history (an older one's entries were deleted since): a write holds the newest
    // entries first, so those are dictations the cut would lose. Each goes where the write has
    // it, after the entry the write has before it. Answers how many were added, and from how
    // many writes.
    struct Recovered {
        std::size_t entries = 0;
        std::size_t writes = 0;
    };
    Recovered recoverEntries(std::vector<HistoryEntry>& history);

    // Then removes the writes that were cut short before they were whole. One that entries were
    // recovered from is first given to `keep` for the rest of what it holds, which answers
    // where it kept the bytes, none when it could not; the write then stays where it is, and
    // so it does when the history with its entries is not `saved`. Answers, for each write that
    // entries were recovered from, where its rest is kept.
    std::vector<std::filesystem::path> settleUnfinished(
        bool saved,
        const std::function<std::optional<std::filesystem::path>(std::string_view bytes)>& keep);

    // The writes left where they are, which may hold dictations.
    const std::vector<std::filesystem::path>& left() const { return left_; }
    // The files named as writes that are not the user's own, left as they are.
    const std::vector<std::filesystem::path>& notOwn() const { return notOwn_; }
    // The files named as writes that have a second name, left as they are.
    const std::vector<std::filesystem::path>& otherNames() const { return otherNames_; }
    // The writes larger than kLargestWrite, left where they are unread (they are among left()).
    const std::vector<std::filesystem::path>& tooLarge() const { return tooLarge_; }

  private:
    struct Write {
        std::filesystem::path path;
        platform::time::Clock::TimePoint written;
        std::string bytes;
        bool whole = false;
        // How many entries were recovered from it.
        std::size_t recovered = 0;
    };

    // Whether the write came no earlier than the history that is read.
    bool isNoOlderThanTheHistory(const Write& write) const;
    void remove(const Write& write, const std::string& why);

    std::filesystem::path historyFile_;
    std::vector<Write> writes_;
    // When the history that is read was written; none when there is no history file.
    std::optional<platform::time::Clock::TimePoint> historyWritten_;
    std::vector<std::filesystem::path> left_;
    std::vector<std::filesystem::path> notOwn_;
    std::vector<std::filesystem::path> otherNames_;
    std::vector<std::filesystem::path> tooLarge_;
    platform::log::Logger log_;
};

}  // namespace talvoro
