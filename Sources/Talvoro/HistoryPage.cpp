/*
 * Carries out what the history page's controls ask for. The reading functions work from the
 * store's current list and the drafts' search text at each call and keep no result, so a caller
 * has to ask again after either changes. Copying goes through the page controller, deletion
 * through the store, and showing files through the file opener, whose answer becomes the published
 * notice. Deleting everything takes two steps that share the confirmation flag in the drafts:
 * asking sets it, and confirming or cancelling clears it.
 */
#include "Talvoro/HistoryPage.h"

#include <array>
#include <charconv>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/LocalizedSearch.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Platform/Time/DateFormatting.h"

namespace talvoro {

namespace {

// One decimal, with a point whatever the process's C locale says.
std::string oneDecimal(double value) {
    // The largest double in fixed notation has 309 digits before the point, so sign, point and one
    // decimal still fit.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, 1);
    if (result.ec != std::errc()) {
        return "0.0";
    }
    // std::to_chars writes no terminating NUL, so the length has to come from the end pointer.
    return std::string(buffer.data(), result.ptr);
}

// "1 word", "2 words": the count with its noun, singular for one.
std::string counted(std::size_t count, std::string_view noun) {
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace

std::vector<HistoryEntry> HistoryPage::filtered() const {
    const std::string& search = drafts_.search.value();
    if (search.empty()) {
        // The caller gets a copy, so its rows outlive the list the store replaces at the next
        // change.
        return history_.entries();
    }
    std::vector<HistoryEntry> result;
    for (const auto& entry : history_.entries()) {
        if (platform::text::localizedCaseInsensitiveContains(entry.text, search)) {
            result.push_back(entry);
        }
    }
    return result;
}

std::size_t HistoryPage::wordCount(std::string_view text) {
    std::size_t words = 0;
    bool inWord = false;
    for (const char32_t scalar : platform::text::unicodeScalars(text)) {
        const bool space = platform::text::isWhiteSpace(scalar);
        // A word counts where it starts: "a  b" counts at "a" and at "b", giving 2, and the second
        // space changes nothing. Punctuation standing alone counts too, so "a - b" gives 3.
        if (!space && !inWord) {
            ++words;
        }
        inWord = !space;
    }
    return words;
}

std::string HistoryPage::summary() const {
    std::size_t words = 0;
    for (const auto& entry : history_.entries()) {
        words += wordCount(entry.text);
    }
    return counted(history_.entries().size(), "dictation") + ", " + counted(words, "word");
}

std::string HistoryPage::caption(const HistoryEntry& entry, std::string_view localeID,
                                 std::string_view timeZoneID) {
    return caption(entry, platform::time::AbbreviatedDateTimeFormatter(localeID, timeZoneID));
}

std::string HistoryPage::caption(const HistoryEntry& entry,
                                 const platform::time::AbbreviatedDateTimeFormatter& dates) {
    static constexpr std::string_view separator = " \u00B7 ";
    std::string caption = dates.format(entry.date);
    // Without a name its separator goes too, so two never stand side by side.
    if (entry.appName) {
        caption += std::string(separator) + *entry.appName;
    }
    caption += std::string(separator) + oneDecimal(entry.audioSeconds) + "s audio";
    caption += std::string(separator) + std::to_string(entry.latencyMs) + " ms";
    return caption;
}

std::vector<HistoryPage::MenuItem> HistoryPage::contextMenu(const HistoryEntry& entry) {
    std::vector<MenuItem> items{MenuItem::copy, MenuItem::copyWhatTheModelHeard};
    // Only the presence of a name is checked here; showRecording() may still refuse it.
    if (entry.recordingFile) {
        items.push_back(MenuItem::showRecording);
    }
    items.push_back(MenuItem::separator);
    items.push_back(MenuItem::deleteEntry);
    return items;
}

std::string HistoryPage::title(MenuItem item) const {
    switch (item) {
        case MenuItem::copy:
            return "Copy";
        case MenuItem::copyWhatTheModelHeard:
            return "Copy What the Model Heard";
        case MenuItem::showRecording:
            return "Show Recording in " + files_.fileManagerName();
        case MenuItem::separator:
            return "";
        case MenuItem::deleteEntry:
            return "Delete";
    }
    return "";
}

std::string HistoryPage::showRecordingsTitle() const {
    return "Show Recordings in " + files_.fileManagerName();
}

void HistoryPage::copy(const HistoryEntry& entry) {
    controller_.copy(entry.text);
}

void HistoryPage::copyWhatTheModelHeard(const HistoryEntry& entry) {
    controller_.copy(entry.rawText);
}

bool HistoryPage::showRecording(const HistoryEntry& entry) {
    // Checked before the join below, because appending an absolute path with "/" would replace the
    // folder altogether. A refusal leaves the current notice as it was.
    if (!entry.recordingFile || !HistoryStore::isPlainFileName(*entry.recordingFile)) {
        return false;
    }
    const auto recording = recordingsFolder_ / *entry.recordingFile;
    const bool shown = files_.revealFile(recording);
    noteOpened(shown, "The recording is ", recording);
    return shown;
}

void HistoryPage::deleteEntry(const HistoryEntry& entry) {
    history_.deleteEntry(entry);
}

void HistoryPage::showRecordingsFolder() {
    // Made on first use elsewhere too; made here as well so the folder opens even when nothing
    // has been recorded yet.
    try {
        platform::files::createDirectory(recordingsFolder_, true,
                                         platform::files::FileProtection::ownerOnly);
    } catch (const std::exception&) {
        // The file manager then shows what it can.
    }
    noteOpened(files_.openFolder(recordingsFolder_), "The recordings are in ", recordingsFolder_);
}

void HistoryPage::noteOpened(bool opened, std::string_view what,
                             const std::filesystem::path& shown) {
    // A success clears the notice an earlier failure left.
    if (opened) {
        openNotice_.set(std::nullopt);
        return;
    }
    // The desktop logged why; the user, who saw nothing happen, is told where to look.
    openNotice_.set("No program on this computer opens folders. " + std::string(what) +
                    shown.string() + ".");
}

bool HistoryPage::canDeleteAll() const {
    return history_.keepsDictations();
}

void HistoryPage::askToDeleteAll() {
    // Asked again here because the answer depends on files on disk, which can change after the
    // control was enabled.
    if (canDeleteAll()) {
        drafts_.confirmDelete.set(true);
    }
}

void HistoryPage::confirmDeleteAll() {
    // Waits for the history's queued writes and the emptied file, so the confirmation closes only
    // after that. It deletes whatever the flag says, so call it only from the confirmation.
    history_.deleteAll();
    drafts_.confirmDelete.set(false);
}

void HistoryPage::cancelDeleteAll() {
    drafts_.confirmDelete.set(false);
}

}  // namespace talvoro
