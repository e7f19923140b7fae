// The windows long audio is cut into: one for audio up to a window, then windows a step apart
// until one reaches the end, the last one cut short there.

#include "Sonavex/ASR/Shared/LongAudioWindows.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using sonavex::longAudioWindows;
using sonavex::SampleWindow;

// The second number of a window is its length, not its end. Cutting stops once a window reaches
// the end: 240000 samples need one window, although another could start at 192000. With 1040001
// samples the second window ends at 1040000, one short, so a third starts at 960000 with the
// remaining 80001. Empty audio still yields one window, of length 0.
TEST(LongAudioWindowsTest, WindowsAStepApartUntilOneReachesTheEnd) {
    struct Case {
        const char* name;
        std::int64_t samples, window, step;
        std::vector<SampleWindow> windows;
    };
    const Case cases[] = {
        {"empty audio", 0, 240000, 192000, {{0, 0}}},
        {"shorter than a window", 1000, 240000, 192000, {{0, 1000}}},
        {"one whole window", 240000, 240000, 192000, {{0, 240000}}},
        {"one sample more", 240001, 240000, 192000, {{0, 240000}, {192000, 48001}}},
        {"35 s windows every 30 s", 1000000, 560000, 480000, {{0, 560000}, {480000, 520000}}},
        {"the second window ends with the audio",
         1040000,
         560000,
         480000,
         {{0, 560000}, {480000, 560000}}},
        {"three windows",
         1040001,
         560000,
         480000,
         {{0, 560000}, {480000, 560000}, {960000, 80001}}},
        {"windows side by side", 25, 10, 10, {{0, 10}, {10, 10}, {20, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(longAudioWindows(c.samples, c.window, c.step), c.windows);
    }
}

// A step of 0 or less would never move forward, and a step of 11 with windows of 10 would skip a
// sample between neighbours. A step equal to the window is allowed.
TEST(LongAudioWindowsTest, AStepThatCouldNotCoverTheAudioIsRefused) {
    EXPECT_THROW(longAudioWindows(100, 10, 0), std::invalid_argument);
    EXPECT_THROW(longAudioWindows(100, 10, -5), std::invalid_argument);
    EXPECT_THROW(longAudioWindows(100, 10, 11), std::invalid_argument);
}
