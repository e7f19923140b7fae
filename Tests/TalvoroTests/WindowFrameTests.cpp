/*
 * Checks how a window's frame is turned into text and back, how a window is placed on a screen,
 * and how the frame is kept in the user defaults. Parsing is strict, so a damaged entry reads as
 * no frame, and placement then falls back to the default size. A saved frame lends its size alone;
 * the position is worked out from the screen. The storage tests write real files, and one of them
 * makes the defaults folder unusable to see a save fail.
 */
#include "Talvoro/WindowFrame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "Talvoro/AppIdentity.h"
#include "TalvoroTests/StoreTestFolders.h"

namespace talvoro {
namespace {

using platform::defaults::UserDefaults;

TEST(WindowFrameTest, TextRoundTripsIncludingNegativePositions) {
    // Includes the smallest size, 1 by 1, and the largest width accepted, 100000; the next test
    // refuses 100001.
    for (const WindowFrame frame : {WindowFrame{0, 0, 640, 560}, WindowFrame{-1280, -40, 1, 1},
                                    WindowFrame{3000, 2000, 100000, 99999}}) {
        EXPECT_EQ(WindowFrame::parse(frame.text()), frame) << frame.text();
    }
    EXPECT_EQ(WindowFrame({12, -3, 700, 500}).text(), "12 -3 700 500");
}

TEST(WindowFrameTest, AnythingButFourPlaceableNumbersIsUnreadable) {
    // The format is exactly four whole numbers with single spaces between them and nothing around
    // them. Sizes must be above zero, while positions may be negative within a limit. Digits too
    // long for an int are refused, not wrapped round.
    const char* unreadable[] = {
        "",
        "garbage",
        "10 20 700",
        "10 20 700 500 9",
        "10 20 700 500 ",
        " 10 20 700 500",
        "10  20 700 500",
        "10,20,700,500",
        "10 20 700.5 500",
        "10 20 0 500",
        "10 20 700 -500",
        "10 20 100001 500",
        "1000001 20 700 500",
        "10 -1000001 700 500",
        "10 20 99999999999999999999 500",
        // The lowest int, whose magnitude no int holds.
        "-2147483648 20 700 500",
        "10 -2147483648 700 500",
        "{{10, 20}, {700, 500}}",
    };
    for (const char* text : unreadable) {
        // The quotes in the message make a leading or trailing space visible.
        EXPECT_EQ(WindowFrame::parse(text), std::nullopt) << '"' << text << '"';
    }
}

struct PlacementCase {
    const char* name;
    std::optional<WindowFrame> saved;
    WindowFrame screen;
    WindowFrame expected;
};

TEST(WindowFrameTest, PlacementKeepsTheSavedSizeWithinTheScreenAndCentresIt) {
    constexpr WindowFrame defaultSize{0, 0, 640, 560};
    constexpr WindowFrame minimum{0, 0, 560, 460};
    // Centring halves the room left over: (1280 - 640) / 2 = 320 and (800 - 560) / 2 = 120. With a
    // screen that starts at 1920, 30, its origin is added. The minimum wins over the screen: 560
    // by 460 on 500 by 400 would centre at -30, -30, so the position is held at the screen's
    // origin. An empty screen leaves the default size as it is.
    const PlacementCase cases[] = {
        {"nothing saved", std::nullopt, {0, 0, 1280, 800}, {320, 120, 640, 560}},
        {"saved size, saved position ignored",
         WindowFrame{5, 7, 700, 500},
         {0, 0, 1280, 800},
         {290, 150, 700, 500}},
        {"below the minimum", WindowFrame{0, 0, 100, 100}, {0, 0, 1280, 800}, {360, 170, 560, 460}},
        {"larger than the screen",
         WindowFrame{0, 0, 3000, 2000},
         {0, 0, 1280, 800},
         {0, 0, 1280, 800}},
        {"screen beside another, with a panel on top",
         std::nullopt,
         {1920, 30, 1280, 770},
         {1920 + 320, 30 + 105, 640, 560}},
        {"screen smaller than the minimum keeps the title on it",
         std::nullopt,
         {0, 0, 500, 400},
         {0, 0, 560, 460}},
        {"no screen known", std::nullopt, {0, 0, 0, 0}, {0, 0, 640, 560}},
    };
    for (const PlacementCase& c : cases) {
        EXPECT_EQ(placeWindow(c.saved, defaultSize, minimum, c.screen), c.expected)
            << c.name << ": " << placeWindow(c.saved, defaultSize, minimum, c.screen).text();
    }
}

class SavedWindowFrameTest : public ::testing::Test {
  protected:
    testing::StoreTestFolders folders;
    UserDefaults defaults = UserDefaults::standard(std::string(AppIdentity::kIdentifier));
    // Built from the defaults, so it has to be declared after them.
    SavedWindowFrame saved{defaults, "TalvoroMainWindow"};
};

TEST_F(SavedWindowFrameTest, SavesAsTextUnderItsNameAndLoadsItBack) {
    EXPECT_EQ(saved.load(), std::nullopt);
    EXPECT_TRUE(saved.save({10, 20, 700, 500}));
    EXPECT_EQ(defaults.text("TalvoroMainWindow"), "10 20 700 500");
    // A second object proves that the frame comes from the defaults and not from something the
    // first one remembers.
    EXPECT_EQ(SavedWindowFrame(defaults, "TalvoroMainWindow").load(),
              WindowFrame({10, 20, 700, 500}));
    EXPECT_EQ(SavedWindowFrame(defaults, "AnotherWindow").load(), std::nullopt);
}

TEST_F(SavedWindowFrameTest, AnEntryOfAnotherTypeOrUnreadableTextLoadsAsNone) {
    defaults.setNumber("TalvoroMainWindow", 640);
    EXPECT_EQ(saved.load(), std::nullopt);
    // The same characters that would load as text, so the type of the entry alone makes it
    // unreadable.
    defaults.setData("TalvoroMainWindow", "10 20 700 500");
    EXPECT_EQ(saved.load(), std::nullopt) << "data is not the text the frame is kept as";
    defaults.setText("TalvoroMainWindow", "10 20 0 0");
    EXPECT_EQ(saved.load(), std::nullopt);
    // Replacing the unreadable entry works as a first save would.
    EXPECT_TRUE(saved.save({1, 2, 600, 480}));
    EXPECT_EQ(saved.load(), WindowFrame({1, 2, 600, 480}));
}

TEST_F(SavedWindowFrameTest, AFrameThatCouldNotBeStoredIsTriedAgainOnTheNextSave) {
    const std::filesystem::path folder = UserDefaults::folder();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder.parent_path());
    // With a plain file at the folder's path nothing can be stored beneath it. The temporary
    // stream closes at the end of the statement, leaving the file in place.
    std::ofstream(folder) << "a file where the defaults folder belongs";
    EXPECT_FALSE(saved.save({10, 20, 700, 500}));

    std::filesystem::remove(folder);
    // Saves the same frame on purpose. Unchanged frames are skipped, so one remembered despite the
    // failure would never reach the disk.
    EXPECT_TRUE(saved.save({10, 20, 700, 500}));
    EXPECT_EQ(saved.load(), WindowFrame({10, 20, 700, 500}))
        << "the failed save did not count as stored";
}

TEST_F(SavedWindowFrameTest, AnUnchangedFrameIsNotWrittenAgain) {
    ASSERT_TRUE(saved.save({10, 20, 700, 500}));
    const auto written = testing::fileIdentity(defaults.filePath());
    EXPECT_TRUE(saved.save({10, 20, 700, 500}));
    EXPECT_EQ(testing::fileIdentity(defaults.filePath()), written);
    // A change of one in x must write again, which also shows that the file's identity does reveal
    // a write.
    EXPECT_TRUE(saved.save({11, 20, 700, 500}));
    EXPECT_NE(testing::fileIdentity(defaults.filePath()), written);
}

}  // namespace
}  // namespace talvoro
