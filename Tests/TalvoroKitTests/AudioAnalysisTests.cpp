/*
 * Checks the level measurements and the choice of a cut point on synthetic recordings whose right
 * answers can be worked out by hand. Stretches of tone and silence are joined into samples, which
 * are measured in windows of 50 ms. The tests build up in that order: levels of windows, the
 * loudest window, the threshold below which a window is quiet, and last the split point, which
 * depends on that threshold. Most cases sit in tables, with a text that names the failing row.
 */
#include "TalvoroKit/AudioAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <vector>

#include "TestSupport/AudioTestSignals.h"

namespace talvoro::kit {

// GoogleTest finds this by argument-dependent lookup, so it stands outside the unnamed namespace
// below. Without it a failed comparison would not show the offset and pause in readable form.
void PrintTo(const AudioAnalysis::Split& split, std::ostream* stream) {
    *stream << "Split(offset: " << split.offset << ", pause: " << split.pause << ")";
}

namespace {

// A 50 ms window holds 800 samples at this rate, hence the factor 800 in the expected offsets.
constexpr int kRate = 16000;

// A stretch of a 440 Hz tone (22 whole periods per 50 ms window) at an amplitude; 0 is
// silence.
struct Stretch {
    double seconds;
    float amplitude;
};

std::vector<float> signal(const std::vector<Stretch>& stretches) {
    std::vector<float> samples;
    for (const auto& stretch : stretches) {
        // Rounded, not truncated: a product such as 0.85 * 16000 may come out just under the whole
        // number, and one lost sample would shift all later stretches against the windows.
        const auto frames = static_cast<std::size_t>(std::lround(stretch.seconds * kRate));
        const auto tone = audiotest::sine(440, kRate, frames, stretch.amplitude);
        samples.insert(samples.end(), tone.begin(), tone.end());
    }
    return samples;
}

std::vector<float> constant(std::size_t count, float value) {
    return std::vector<float>(count, value);
}

TEST(AudioAnalysisTest, WindowLevelsCoverFullWindowsOnly) {
    struct Case {
        std::size_t samples;
        int rate;
        std::size_t levels;
    };
    // The window is a twentieth of the rate, cut to whole samples and at least one: 40 Hz gives 2,
    // 39 Hz gives 1 and a rate of 0 still gives 1. Samples left over at the end yield no level, so
    // 1601 samples give 2.
    const Case cases[] = {
        {0, kRate, 0},    {799, kRate, 0},  {800, kRate, 1},
        {1600, kRate, 2}, {1601, kRate, 2}, {100, 40, 50},  // two samples a window at 40 Hz
        {10, 39, 10},                                       // one sample a window below 40 Hz
        {7, 0, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AudioAnalysis::windowLevels(constant(c.samples, 0.25f), c.rate).size(), c.levels)
            << c.samples << " samples at " << c.rate << " Hz";
    }
}

TEST(AudioAnalysisTest, WindowLevelsAreTheRMSOfEachWindow) {
    auto samples = constant(800, 0.5f);
    const auto tone = audiotest::sine(440, kRate, 800, 0.4f);
    samples.insert(samples.end(), tone.begin(), tone.end());
    const auto levels = AudioAnalysis::windowLevels(samples, kRate);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_FLOAT_EQ(levels[0], 0.5f);
    // A sine over whole periods has an RMS of its amplitude divided by the root of 2, here about
    // 0.283.
    EXPECT_NEAR(levels[1], 0.4f / std::sqrt(2.0f), 1e-4f);
}

TEST(AudioAnalysisTest, PeakWindowRMSCountsThePartialLastWindow) {
    struct Case {
        const char* what;
        std::vector<float> samples;
        float peak;
    };
    // The last 100 samples are averaged over their own number. Divided by a full 800 instead, a
    // partial window at 0.3 would come out near 0.106 and the peak would be missed.
    auto quietThenLoud = constant(800, 0.1f);
    quietThenLoud.resize(900, 0.3f);
    auto loudThenQuiet = constant(800, 0.3f);
    loudThenQuiet.resize(900, 0.1f);
    const Case cases[] = {
        {"no samples", {}, 0},
        {"a louder partial window of 100", quietThenLoud, 0.3f},
        {"a quieter partial window of 100", loudThenQuiet, 0.3f},
        {"less than a window", constant(10, -0.2f), 0.2f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(AudioAnalysis::peakWindowRMS(c.samples, kRate), c.peak) << c.what;
    }
}

TEST(AudioAnalysisTest, QuietLevelIsATenthOfThe90thPercentileWithAFloor) {
    std::vector<float> hundred;
    // Filled from 0.99 down to 0, so the percentile is right only if the levels are put in order
    // first.
    for (int i = 99; i >= 0; --i) {
        hundred.push_back(static_cast<float>(i) / 100);
    }
    struct Case {
        const char* what;
        std::vector<float> levels;
        float quiet;
    };
    // The index is nine tenths of the count: 90 of a hundred ascending levels is 0.90, and a tenth
    // of that is 0.09. Ten levels of 0.02 would give 0.002, so the floor of 0.006 takes over, as
    // it does for no levels.
    const Case cases[] = {
        {"no levels", {}, 0.006f},
        {"ten equal low levels", constant(10, 0.02f), 0.006f},
        {"ten levels: the largest is the percentile", {0.1f, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0}, 0.05f},
        {"a hundred levels: index 90", hundred, 0.09f},
        {"one level", {0.3f}, 0.03f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(AudioAnalysis::quietLevel(c.levels), c.quiet) << c.what;
    }
}

TEST(AudioAnalysisTest, SplitPointFindsTheRightPause) {
    using Split = AudioAnalysis::Split;
    struct Case {
        const char* what;
        std::vector<Stretch> stretches;
        // In seconds. A pause that began earlier counts only from here: 8.4 s is window 168, so
        // silence over windows 160 to 179 counts as 12 windows, 0.6 s, and is cut at 168 + 6 =
        // 174.
        double earliest;
        // In seconds; silence of 0.7 s is no candidate at 0.8, while 0.85 s is one.
        double minPause;
        // Allows a cut without a candidate, reported with a pause of 0. Such a cut is not bound by
        // earliest: with 11.95 s it still falls on window 189, at 9.45 s.
        bool force;
        // The offset counts samples and the pause seconds; nullopt means no cut.
        std::optional<Split> split;
    };
    // In the first row 9 s of tone fill windows 0 to 179 and the pause windows 180 to 197, so the
    // cut is at 180 + 9 = 189. In the row on the quietest stretch, the 0.06 tone has an RMS near
    // 0.042, above the quiet level of about 0.035, so it is no pause. It spans windows 280 to 329,
    // and the forced cut takes its middle, 305.
    const Case cases[] = {
        {"one pause of 0.9 s from 9 s: its middle",
         {{9, 0.5f}, {0.9, 0}, {2.1, 0.5f}},
         8.4,
         0.8,
         false,
         Split{800 * 189, 0.9}},
        {"two equal pauses: the earlier",
         {{9, 0.5f}, {0.9, 0}, {0.6, 0.5f}, {0.9, 0}, {1.6, 0.5f}},
         8.4,
         0.8,
         false,
         Split{800 * 189, 0.9}},
        {"a longer later pause beats a shorter earlier one",
         {{9, 0.5f}, {0.85, 0}, {0.65, 0.5f}, {1.0, 0}, {1.5, 0.5f}},
         8.4,
         0.8,
         false,
         Split{800 * 220, 1.0}},
        {"an even pause cuts at the later middle window",
         {{9, 0.5f}, {1.0, 0}, {2, 0.5f}},
         8.4,
         0.8,
         false,
         Split{800 * 190, 1.0}},
        {"a pause too short", {{9, 0.5f}, {0.7, 0}, {2.3, 0.5f}}, 8.4, 0.8, false, std::nullopt},
        {"a pause at the end is no candidate", {{10, 0.5f}, {1, 0}}, 8.4, 0.8, false, std::nullopt},
        {"forced, the cut falls in the pause at the end",
         {{10, 0.5f}, {1, 0}},
         8.4,
         0.8,
         true,
         Split{800 * 210, 0}},
        {"a candidate before a pause at the end wins",
         {{9, 0.5f}, {0.9, 0}, {1.1, 0.5f}, {1, 0}},
         8.4,
         0.8,
         true,
         Split{800 * 189, 0.9}},
        {"a pause from before earliest counts from earliest: too short",
         {{8, 0.5f}, {1, 0}, {3, 0.5f}},
         8.4,
         0.8,
         false,
         std::nullopt},
        {"a pause from before earliest counts from earliest: long enough",
         {{8, 0.5f}, {1, 0}, {3, 0.5f}},
         8.4,
         0.5,
         false,
         Split{800 * 174, 0.6}},
        {"earliest past the last window",
         {{9, 0.5f}, {0.9, 0}, {2.1, 0.5f}},
         12,
         0.8,
         false,
         std::nullopt},
        {"earliest at the last window, forced",
         {{9, 0.5f}, {0.9, 0}, {2.1, 0.5f}},
         11.95,
         0.8,
         true,
         Split{800 * 189, 0}},
        {"negative earliest walks from the start",
         {{1, 0.5f}, {0.9, 0}, {1, 0.5f}},
         -3,
         0.8,
         false,
         Split{800 * 29, 0.9}},
        {"forced in the quietest stretch of the second half",
         {{4, 0.5f}, {0.5, 0.2f}, {4, 0.5f}, {5.5, 0.2f}, {2.5, 0.06f}, {3.5, 0.2f}},
         8.4,
         0.8,
         true,
         Split{800 * 305, 0}},
        {"not forced: no pause",
         {{4, 0.5f}, {0.5, 0.2f}, {15.5, 0.5f}},
         8.4,
         0.8,
         false,
         std::nullopt},
        {"forcing needs more than four windows", {{0.2, 0}}, 0, 0.8, true, std::nullopt},
        {"five windows can be forced: the middle of the second half",
         {{0.25, 0}},
         0,
         0.8,
         true,
         Split{800 * 3, 0}},
        {"no full window", {{0.04, 0.5f}}, 0, 0.8, true, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto samples = signal(c.stretches);
        EXPECT_EQ(AudioAnalysis::splitPoint(samples, c.earliest, c.minPause, c.force, kRate),
                  c.split)
            << c.what;
    }
}

TEST(AudioAnalysisTest, SplitPointJudgesQuietAgainstTheRecordingsOwnLevel) {
    // The same pause, at a level that is quiet next to loud speech but not next to soft
    // speech.
    const auto loud = signal({{9, 0.8f}, {0.9, 0.03f}, {2.1, 0.8f}});
    // The pause has an RMS near 0.021. Speech at 0.8 puts the quiet level near 0.057, above it;
    // speech at 0.1 puts it near 0.007, below it. The pause fills 18 of 240 windows, too few to
    // move the 90th percentile off the speech.
    const auto soft = signal({{9, 0.1f}, {0.9, 0.03f}, {2.1, 0.1f}});
    EXPECT_TRUE(AudioAnalysis::splitPoint(loud, 8.4, 0.8, false, kRate).has_value());
    EXPECT_FALSE(AudioAnalysis::splitPoint(soft, 8.4, 0.8, false, kRate).has_value());
}

}  // namespace
}  // namespace talvoro::kit
