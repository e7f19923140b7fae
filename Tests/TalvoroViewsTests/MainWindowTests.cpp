/*
 * Drives a real MainWindow through Qt and checks how it is shown, hidden, sized, saved and
 * painted. A test takes its sources from the fixture, builds the window on the rig's defaults,
 * calls showWindow(), lets things settle and then finds widgets by object name. State passes from
 * one window to a later one only through the defaults and the stores, so a second MainWindow on
 * the same rig stands for the next launch. Several tests also save a picture of the window in the
 * render folder, for people to look at.
 */
#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageLogContext>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Desktop/Workspace/SimulatedAddressOpener.h"
#include "Platform/Desktop/Workspace/SimulatedFileOpener.h"
#include "Platform/Files/FileManager.h"
#include "TalvoroTestSupport/PageTestRig.h"
#include "TalvoroViews/MainWindow.h"
#include "TalvoroViewsTests/ViewTestSupport.h"
#include "TestSupport/FilePermissions.h"

namespace talvoro::views {
namespace {

using platform::loginitems::LoginItemStatus;
using Page = MainWindowLayout::Page;
// The frame tests plant and read raw texts under this key. It is taken from the layout rather than
// written out again, so a renamed entry cannot leave the tests working on one that the window does
// not use.
constexpr std::string_view kFrameKey = MainWindowLayout::kFrameName;

class MainWindowTest : public testing::ViewTest {
  protected:
    // The members are built before this body runs, so rig.root exists by now. The history store,
    // on the other hand, was constructed before the folder was made here.
    MainWindowTest() { platform::files::createDirectory(recordings()); }

    std::filesystem::path recordings() const { return rig.root.path() / "Recordings"; }
    MainViewSources sources() { return sourcesWith(history); }
    // The braces fill MainViewSources by position, so the order here has to follow its
    // declaration. Only the history store varies between tests; the rest belongs to the fixture.
    // The update check does nothing, and the size callback answers zero bytes for whichever model
    // it is asked about.
    MainViewSources sourcesWith(HistoryStore& store) {
        return {rig.controller, rig.store,
                store,          {updates, "1.3", [] {}, "ostrelbimna.com"},
                rig.drafts,     addresses,
                files,          recordings(),
                std::nullopt,   [](kit::SpeechModel) { return std::int64_t{0}; }};
    }
    static QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // The controller's list of calls only grows during a test, so this is a running total and not
    // the number since the last look. Tests compare it with the number of times the window has
    // been shown so far.
    long refreshes() const {
        return std::count(rig.controller.calls.begin(), rig.controller.calls.end(),
                          "refreshPermissions");
    }
    // Qt lists hidden top-level widgets too, so a second main window that was made and then hidden
    // would still be counted here.
    static int mainWindows() {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            count += widget->objectName() == "mainWindow" ? 1 : 0;
        }
        return count;
    }

    // This has to stay the first member: the history store below takes its paths from rig.root,
    // and members are built in the order they are declared and destroyed in reverse.
    talvoro::testing::PageTestRig rig;
    HistoryStore history{{rig.root.path() / "history.json", recordings()}};
    platform::concurrency::Published<UpdateChecker::Status> updates{UpdateChecker::Status::idle()};
    platform::workspace::SimulatedFileOpener files;
    platform::workspace::SimulatedAddressOpener addresses;
};

TEST_F(MainWindowTest, LaterCallsBringBackTheOneWindowAndReadLoginItemAndPermissionsEachTime) {
    MainWindow main(sources(), rig.defaults);
    EXPECT_EQ(main.window(), nullptr) << "nothing is made before it is asked for";
    EXPECT_EQ(refreshes(), 0);

    main.showWindow();
    settle();
    QWidget* window = main.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isActiveWindow());
    EXPECT_EQ(window->windowTitle(), "Talvoro");
    EXPECT_EQ(refreshes(), 1);
    EXPECT_FALSE(rig.store.launchAtLogin());

    // Changes made elsewhere while the window was away show when it comes back.
    for (int call = 2; call <= 3; ++call) {
        window->close();
        // The status changes while the window is hidden, and only showWindow() can pick it up.
        // Call 2 finds it enabled, so launchAtLogin() is true and no approval is needed; call 3
        // finds requiresApproval, which turns both answers round. A status read just once would
        // fail at call 2.
        rig.loginItems.setStatus(call == 2 ? LoginItemStatus::enabled
                                           : LoginItemStatus::requiresApproval);
        main.showWindow();
        settle();
        EXPECT_EQ(main.window(), window) << "call " << call;
        EXPECT_EQ(mainWindows(), 1) << "call " << call;
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isActiveWindow());
        // The showing before the loop was the first, which is why the loop starts at 2: its
        // counter is then also the total of refreshes expected so far.
        EXPECT_EQ(refreshes(), call);
        EXPECT_EQ(rig.store.launchAtLogin(), call == 2);
        EXPECT_EQ(rig.store.launchAtLoginNeedsApproval(), call == 3);
    }

    // A minimised window comes out of the dock.
    window->showMinimized();
    settle();
    main.showWindow();
    settle();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    // Three showings came before, and bringing the window back from minimised counts like the
    // others, which makes four.
    EXPECT_EQ(refreshes(), 4);
}

TEST_F(MainWindowTest, ClosingOnlyHidesAndNeverEndsTheApplication) {
    MainWindow main(sources(), rig.defaults);
    main.showWindow();
    settle();
    // A QPointer turns null when its object is destroyed, so the check after the event loop can
    // tell a deleted window from a hidden one without touching a dangling pointer.
    QPointer<QWidget> window = main.window();
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // The application hears of its last window closing only while its event loop runs.
    bool closed = false;
    // The exit is queued from inside the first timer, after the close, so the loop gets a turn in
    // which the closing could end it. Were exit() called directly here, an application that quits
    // on its last closed window might go unnoticed.
    QTimer::singleShot(0, [&] {
        closed = window->close();
        QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
    });
    // Quitting through QCoreApplication::quit() makes exec() return 0, so the 7 shows that the
    // loop ended by the second timer and not by the closing.
    EXPECT_EQ(QApplication::exec(), 7) << "the event loop was ended by the closing";
    EXPECT_TRUE(closed);
    ASSERT_FALSE(window.isNull()) << "closing deleted the window";
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(lastClosed.count(), 0) << "closing the window would quit a tray application";
}

TEST_F(MainWindowTest, OpensAtTheDefaultSizeCentredAndCannotBeMadeSmallerThanTheMinimum) {
    MainWindow main(sources(), rig.defaults);
    main.showWindow();
    settle();
    QWidget* window = main.window();
    EXPECT_EQ(window->size(), QSize(640, 560));
    EXPECT_EQ(window->geometry().center(), screenArea().center());
    EXPECT_EQ(window->minimumSize(), QSize(560, 460));
    // Both sides are below the minimum, so a request for 300 by 200 has to end at 560 by 460 and
    // not merely be refused on one side.
    window->resize(300, 200);
    settle();
    EXPECT_EQ(window->size(), QSize(560, 460));
    EXPECT_GE(main.view()->minimumSize().width(), 560);
    EXPECT_GE(main.view()->minimumSize().height(), 440);
}

// One row of the table below: the name goes into failure messages, the callable puts the entry
// into the defaults, and the expected value is the size of the window after it is shown. The
// callable is a std::function because each row brings a lambda of its own type.
struct SavedFrameCase {
    const char* name;
    std::function<void(platform::defaults::UserDefaults&)> store;
    QSize expected;
};

TEST_F(MainWindowTest, OpensAtTheSavedSizeAndIgnoresAnUnreadableEntry) {
    // A readable entry is a text of four numbers: x, y, width and height. "5 6 700 500" gives 700
    // by 500, 100 by 90 is raised to 560 by 460, and 9000 by 9000 is cut to the screen's available
    // area. What cannot be read as a frame with a size falls back to 640 by 560. The last row
    // holds the very characters of the first, but stored as data instead of text, and so it falls
    // back as well.
    const SavedFrameCase cases[] = {
        {"saved", [](auto& d) { d.setText(kFrameKey, "5 6 700 500"); }, {700, 500}},
        {"smaller than the minimum",
         [](auto& d) { d.setText(kFrameKey, "5 6 100 90"); },
         {560, 460}},
        {"larger than the screen", [](auto& d) { d.setText(kFrameKey, "0 0 9000 9000"); },
         screenArea().size()},
        {"not a frame", [](auto& d) { d.setText(kFrameKey, "{{5, 6}, {700, 500}}"); }, {640, 560}},
        {"no size", [](auto& d) { d.setText(kFrameKey, "5 6 0 0"); }, {640, 560}},
        {"a number", [](auto& d) { d.setNumber(kFrameKey, 700); }, {640, 560}},
        {"data", [](auto& d) { d.setData(kFrameKey, "5 6 700 500"); }, {640, 560}},
    };
    // All rows write the same key of the same defaults, so each entry replaces the one before it
    // and must be in place before its window is built. The saved 5 6 or 0 0 is not where the
    // window opens: every row expects it centred on the screen.
    for (const SavedFrameCase& c : cases) {
        c.store(rig.defaults);
        MainWindow main(sources(), rig.defaults);
        main.showWindow();
        settle();
        EXPECT_EQ(main.window()->size(), c.expected) << c.name;
        // A window as large as the screen may be nudged by a pixel or two to fit its frame.
        EXPECT_LE((main.window()->geometry().center() - screenArea().center()).manhattanLength(), 4)
            << c.name;
        main.window()->hide();
    }
}

TEST_F(MainWindowTest, ResizingMovingAndClosingSaveTheFrameForTheNextLaunch) {
    {
        // The inner scope destroys this window before the next one is built, so the second window
        // can learn the size only from the defaults.
        MainWindow main(sources(), rig.defaults);
        main.showWindow();
        settle();
        EXPECT_EQ(rig.defaults.text(kFrameKey), std::nullopt)
            << "a window nobody has touched leaves the defaults alone";
        main.window()->resize(720, 580);
        settle();
        // value_or("") turns a missing entry into a text that should not parse, so the assertion
        // below stops the test instead of an empty optional being read. Only the size is compared,
        // because nothing in this test has placed the window yet.
        const auto saved = WindowFrame::parse(rig.defaults.text(kFrameKey).value_or(""));
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->width, 720);
        EXPECT_EQ(saved->height, 580);

        // No settle() stands between the new geometry and the reading of the entry. A save that
        // waited for the event loop would still leave the 720 by 580 frame there. The text lists
        // x, y, width and height in that order.
        main.window()->setGeometry(20, 30, 600, 470);
        main.window()->close();
        EXPECT_EQ(rig.defaults.text(kFrameKey), "20 30 600 470") << "closing saves at once";
    }
    MainWindow next(sources(), rig.defaults);
    next.showWindow();
    settle();
    EXPECT_EQ(next.window()->size(), QSize(600, 470));
}

TEST_F(MainWindowTest, AMaximisedWindowKeepsTheSizeTheUserGaveIt) {
    MainWindow main(sources(), rig.defaults);
    main.showWindow();
    settle();
    main.window()->setGeometry(40, 50, 610, 480);
    settle();
    main.window()->showMaximized();
    settle();
    // Without this assertion the test would prove nothing on a platform that ignores the request:
    // the frame would still be 40 50 610 480 simply because the window never grew. Once it is
    // maximised, the saved text must be the normal geometry and not that of the whole screen.
    ASSERT_TRUE(main.window()->isMaximized());
    main.window()->close();
    EXPECT_EQ(rig.defaults.text(kFrameKey), "40 50 610 480");
}

// A recording that "Delete All" cannot remove, with nothing in the list: the page offers to
// delete it, and once the user has confirmed, the window names it above every page.
TEST_F(MainWindowTest, WhatDeleteAllCouldNotRemoveIsNamedAboveThePages) {
    const auto recording = recordings() / "kept.wav";
    platform::files::writeAtomically(recording, "RIFF");
    testsupport::ImmutableItems immutable;
    if (!immutable.add(recording)) {
        GTEST_SKIP() << "a recording that cannot be removed needs the immutable attribute, "
                        "which this process or this file system may not set";
    }
    MainWindow main(sources(), rig.defaults);
    main.showWindow();
    settle();
    // The file is already on disk when the window opens, yet nothing is said about it: a recording
    // is named here only after an attempt to delete it has failed.
    auto* notices = find<QLabel>(main.window(), "notices");
    EXPECT_TRUE(notices->isHidden()) << notices->text().toStdString();
    auto* tabs = find<QTabWidget>(main.window(), "tabs");
    // Index 2 is the History page; ShowsTheFivePagesAsTabsStartingWithSetup pins the order of the
    // tabs.
    tabs->setCurrentIndex(2);
    auto* deleteAll = find<QPushButton>(tabs->currentWidget(), "deleteAll");
    ASSERT_TRUE(deleteAll->isEnabled()) << "a recording holds a dictation";

    // This is arranged before the click, since the click is what opens the dialog. Placed after
    // it, nothing would be waiting to press "confirm" when the dialog comes up.
    whenModal([](QWidget* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>("confirm"), Qt::LeftButton);
    });
    QTest::mouseClick(deleteAll, Qt::LeftButton);
    settle();
    EXPECT_FALSE(notices->isHidden());
    EXPECT_EQ(notices->text().toStdString(),
              "Talvoro could not delete these files and folders, which still hold dictations: " +
                  recording.string() + ".");
    EXPECT_TRUE(deleteAll->isEnabled()) << "offered again, to try once the file can go";
}

// A folder that refuses every change, with sixty recordings in it that other users can open:
// neither can be made the user's alone nor deleted. The notices name the folder once each, what
// could not be deleted first, and all of them can be read above the pages, which keep most of
// the window.
TEST_F(MainWindowTest, ManyPlacesToNameAreNamedByTheirFolderAndWhatCouldNotBeDeletedComesFirst) {
    const auto folder = rig.root.path() / "refusing";
    // This local hides the fixture's recordings() for the rest of the test, so from here on the
    // name means the folder inside "refusing".
    const auto recordings = folder / "Recordings";
    platform::files::createDirectory(recordings);
    testsupport::ImmutableItems immutable;
    std::vector<std::filesystem::path> refusing;
    for (int index = 0; index < 60; ++index) {
        const auto recording = recordings / ("recording " + std::to_string(index) + ".wav");
        platform::files::writeAtomically(recording, "RIFF");
        // Mode 0644 lets the group and everybody else read the file, which is what the second
        // notice is about. It is set, like the contents, before the item becomes immutable,
        // because an immutable file accepts neither a write nor a change of mode.
        std::filesystem::permissions(recording, std::filesystem::perms(0644));
        refusing.push_back(recording);
    }
    std::filesystem::permissions(recordings, std::filesystem::perms(0755));
    // The folder joins the list last, which makes 61 items: the 60 recordings and the folder that
    // holds them. With the folder immutable too, no entry can be removed from it.
    refusing.push_back(recordings);
    for (const auto& item : refusing) {
        if (!immutable.add(item)) {
            GTEST_SKIP() << "a folder that refuses changes needs the immutable attribute, which "
                            "this process or this file system may not set";
        }
    }
    // The store is built only now, when all 61 items already refuse changes, so anything it tries
    // on them must fail.
    HistoryStore refusingHistory({folder / "history.json", recordings});
    MainWindow main(sourcesWith(refusingHistory), rig.defaults);
    main.showWindow();
    settle();
    auto* tabs = find<QTabWidget>(main.window(), "tabs");
    tabs->setCurrentIndex(2);
    whenModal([](QWidget* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>("confirm"), Qt::LeftButton);
    });
    QTest::mouseClick(find<QPushButton>(tabs->currentWidget(), "deleteAll"), Qt::LeftButton);
    settle();

    auto* notices = find<QLabel>(main.window(), "notices");
    // Both sentences say 60 although 61 items refuse: the count covers what is inside the folder,
    // while the folder itself is given by its path. The failed deletion has to come first and the
    // open permissions second, each on a line of its own.
    EXPECT_EQ(notices->text().toStdString(),
              "Talvoro could not delete these files and folders, which still hold dictations: "
              "everything in " +
                  recordings.string() +
                  " (60 files and folders).\nOther users can open these files and folders, which "
                  "Talvoro could not make readable by you alone: " +
                  recordings.string() + " and everything in it (60 files and folders).");
    // Every line of it is in view, and the pages keep most of the window.
    auto* area = find<QScrollArea>(main.window(), "noticesArea");
    EXPECT_TRUE(area->isVisible());
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    // The two checks work as a pair. heightForWidth() is what the wrapped text needs at this
    // width, the label must be at least that tall, and the viewport at least as tall as the label.
    // If either failed, some lines would be out of view even with the scroll bar at zero.
    EXPECT_LE(notices->height(), area->viewport()->height()) << "the notices are cut";
    EXPECT_GE(notices->height(), notices->heightForWidth(notices->width()))
        << "the label is shorter than its text";
    EXPECT_GT(tabs->geometry().top(), area->geometry().bottom()) << "the pages cover the notices";
    EXPECT_GE(tabs->height(), main.window()->height() / 2);

    const QImage image = main.window()->grab().toImage();
    std::filesystem::create_directories(TALVORO_RENDER_DIR);
    EXPECT_TRUE(image.save(QString::fromStdString(
        (std::filesystem::path(TALVORO_RENDER_DIR) / "window-many-notices.png").string())));
    // The notices are drawn: their first line holds dark text on the window's background.
    const QPoint top = notices->mapTo(main.window(), QPoint(0, 0));
    // A blank strip holds hardly more than the background colour, while drawn letters add their
    // own colour and the shades along their edges. Every row of the first line is looked at, and
    // every second column, which is enough to hit the strokes. Window coordinates serve as image
    // coordinates, which holds at a device pixel ratio of 1.
    QSet<QRgb> colours;
    for (int y = top.y(); y < top.y() + notices->fontMetrics().height(); ++y) {
        for (int x = top.x(); x < top.x() + notices->width(); x += 2) {
            colours.insert(image.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 4) << "the first line of the notices looks blank";
}

// Notices that would take more than a third of the smallest window scroll there, their first
// line in view, and the pages keep the rest.
TEST_F(MainWindowTest, NoticesTallerThanAThirdOfTheWindowScrollWithTheirFirstLineInView) {
    std::vector<std::filesystem::path> open;
    for (int index = 0; index < 12; ++index) {
        // Each file lies in a "copy N" folder of its own, so the twelve do not shrink to one place
        // as sixty files in a single folder do in the test above. The long names make the text
        // wrap over many lines.
        open.push_back(rig.root.write("a folder another program keeps its own copies in/copy " +
                                          std::to_string(index) +
                                          " of the history/with the recordings of every "
                                          "dictation that went into it/first.wav",
                                      "RIFF"));
    }
    HistoryStore crowded({.historyFile = rig.root.path() / "crowded/history.json",
                          .recordingsFolder = rig.root.path() / "crowded/Recordings",
                          .interruptedCopy = {},
                          .leftOpenBeside = open});
    MainWindow main(sourcesWith(crowded), rig.defaults);
    main.showWindow();
    // At the smallest size the text wraps most and a third of the height is least, so this is
    // where the notices are surest to need scrolling.
    main.window()->resize(MainWindowLayout::kMinimumSize.width,
                          MainWindowLayout::kMinimumSize.height);
    settle();

    auto* notices = find<QLabel>(main.window(), "notices");
    EXPECT_TRUE(notices->text().startsWith("Other users can open these files and folders"));
    // Twelve places were handed over, so "and 7 more" means that five were named and the rest only
    // counted.
    EXPECT_TRUE(notices->text().endsWith(" and 7 more.")) << notices->text().toStdString();
    auto* area = find<QScrollArea>(main.window(), "noticesArea");
    // A scroll bar's maximum is above zero only when the content is taller than the viewport.
    // Without this check the limit of a third could hold merely because the text was short.
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << "the notices fit: nothing scrolls";
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    EXPECT_LE(area->height(), main.view()->height() / 3);
    auto* tabs = find<QTabWidget>(main.window(), "tabs");
    EXPECT_GT(tabs->geometry().top(), area->geometry().bottom()) << "the pages cover the notices";

    const QImage image = main.window()->grab().toImage();
    std::filesystem::create_directories(TALVORO_RENDER_DIR);
    EXPECT_TRUE(image.save(QString::fromStdString(
        (std::filesystem::path(TALVORO_RENDER_DIR) / "window-scrolling-notices.png").string())));
}

// What Qt says while the object lives: its warnings go to the test, not to standard error.
class QtMessages {
  public:
    // The previous handler is kept so that the destructor can put it back. The list is shared by
    // all objects of this class and outlives them, so it is emptied here; otherwise one table row
    // would be blamed for the messages of the row before.
    QtMessages() : previous_(qInstallMessageHandler(&QtMessages::record)) { said().clear(); }
    ~QtMessages() { qInstallMessageHandler(previous_); }
    // A copy would put the previous handler back a second time, possibly while the first object
    // was still meant to be recording.
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    // Those that are about a widget's size ("QWidget::setMinimumSize: (…) …").
    static std::vector<std::string> aboutSizes() {
        std::vector<std::string> found;
        for (const auto& message : said()) {
            // The text is matched from "Size: (" on, so the warnings of setMinimumSize and
            // setMaximumSize are both caught, whichever of the two the area was given.
            if (message.find("Size: (") != std::string::npos) {
                found.push_back(message);
            }
        }
        return found;
    }

  private:
    // Qt takes a plain function pointer as its handler, with no object to go with it, so record()
    // has to be static and needs a list it can reach without an instance.
    static std::vector<std::string>& said() {
        static std::vector<std::string> messages;
        return messages;
    }
    static void record(QtMsgType, const QMessageLogContext&, const QString& message) {
        said().push_back(message.toStdString());
    }

    QtMessageHandler previous_;
};

// The notices' area is fitted to what they need at every size of the window, and to nothing
// when there is nothing to tell, which is never a negative size: whether there never was a
// notice, or the last one went.
TEST_F(MainWindowTest, FittingTheNoticesSetsNoNegativeSizeWhenThereIsNothingToTell) {
    const auto folder = rig.root.path() / "unread";
    platform::files::createDirectory(folder / "Recordings");
    // The JSON stops in the middle of a string, so the file cannot be parsed. That gives this
    // store a notice from the start, as the assertion on the label's text confirms.
    platform::files::writeAtomically(folder / "history.json", "{\"text\": \"Nadia");
    HistoryStore unread({folder / "history.json", folder / "Recordings"});
    struct Case {
        const char* name;
        HistoryStore& history;
        // Deletes everything once the window is shown, which ends the only notice.
        bool deleteAll;
    };
    for (const Case& row :
         {Case{"never a notice", history, false}, Case{"the last notice gone", unread, true}}) {
        SCOPED_TRACE(row.name);
        // Declared before the window, this records what Qt says while the window is built and,
        // since locals are destroyed in reverse order, while it is taken down.
        QtMessages messages;
        MainWindow main(sourcesWith(row.history), rig.defaults);
        main.showWindow();
        settle();
        if (row.deleteAll) {
            ASSERT_FALSE(find<QLabel>(main.window(), "notices")->text().isEmpty());
            // Going to the store directly avoids the page's dialog. The window must then notice by
            // itself that its only notice has ended.
            row.history.deleteAll();
            settle();
        }
        // The area is fitted again when the window changes size, so both the smallest size and a
        // large one are tried with nothing to show.
        for (const auto& size :
             {QSize(MainWindowLayout::kMinimumSize.width, MainWindowLayout::kMinimumSize.height),
              QSize(1200, 900)}) {
            main.window()->resize(size);
            settle();
        }
        auto* area = find<QScrollArea>(main.window(), "noticesArea");
        EXPECT_TRUE(area->isHidden());
        EXPECT_GE(area->minimumHeight(), 0);
        EXPECT_GE(area->maximumHeight(), area->minimumHeight());
        // Comparing with an empty list, rather than asking whether it is empty, makes a failure
        // print the warnings themselves.
        EXPECT_EQ(QtMessages::aboutSizes(), std::vector<std::string>{});
    }
}

TEST_F(MainWindowTest, ShowsTheFivePagesAsTabsStartingWithSetup) {
    MainWindow main(sources(), rig.defaults);
    main.showWindow();
    settle();
    QTabWidget* tabs = main.view()->tabs();
    ASSERT_EQ(tabs->count(), 5);
    const char* titles[] = {"Setup", "Dictionary", "History", "Settings", "About"};
    QSet<qint64> icons;
    for (int index = 0; index < 5; ++index) {
        EXPECT_EQ(tabs->tabText(index), titles[index]);
        EXPECT_FALSE(tabs->tabIcon(index).isNull()) << titles[index];
        icons.insert(tabs->tabIcon(index).pixmap(16, 16).toImage().cacheKey());
    }
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(main.view()->currentPage(), Page::setup);
    EXPECT_NE(main.view()->findChild<QWidget*>("setup"), nullptr);
    EXPECT_NE(main.view()->findChild<QWidget*>("about"), nullptr);
}

TEST_F(MainWindowTest, ReopeningKeepsTheSelectedPageAndAHalfTypedTerm) {
    MainWindow main(sources(), rig.defaults);
    main.showWindow();
    settle();
    main.view()->showPage(Page::dictionary);
    settle();
    auto* term = find<QLineEdit>(main.window(), "newTerm");
    ASSERT_NE(term, nullptr);
    QTest::keyClicks(term, "Nadi");
    settle();
    // Return was not pressed, so "Nadi" is an unfinished entry. Afterwards it is looked for twice,
    // in the field and in the shared draft, which must agree.
    main.window()->close();
    settle();

    main.showWindow();
    settle();
    EXPECT_EQ(main.view()->currentPage(), Page::dictionary);
    EXPECT_EQ(find<QLineEdit>(main.window(), "newTerm")->text(), "Nadi");
    EXPECT_EQ(rig.drafts.newTerm.value(), "Nadi");

    // Here the window is closed without letting events run after the change of page, so the
    // selection must already be in place when showPage() returns.
    main.view()->showPage(Page::history);
    main.window()->close();
    main.showWindow();
    settle();
    EXPECT_EQ(main.view()->currentPage(), Page::history);
}

// Mean lightness of a band of rows of the image, across its middle column.
double lightness(const QImage& image, int fromRow, int toRow) {
    double sum = 0;
    for (int y = fromRow; y < toRow; ++y) {
        sum += QColor(image.pixel(image.width() / 2, y)).lightnessF();
    }
    // The band runs from fromRow up to but not including toRow. For an empty or reversed band the
    // sum stays 0 and the divisor is held at 1, so the result is 0 and not a division by zero.
    return sum / std::max(1, toRow - fromRow);
}

// A page taller than the window, at its top: its scroll bar's handle is drawn at the top, and
// as the handle, darker than the groove it leaves below.
TEST_F(MainWindowTest, AScrollBarAtTheTopDrawsItsHandleAtTheTop) {
    MainWindow main(sources(), rig.defaults);
    main.showWindow();
    main.view()->showPage(Page::settings);
    settle();
    auto* area = main.view()->tabs()->currentWidget()->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    auto* bar = area->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible()) << "the page fits: nothing to scroll";
    ASSERT_EQ(bar->value(), 0);
    const QImage image = bar->grab().toImage();
    // With a range starting at 0, the handle takes the share pageStep / (maximum + pageStep) of
    // the bar. For a bar 400 pixels high with a page step of 400 and a maximum of 100, that is 400
    // * 400 / 500 = 320 pixels, leaving 80 for the groove.
    const int handle = image.height() * bar->pageStep() / (bar->maximum() + bar->pageStep());
    // The bands compared below stay a few rows clear of the ends and of the border between handle
    // and groove. More than 8 rows of groove means at least 9, and after leaving out 3 at each end
    // there are still 3 to average.
    ASSERT_GT(image.height() - handle, 8) << "no groove left below the handle";
    EXPECT_LT(lightness(image, 4, handle - 4), lightness(image, handle + 3, image.height() - 3))
        << "the handle looks lighter than its groove, as if it were at the bottom";
}

TEST_F(MainWindowTest, RendersEveryPageInTheWindow) {
    MainWindow main(sources(), rig.defaults);
    main.showWindow();
    settle();
    for (const MainWindowLayout::Tab& tab : MainWindowLayout::kTabs) {
        main.view()->showPage(tab.page);
        settle();
        const QImage image = main.window()->grab().toImage();
        EXPECT_EQ(image.size(), main.window()->size()) << tab.title;
        QSet<QRgb> colours;
        // Every third pixel in both directions is enough to tell a drawn page from an empty one,
        // and keeps the scan to about a ninth of the pixels.
        for (int y = 0; y < image.height(); y += 3) {
            for (int x = 0; x < image.width(); x += 3) {
                colours.insert(image.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 8) << tab.title << " looks blank";
        std::filesystem::create_directories(TALVORO_RENDER_DIR);
        // The tab's title is part of the file name, as in "window-Setup.png", so each page keeps
        // its own picture and a new run replaces the old ones.
        const auto file = std::filesystem::path(TALVORO_RENDER_DIR) /
                          ("window-" + std::string(tab.title) + ".png");
        EXPECT_TRUE(image.save(QString::fromStdString(file.string())));
    }
}

}  // namespace
}  // namespace talvoro::views
