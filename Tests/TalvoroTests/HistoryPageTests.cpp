/*
 * Tests the history page against a store in a test folder, a controller that records its calls and
 * a simulated file opener. The page takes its entries from the store, and the search text and the
 * delete confirmation from the drafts, which the tests set or read directly. Copying goes out
 * through the controller and showing folders through the opener, so the tests check the recorded
 * calls. Files on disk are checked where deleting or opening is meant to change them.
 */
#include "Talvoro/HistoryPage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/Workspace/SimulatedFileOpener.h"
#include "Platform/Files/FileManager.h"
#include "TalvoroTestSupport/RecordingPageController.h"
#include "TalvoroTests/StoreTestFolders.h"

namespace talvoro {
namespace {

using Request = platform::workspace::SimulatedFileOpener::Request;
namespace files = platform::files;

// The fixed figures make captions predictable: 3.24 is shown as 3.2 seconds, and the date is 12
// December 2026, 10:53:35 UTC.
HistoryEntry entry(std::string text, std::string rawText = "",
                   std::optional<std::string> app = std::nullopt,
                   std::optional<std::string> recording = std::nullopt) {
    HistoryEntry made;
    made.text = std::move(text);
    made.rawText = std::move(rawText);
    made.appName = std::move(app);
    made.recordingFile = std::move(recording);
    made.audioSeconds = 3.24;
    made.latencyMs = 412;
    made.date = std::chrono::system_clock::time_point(std::chrono::seconds(1797072815));
    return made;
}

class HistoryPageTest : public ::testing::Test {
  protected:
    HistoryPageTest() { files::createDirectory(recordings()); }
    std::filesystem::path recordings() const { return folders.root / "support/Recordings"; }
    std::vector<std::string> texts(const std::vector<HistoryEntry>& entries) const {
        std::vector<std::string> result;
        for (const auto& each : entries) {
            result.push_back(each.text);
        }
        return result;
    }
    // Adds oldest first, so the store lists them in the order given.
    void fill(std::vector<HistoryEntry> entries) {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            history.add(*it);
        }
    }

    // The order of members matters: the store, the page and recordings() need the root of folders,
    // and the page is built from the four members before it. So folders must stay first and page
    // last.
    testing::StoreTestFolders folders;
    HistoryStore history{{folders.root / "support/history.json", recordings()}};
    FormDrafts drafts{std::make_shared<platform::concurrency::MainQueue>()};
    testing::RecordingPageController controller;
    platform::workspace::SimulatedFileOpener opener;
    HistoryPage page{controller, history, drafts, opener, recordings()};
};

TEST_F(HistoryPageTest, AnEmptyHistoryCountsZeroAndCannotBeDeleted) {
    EXPECT_EQ(page.summary(), "0 dictations, 0 words");
    EXPECT_TRUE(page.filtered().empty());
    EXPECT_FALSE(page.canDeleteAll());
    // With nothing to delete, asking is ignored and no confirmation is raised.
    page.askToDeleteAll();
    EXPECT_FALSE(drafts.confirmDelete.value());
}

TEST_F(HistoryPageTest, OneDictationOfOneWordIsCountedInTheSingular) {
    fill({entry("Hello", "hello")});
    EXPECT_EQ(page.summary(), "1 dictation, 1 word");
}

TEST_F(HistoryPageTest, TheSearchLooksOnlyAtThePastedTextUntrimmed) {
    fill({entry("Call Nadia tomorrow", "call nadia tomorrow"), entry("oneword", "heard words"),
          entry("two  words\n\tand more", "", "Nadia's App")});
    // Matching ignores case but keeps blanks: a single space finds the two texts that contain one,
    // and not oneword. The words heard and App occur only in a raw text and an app name, so they
    // find nothing. The 8 words of the summary are 3 + 1 + 4.
    const struct {
        const char* search;
        std::vector<std::string> found;
    } cases[] = {
        {"", {"Call Nadia tomorrow", "oneword", "two  words\n\tand more"}},
        {"NADIA", {"Call Nadia tomorrow"}},
        {"heard", {}},
        {" ", {"Call Nadia tomorrow", "two  words\n\tand more"}},
        {"nadia ", {"Call Nadia tomorrow"}},
        {"App", {}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        drafts.search.set(c.search);
        EXPECT_EQ(texts(page.filtered()), c.found) << '"' << c.search << '"';
        EXPECT_EQ(page.summary(), "3 dictations, 8 words") << "the summary counts everything";
        EXPECT_TRUE(page.canDeleteAll());
    }
}

TEST_F(HistoryPageTest, WordsAreRunsBetweenWhiteSpace) {
    // The no-break space U+00A0 ends a word, so that text has three. Combining accents do not, so
    // letters built from two code points stay within one word.
    const std::pair<const char*, std::size_t> cases[] = {
        {"", 0},
        {"   ", 0},
        {"one", 1},
        {" one  two\n\nthree\t", 3},
        {"no\u00A0break space", 3},
        {"e\u0301te\u0301 a\u0300", 2},
    };
    for (const auto& [text, words] : cases) {
        EXPECT_EQ(HistoryPage::wordCount(text), words) << '"' << text << '"';
    }
}

TEST_F(HistoryPageTest, CaptionsJoinTheirPartsWithMiddleDots) {
    auto withApp = entry("x", "", "Mail");
    const std::string caption = HistoryPage::caption(withApp, "en_US", "UTC");
    EXPECT_TRUE(caption.starts_with("Dec 12, 2026")) << caption;
    EXPECT_TRUE(caption.ends_with(" \u00B7 Mail \u00B7 3.2s audio \u00B7 412 ms")) << caption;

    const auto withoutApp = HistoryPage::caption(entry("x"), "en_US", "UTC");
    // Locale data differ in the space before AM, either narrow and no-break or ordinary, so both
    // are accepted.
    EXPECT_TRUE(withoutApp.ends_with(":53\u202FAM \u00B7 3.2s audio \u00B7 412 ms") ||
                withoutApp.ends_with(":53 AM \u00B7 3.2s audio \u00B7 412 ms"))
        << withoutApp;

    // An absent name takes its separator with it, as above; an empty one leaves two dots with
    // nothing between them.
    auto emptyApp = entry("x", "", "");
    EXPECT_TRUE(HistoryPage::caption(emptyApp, "en_US", "UTC")
                    .ends_with(" \u00B7  \u00B7 3.2s audio \u00B7 412 ms"))
        << "an empty name still takes its place";

    auto large = entry("");
    large.audioSeconds = 1e9;
    large.latencyMs = std::numeric_limits<std::int64_t>::max();
    EXPECT_TRUE(HistoryPage::caption(large, "en_US", "UTC")
                    .ends_with(" \u00B7 1000000000.0s audio \u00B7 9223372036854775807 ms"));
    // The nearest double to 0.05 lies just above it, so one decimal rounds up to 0.1.
    large.audioSeconds = 0.05;
    EXPECT_TRUE(HistoryPage::caption(large, "en_US", "UTC").find(" 0.1s audio") !=
                std::string::npos);
}

TEST_F(HistoryPageTest, CopyingHandsTheTextOrWhatTheModelHeardToTheController) {
    const auto made = entry("Pasted text", "pasted text raw");
    page.copy(made);
    page.copyWhatTheModelHeard(made);
    EXPECT_EQ(controller.calls,
              (std::vector<std::string>{"copy:Pasted text", "copy:pasted text raw"}));
}

TEST_F(HistoryPageTest, TheMenuOffersTheRecordingOnlyWhenThereIsOne) {
    using Item = HistoryPage::MenuItem;
    // The menu goes by the recording name in the entry alone; a.wav does not exist on disk here.
    EXPECT_EQ(HistoryPage::contextMenu(entry("x")),
              (std::vector<Item>{Item::copy, Item::copyWhatTheModelHeard, Item::separator,
                                 Item::deleteEntry}));
    EXPECT_EQ(HistoryPage::contextMenu(entry("x", "", std::nullopt, "a.wav")),
              (std::vector<Item>{Item::copy, Item::copyWhatTheModelHeard, Item::showRecording,
                                 Item::separator, Item::deleteEntry}));
    EXPECT_EQ(page.title(Item::showRecording), "Show Recording in Files");
    EXPECT_EQ(page.showRecordingsTitle(), "Show Recordings in Files");
    // The desktop's own name for its file manager.
    opener.setFileManagerName("Dolphin");
    // The same page gives the new title at once, so the name must be asked for at each call and
    // not kept.
    EXPECT_EQ(page.title(Item::showRecording), "Show Recording in Dolphin");
    EXPECT_EQ(page.showRecordingsTitle(), "Show Recordings in Dolphin");
}

TEST_F(HistoryPageTest, ARecordingIsShownOnlyByAPlainNameInsideTheFolder) {
    // Only a bare file name is let through. Names with a separator or a nul, the two dot names and
    // an empty name are refused, even sub/take.wav, which lies inside the folder. Whether the file
    // exists plays no part, as the last case shows. The nul needs the explicit length of 3, or the
    // name would end as a plain a and pass.
    const struct {
        std::optional<std::string> name;
        bool shown;
    } cases[] = {
        {"take.wav", true},
        {std::nullopt, false},
        {"", false},
        {".", false},
        {"..", false},
        {"../history.json", false},
        {"/etc/passwd", false},
        {"sub/take.wav", false},
        {std::string("a\0b", 3), false},
        {"missing-but-plain.wav", true},
    };
    std::vector<Request> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(page.showRecording(entry("x", "", std::nullopt, c.name)), c.shown)
            << (c.name ? *c.name : "(none)");
        if (c.shown) {
            expected.push_back({"reveal", recordings() / *c.name});
        }
    }
    // The full list is compared, so a refused name must not reach the opener at all.
    EXPECT_EQ(opener.requests(), expected);
}

TEST_F(HistoryPageTest, TheRecordingsFolderOpensEvenBeforeAnyRecording) {
    // Takes away the folder the fixture made, so the page has to make it again before opening it.
    files::removeItem(recordings());
    page.showRecordingsFolder();
    EXPECT_TRUE(files::isDirectory(recordings()));
    EXPECT_EQ(opener.requests(), (std::vector<Request>{{"folder", recordings()}}));
}

// A desktop without a program for folders shows nothing: the page says where to look, until
// a later request shows them.
TEST_F(HistoryPageTest, WhenNothingOpensFoldersThePageSaysWhereTheRecordingsAre) {
    page.showRecordingsFolder();
    EXPECT_EQ(page.openNotice().value(), std::nullopt);
    opener.setHandled(false);
    page.showRecordingsFolder();
    EXPECT_EQ(page.openNotice().value(),
              "No program on this computer opens folders. The "
              "recordings are in " +
                  recordings().string() + ".");
    // The name is a plain one, so false here comes from the opener, which handled nothing; the
    // notice then gives the path of the one file instead of the folder.
    EXPECT_FALSE(page.showRecording(entry("x", "", std::nullopt, "take.wav")));
    EXPECT_EQ(page.openNotice().value(),
              "No program on this computer opens folders. The "
              "recording is " +
                  (recordings() / "take.wav").string() + ".");
    opener.setHandled(true);
    page.showRecordingsFolder();
    EXPECT_EQ(page.openNotice().value(), std::nullopt);
}

TEST_F(HistoryPageTest, DeletingOneEntryTakesOnlyItAndItsRecording) {
    files::createFile(recordings() / "a.wav", "a");
    files::createFile(recordings() / "b.wav", "b");
    fill({entry("same", "", std::nullopt, "a.wav"), entry("same", "", std::nullopt, "b.wav")});
    // Both entries have the same text, so deleting by text would take the two. The first in the
    // list is the one with a.wav, as fill keeps the order given.
    page.deleteEntry(history.entries()[0]);
    ASSERT_EQ(history.entries().size(), 1U);
    EXPECT_EQ(history.entries()[0].recordingFile, "b.wav");
    EXPECT_FALSE(files::fileExists(recordings() / "a.wav"));
    EXPECT_TRUE(files::fileExists(recordings() / "b.wav"));
}

TEST_F(HistoryPageTest, DeletingAllWaitsForTheConfirmation) {
    files::createFile(recordings() / "a.wav", "a");
    // No entry names this recording, yet it must go with the rest: deleting all is not limited to
    // the recordings that entries name.
    files::createFile(recordings() / "stray.wav", "s");
    fill({entry("one", "", std::nullopt, "a.wav"), entry("two")});
    drafts.search.set("nothing matches");
    EXPECT_TRUE(page.canDeleteAll()) << "whatever the search shows";

    page.askToDeleteAll();
    EXPECT_TRUE(drafts.confirmDelete.value());
    page.cancelDeleteAll();
    EXPECT_FALSE(drafts.confirmDelete.value());
    EXPECT_EQ(history.entries().size(), 2U);
    EXPECT_TRUE(files::fileExists(recordings() / "a.wav"));

    page.askToDeleteAll();
    page.confirmDeleteAll();
    EXPECT_FALSE(drafts.confirmDelete.value());
    EXPECT_TRUE(history.entries().empty());
    EXPECT_FALSE(files::fileExists(recordings() / "a.wav"));
    EXPECT_FALSE(files::fileExists(recordings() / "stray.wav"));
    EXPECT_FALSE(page.canDeleteAll());
}

}  // namespace
}  // namespace talvoro
