#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/Published.h"
#include "Platform/Desktop/Workspace/FileOpener.h"
#include "Platform/Time/DateFormatting.h"
#include "Talvoro/FormDrafts.h"
#include "Talvoro/HistoryStore.h"
#include "Talvoro/PageController.h"

namespace talvoro {

// The History page without its widgets: the delivered dictations filtered by the search, the
// summary and each entry's caption, copying, the kept recordings in the file manager, and
// deleting one entry or everything after the confirmation. The list is the store's; the
// search and the confirmation live in the drafts.
//
// Used on the main thread only.
class HistoryPage {
  public:
    // A row's context menu, in order; a separator stands between the showing and the deleting.
    enum class MenuItem { copy, copyWhatTheModelHeard, showRecording, separator, deleteEntry };

    static constexpr std::string_view kConfirmationTitle = "Delete all history and recordings?";
    // Says what goes: every file that holds a dictation (see HistoryStore::deleteAll).
    static constexpr std::string_view kConfirmationMessage =
        "The history, the kept recordings, the copy of a history that could not be read and "
        "what an interrupted copy of Quibra's history left are deleted. This can't be undone.";

    // `recordingsFolder` is where kept recordings are (AppPaths::recordings() in the
    // application); the files are shown through `files`.
    HistoryPage(PageController& controller, HistoryStore& history, FormDrafts& drafts,
                platform::workspace::FileOpener& files, std::filesystem::path recordingsFolder)
        : controller_(controller),
          history_(history),
          drafts_(drafts),
          files_(files),
          recordingsFolder_(std::move(recordingsFolder)) {}

    // Every entry while the search is empty (one space is a search), else those whose pasted
    // text contains it, letter case ignored as the user's language does, newest first.
    std::vector<HistoryEntry> filtered() const;
    // "N dictations, M words" over the whole history.
    std::string summary() const;
    // Date and time, the application when known, the audio length and the latency, joined by
    // middle dots. `localeID` and `timeZoneID` are the user's when empty.
    static std::string caption(const HistoryEntry& entry, std::string_view localeID = {},
                               std::string_view timeZoneID = {});
    // The same with a formatter kept for a whole list.
    static std::string caption(const HistoryEntry& entry,
                               const platform::time::AbbreviatedDateTimeFormatter& dates);
    // Words: the runs of characters between white space.
    static std::size_t wordCount(std::string_view text);

    static std::vector<MenuItem> contextMenu(const HistoryEntry& entry);
    // The item's title; the file manager is named as the desktop names it.
    std::string title(MenuItem item) const;
    // "Show Recordings in " and the file manager's name.
    std::string showRecordingsTitle() const;

    // The row's copy button and the first menu item; the second copies what the model heard.
    void copy(const HistoryEntry& entry);
    void copyWhatTheModelHeard(const HistoryEntry& entry);
    // Points the file manager at the entry's recording. Refuses (answers false, shows
    // nothing) an entry without one, or whose name is not a plain file name: a name read from
    // the history file must never point outside the recordings folder.
    bool showRecording(const HistoryEntry& entry);
    void deleteEntry(const HistoryEntry& entry);
    void showRecordingsFolder();
    // Where the recordings are, said in the page when the desktop has no program that opens
    // folders and the last request to show them showed nothing; none when it showed them.
    const platform::concurrency::Published<std::optional<std::string>>& openNotice() const {
        return openNotice_;
    }

    // "Delete All History and Recordings…": enabled while any file the history keeps holds a
    // dictation (see HistoryStore::keepsDictations), whatever the search shows, also when the
    // list is empty; it only asks for the confirmation.
    bool canDeleteAll() const;
    void askToDeleteAll();
    // The confirmation's two ways out; both close it.
    void confirmDeleteAll();
    void cancelDeleteAll();

  private:
    PageController& controller_;
    HistoryStore& history_;
    FormDrafts& drafts_;
    // Says where `shown` is when the file manager did not show it.
    void noteOpened(bool opened, std::string_view what, const std::filesystem::path& shown);

    platform::workspace::FileOpener& files_;
    std::filesystem::path recordingsFolder_;
    platform::concurrency::Published<std::optional<std::string>> openNotice_;
};

}  // namespace talvoro
