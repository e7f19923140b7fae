// The context-window planner: cores with whatever left and right context exists, the start and
// the end of a sequence, and the frames still read after a window.

#include "Sonavex/Shared/ContextWindowPlanner.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using sonavex::ContextWindowPlanner;
using Window = ContextWindowPlanner::Window;

TEST(ContextWindowPlannerTest, WindowsTakeTheContextThatExists) {
    struct Case {
        const char* name;
        std::int64_t core, left, right, coreStart, available;
        std::optional<Window> window;
    };
    // A window lists its start, the start and end of its core, and its own end. For the second
    // case these are 48 - 8 = 40, 48, 48 + 48 = 96 and 96 + 56 = 152; starts are held at 0 and
    // ends at the available frames.
    const Case cases[] = {
        {"first core: no left context", 48, 8, 56, 0, 200, Window{0, 0, 48, 104}},
        {"later core: all of it", 48, 8, 56, 48, 200, Window{40, 48, 96, 152}},
        {"left context short of the start", 48, 8, 56, 5, 200, Window{0, 5, 53, 109}},
        {"right context cut by the end", 48, 8, 56, 96, 160, Window{88, 96, 144, 160}},
        {"core cut by the end", 48, 8, 56, 144, 160, Window{136, 144, 160, 160}},
        {"core at the end", 48, 8, 56, 160, 160, std::nullopt},
        {"core past the end", 48, 8, 56, 170, 160, std::nullopt},
        {"no frames", 48, 8, 56, 0, 0, std::nullopt},
        {"no core", 0, 8, 56, 0, 100, std::nullopt},
        {"negative lengths count as none", 4, -3, -1, 8, 100, Window{8, 8, 12, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ContextWindowPlanner planner(c.core, c.left, c.right);
        EXPECT_EQ(planner.window(c.coreStart, c.available), c.window);
    }
}

TEST(ContextWindowPlannerTest, WholeCoresAndRightContextsAndTheFramesStillRead) {
    const ContextWindowPlanner planner(48, 8, 56);
    // 152 is the fewest frames that give the core at 48 its full right context: 48 + 48 + 56.
    const auto whole = *planner.window(48, 152);
    EXPECT_TRUE(planner.hasWholeCore(whole));
    EXPECT_TRUE(planner.hasWholeRightContext(whole));
    EXPECT_EQ(whole.leftContext(), 8);
    EXPECT_EQ(whole.coreLength(), 48);
    EXPECT_EQ(whole.rightContext(), 56);
    EXPECT_EQ(whole.length(), 112);

    // One frame fewer leaves 55 of 56 frames on the right, with the core untouched.
    const auto shortRight = *planner.window(48, 151);
    EXPECT_TRUE(planner.hasWholeCore(shortRight));
    EXPECT_FALSE(planner.hasWholeRightContext(shortRight));
    // With 90 frames the core ends after 42 of its 48 frames, leaving nothing for the right
    // context.
    const auto shortCore = *planner.window(48, 90);
    EXPECT_FALSE(planner.hasWholeCore(shortCore));
    EXPECT_EQ(shortCore.rightContext(), 0);

    // Without right context a short core has all the right context there is.
    const ContextWindowPlanner noRight(48, 8, 0);
    EXPECT_TRUE(noRight.hasWholeRightContext(*noRight.window(0, 10)));

    // The next core still reads 8 frames to its left, so frames from 96 - 8 = 88 on must be kept;
    // near the start the result stops at 0.
    EXPECT_EQ(planner.keepFrom(96), 88);
    EXPECT_EQ(planner.keepFrom(5), 0);
    EXPECT_EQ(planner.keepFrom(0), 0);
}
