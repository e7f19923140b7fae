#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/Published.h"
#include "Platform/Files/FolderLock.h"
#include "Platform/Time/TimerQueue.h"
#include "Talvoro/HistoryEntry.h"

namespace talvoro {

// The delivered dictations, newest first, at most 2,000, mirrored to the history file after
// every change. An entry may name a kept recording in the Recordings folder, which goes with
// it.
//
// Every call is made on the main thread, where the list lives; the file is written on the
// serial queue "talvoro.history" from the list as it was at the change, so writes land in the
// order of the changes and the last one wins. A write that fails is ignored: the next change
// writes the whole list again. Each change makes a new list and never alters one already
// handed out, so the queue, and any observer, keep a list without copying it.
//
// The history is the user's alone: the file and its copy are written 0600, and when the store
// starts, the history's folder and the Recordings folder, with everything in them, are narrowed
// to the user (see PrivateFiles); what could not be is named by leftOpenNotice() for the window,
// with what was found open beside them (in the former application's folder or an interrupted
// copy) and could not be narrowed either.
//
// Nothing stored is lost quietly: a file that is no list at all, or some of whose elements
// could not be read, is copied to "history.unreadable.json" beside it when the store starts
// (replacing an older copy), the log says so, and so does unreadNotice() for the window until
// everything is deleted. The history then starts with what could be read, and the next write
// replaces the file.
//
// Nor is a dictation lost to a write cut short (see CutShortWrites): when the store starts, the
// newest whole write that the file has not replaced yet is put in its place, and read; the
// others are removed. Every whole dictation that a write cut part-way holds and the history
// lacks is taken into the history, which is written at once; the rest of that write is then
// kept as that copy (or, when the copy holds the file itself, left where it is), and
// recoveredNotice() says how many were taken and where the rest is. Only the user's own files
// with one name are taken: one of another account's named as a write, or a second name of a
// file (a hard link), is left as it is and named by notOwnNotice(), and not as left open to
// others. A write larger than any history (CutShortWrites::kLargestWrite) is left where it is
// unread, and named by tooLargeNotice(). Only the store that holds the lock on the history's
// folder does this, so that a later launch never takes the running copy's write under way for
// one cut short; where the folder cannot be made or opened, so that no lock can be had, the
// store still keeps what it can, and cannotKeepNotice() tells the user why the history cannot
// be kept there.
//
// With no home folder, a second folder of the user's alone in the temporary folder may hold
// another history, kept there by an earlier start: the store does not show it, but
// otherHistoryNotice() names it, and deleteAll() deletes it with the rest.
//
// Nothing that holds a dictation stays quietly after everything was deleted: what deleteAll()
// could not remove is named in the log and by leftBehindNotice() for the window.
class HistoryStore {
  public:
    static constexpr std::size_t kLimit = 2000;

    // Where the store keeps its file and finds recordings.
    struct Locations {
        std::filesystem::path historyFile;
        std::filesystem::path recordingsFolder;
        // What an interrupted copy of the former application's history left, which holds
        // dictations too; none when empty.
        std::filesystem::path interruptedCopy{};
        // What was found open to other users beside the history's folder and could not be made
        // the user's alone, named with what the store itself cannot narrow.
        std::vector<std::filesystem::path> leftOpenBeside{};
        // Another folder of the user's that may hold a history of an earlier start, laid out as
        // the history's folder is; none when empty.
        std::filesystem::path otherFolder{};

        // AppPaths.history, AppPaths.recordings, AppPaths.interruptedCopy,
        // AppPaths.leftOpenBeside and AppPaths.otherFolder.
        static Locations standard();
    };

    // What the window tells the user about the history's files, each none when there is
    // nothing to tell.
    struct Notices {
        std::optional<std::string> unread;
        std::optional<std::string> leftOpen;
        std::optional<std::string> leftBehind;
        std::optional<std::string> recovered;
        std::optional<std::string> notOwn;
        std::optional<std::string> tooLarge;
        std::optional<std::string> cannotKeep;
        std::optional<std::string> otherHistory;
    };

    // Reads the file (a missing one is an empty history), making the history's folder for the
    // user alone when it is missing and taking the lock on it when no one holds it.
    explicit HistoryStore(Locations locations = Locations::standard());
    // The same with the lock on the history's folder that the launch took (see FolderLock), or
    // none: the store recovers and removes the writes cut short only when it holds it, and says
    // it cannot keep the history when the lock could not be had at all.
    HistoryStore(Locations locations, std::unique_ptr<platform::files::FolderLock> writer);
    // Waits for the writes already asked for.
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // The list as it stands; never altered in place.
    using Snapshot = std::shared_ptr<const std::vector<HistoryEntry>>;

    const std::vector<HistoryEntry>& entries() const { return *entries_.value(); }
    // Observers hear every change, with the new list.
    const platform::concurrency::Published<Snapshot>& entriesPublisher() const { return entries_; }

    // Puts the entry first; when that makes more than 2,000, the oldest go, with their
    // recordings.
    void add(HistoryEntry entry);
    // Replaces the text (only the text) of the entry with that identifier; nothing at all,
    // not even a write, when there is none.
    void updateText(const HistoryEntry& entry, std::string text);
    // Removes every entry with that identifier and the recording the given entry names.
    void deleteEntry(const HistoryEntry& entry);
    // Empties the history and the Recordings folder, also of files no entry names, and removes
    // every other file that holds a dictation: the copy of a history that was not read whole
    // ("history.unreadable.json"), what an interrupted copy left, the writes of the history
    // that were cut short, and in the other folder the history, its copy, its writes and its
    // recordings. It waits for the emptied list to be written, so that it knows whether
    // the history file still holds dictations.
    // What could not be removed or emptied is logged and named by leftBehindNotice(), until the
    // next call; what it removed is no longer named as left open.
    void deleteAll();
    // Whether any file the history keeps holds a dictation, so that there is something to
    // delete: an entry, anything in the Recordings folder, the copy of a history that was not
    // read whole, what an interrupted copy left, a write cut short that the start left, what
    // the other folder held at the start, or what deleteAll() could not remove.
    bool keepsDictations() const;

    // For tests and benchmarks: blocks until the writes asked for so far are done. Answers
    // false if that does not happen within `safetyLimit` of real time.
    bool drain(std::chrono::milliseconds safetyLimit = std::chrono::seconds(30));

    // Whether the name is one this store deletes inside the Recordings folder: a plain file
    // name, not empty, not "." or "..", without a "/" or a NUL character.
    static bool isPlainFileName(std::string_view name);

    // The notices as they stand; observers hear every change.
    const platform::concurrency::Published<Notices>& noticesPublisher() const { return notices_; }
    // What the user is told when the file was not read whole and a copy of it was kept,
    // naming the copy; none otherwise.
    const std::optional<std::string>& unreadNotice() const { return notices_.value().unread; }
    // What the user is told when a file or folder of the history (or beside it) that other
    // users can open could not be made the user's alone at the start, naming each; none
    // otherwise.
    const std::optional<std::string>& leftOpenNotice() const { return notices_.value().leftOpen; }
    // What the user is told when deleteAll() could not remove a file or folder that holds
    // dictations, naming them as a notice does (see NamedPlaces; the log names each); none
    // otherwise.
    const std::optional<std::string>& leftBehindNotice() const {
        return notices_.value().leftBehind;
    }
    // What the user is told when the start took dictations from writes of the history cut
    // short, saying how many and where the rest of those writes is kept; none otherwise, and
    // none after deleteAll().
    const std::optional<std::string>& recoveredNotice() const { return notices_.value().recovered; }
    // What the user is told while files named as writes of the history that are not the
    // user's own lie beside it, left as they are, naming them; none otherwise.
    const std::optional<std::string>& notOwnNotice() const { return notices_.value().notOwn; }
    // What the user is told while writes of the history larger than any history lie beside it,
    // left unread, naming them; none otherwise.
    const std::optional<std::string>& tooLargeNotice() const { return notices_.value().tooLarge; }
    // What the user is told when the history's folder can neither be made nor opened, so that
    // the lock on it cannot be had and its writes cut short cannot be found: where, and why;
    // none otherwise.
    const std::optional<std::string>& cannotKeepNotice() const {
        return notices_.value().cannotKeep;
    }
    // What the user is told when the other folder held a dictation at the start, naming it and
    // the history's folder; none otherwise, and none after deleteAll().
    const std::optional<std::string>& otherHistoryNotice() const {
        return notices_.value().otherHistory;
    }

  private:
    void publish(std::vector<HistoryEntry> entries);
    // Writes `entries` on the queue; `previous`, the list it replaces, is let go there too, so
    // that freeing two thousand entries never holds up the main thread.
    void save(Snapshot entries, Snapshot previous);
    void deleteRecording(const std::optional<std::string>& recordingFile) const;
    // Removes everything deleteAll() removes but the history file's entries; answers what it
    // could not remove.
    std::vector<std::filesystem::path> removeKeptFiles() const;
    // Writes the empty list on the queue, letting `previous` go there, and, when it holds the
    // history's folder, removes the writes of the history that were cut short, once no write of
    // its own is under way; answers what still holds dictations afterwards: the history file,
    // those writes.
    std::vector<std::filesystem::path> emptyHistoryFile(Snapshot previous);
    // Recovers what writes cut short left, and reads the file into the entries, setting aside
    // what could not be read; answers what the user is told about that.
    struct Loaded {
        std::optional<std::string> unread;
        std::optional<std::string> recovered;
    };
    Loaded load();

    Locations locations_;
    // Held by the store that writes the history (the running copy's), which alone acts on the
    // writes cut short.
    std::unique_ptr<platform::files::FolderLock> writer_;
    platform::concurrency::Published<Snapshot> entries_{
        std::make_shared<const std::vector<HistoryEntry>>()};
    // Writes of the history cut short that its start left where they are.
    std::vector<std::filesystem::path> leftWrites_;
    // Files named as writes that are not the user's own, or second names of files, and writes
    // too large to be read, which its start left as they are.
    std::vector<std::filesystem::path> notOwn_;
    std::vector<std::filesystem::path> otherNames_;
    std::vector<std::filesystem::path> tooLarge_;
    // Why the history cannot be kept in its folder; none when it can.
    std::optional<std::string> cannotKeep_;
    // Whether the other folder held a dictation at the start, and still may.
    bool otherHoldsDictations_ = false;
    // The items named by the notices.
    std::vector<std::filesystem::path> leftOpen_;
    std::vector<std::filesystem::path> leftBehind_;
    platform::concurrency::Published<Notices> notices_;
    // Last, so that it goes first, with any write still queued on it.
    platform::time::TimerQueue queue_{"talvoro.history"};
};

}  // namespace talvoro
