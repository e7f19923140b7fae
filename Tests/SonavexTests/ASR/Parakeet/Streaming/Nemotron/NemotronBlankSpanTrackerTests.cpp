// The blank-span tracker on hand-made loudness: windows and their trailing part, the pre-roll,
// spans closed by two quiet windows, the overflow limit, what qualifies for a second decode,
// and the two switches read from every kind of value.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronBlankSpanTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/System/Environment.h"

namespace {

using sonavex::NemotronBlankSpanTracker;
using sonavex::NemotronClosedSpan;
using sonavex::NemotronRescueSwitches;
using sonavex::TokenTiming;

constexpr float threshold = 0.0025f;
constexpr std::size_t trackerWindow = NemotronBlankSpanTracker::windowSamples;

// A window's samples all hold one value that names it: loud ones 0.5 plus a thousandth per
// index, quiet ones a hundred-thousandth per index (below the threshold up to index 249).
float loudValue(std::size_t index) {
    return 0.5f + 0.001f * static_cast<float>(index);
}
float quietValue(std::size_t index) {
    return 0.00001f * static_cast<float>(index);
}

// Windows written as "L" (loud) and "q" (quiet); indices count from `firstIndex`.
std::vector<float> windows(const std::string& pattern, std::size_t firstIndex = 0) {
    std::vector<float> samples;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const std::size_t index = firstIndex + i;
        samples.insert(samples.end(), trackerWindow,
                       pattern[i] == 'L' ? loudValue(index) : quietValue(index));
    }
    return samples;
}

// The value of each window of some audio, to show which windows a span kept.
std::vector<float> windowValues(const std::vector<float>& audio) {
    std::vector<float> values;
    for (std::size_t start = 0; start < audio.size(); start += trackerWindow) {
        values.push_back(audio[start]);
    }
    return values;
}

struct Tracked {
    NemotronBlankSpanTracker tracker{threshold};
    std::vector<NemotronClosedSpan> closed;

    void track(const std::vector<float>& chunk, std::int64_t startFrame) {
        tracker.track(chunk, startFrame,
                      [this](NemotronClosedSpan span) { closed.push_back(std::move(span)); });
    }
};

TEST(NemotronBlankSpanTracker, OnlyWholeWindowsAreTracked) {
    Tracked shortChunk;
    shortChunk.track(std::vector<float>(trackerWindow - 1, 0.9f), 0);
    EXPECT_FALSE(shortChunk.tracker.isOpen());
    EXPECT_TRUE(shortChunk.tracker.preRoll().empty());

    // 14 windows and a loud trailing part that opens nothing; the pre-roll keeps the last three.
    Tracked chunk;
    auto samples = windows("qqqqqqqqqqqqqq");
    samples.insert(samples.end(), 500, 0.9f);
    chunk.track(samples, 0);
    EXPECT_FALSE(chunk.tracker.isOpen());
    EXPECT_EQ(windowValues(chunk.tracker.preRoll()),
              (std::vector<float>{quietValue(11), quietValue(12), quietValue(13)}));
}

TEST(NemotronBlankSpanTracker, ASpanHoldsItsPreRollItsWindowsAndTheTwoQuietOnesThatCloseIt) {
    Tracked t;
    // Frames 100 to 108 over two chunks; the span is loud at 105 and 106, quiet at 107 and 108.
    t.track(windows("qqqqqL"), 100);
    EXPECT_TRUE(t.tracker.isOpen());
    t.track(windows("Lqqq", 6), 106);
    ASSERT_EQ(t.closed.size(), 1u);
    const NemotronClosedSpan& span = t.closed[0];
    EXPECT_EQ(windowValues(span.audio),
              (std::vector<float>{quietValue(2), quietValue(3), quietValue(4), loudValue(5),
                                  loudValue(6), quietValue(7), quietValue(8)}));
    EXPECT_EQ(span.startFrame, 105);
    EXPECT_EQ(span.lastSpeechFrame, 106);
    EXPECT_EQ(span.speechWindows, 2);
    EXPECT_EQ(span.preRollFrames, 3);
    EXPECT_FALSE(span.overflowed);
    EXPECT_EQ(span.secondDecodeStartFrame(), 102);
    EXPECT_EQ(span.secondDecodeEndFrame(), 107);
    // Closing clears first: the window after it starts a new pre-roll.
    EXPECT_FALSE(t.tracker.isOpen());
    EXPECT_EQ(windowValues(t.tracker.preRoll()), (std::vector<float>{quietValue(9)}));
}

TEST(NemotronBlankSpanTracker, QuietWindowsBetweenLoudOnesKeepTheSpanOpen) {
    Tracked t;
    t.track(windows("LqLqLq"), 0);
    EXPECT_TRUE(t.tracker.isOpen());
    EXPECT_TRUE(t.closed.empty());
    const auto span = t.tracker.close();
    EXPECT_EQ(span.speechWindows, 3);
    EXPECT_EQ(span.lastSpeechFrame, 4);
    EXPECT_EQ(span.audio.size(), 6 * trackerWindow);
    EXPECT_FALSE(t.tracker.isOpen());
    EXPECT_TRUE(t.tracker.preRoll().empty());
}

TEST(NemotronBlankSpanTracker, ASpanOpeningRightAfterAnotherHasNoPreRoll) {
    Tracked t;
    // One loud window closes two windows later and does not qualify; the next opens at once.
    t.track(windows("qqLqqLLqq"), 0);
    ASSERT_EQ(t.closed.size(), 2u);
    EXPECT_EQ(t.closed[0].speechWindows, 1);
    EXPECT_FALSE(sonavex::qualifiesForSecondDecode(t.closed[0], {}));
    EXPECT_EQ(t.closed[1].preRollFrames, 0);
    EXPECT_EQ(t.closed[1].startFrame, 5);
    EXPECT_EQ(windowValues(t.closed[1].audio).front(), loudValue(5));
}

TEST(NemotronBlankSpanTracker, ASpanPast240000SamplesIsDroppedAndItsAudioFreedAtOnce) {
    // Three pre-roll windows, the loud ones, two closing quiet ones: 187 windows are 239,360
    // samples and still qualify; 188 are 240,640.
    for (const std::size_t loudWindows : {182u, 183u}) {
        Tracked t;
        t.track(windows("qqq" + std::string(loudWindows, 'L') + "qq"), 0);
        const bool overflows = loudWindows == 183;
        ASSERT_EQ(t.closed.size(), 1u);
        EXPECT_EQ(t.closed[0].overflowed, overflows);
        EXPECT_EQ(t.closed[0].audio.size(), overflows ? 0 : 187 * trackerWindow);
        EXPECT_EQ(sonavex::qualifiesForSecondDecode(t.closed[0], {}), !overflows);
    }
    // An open span that overflows holds no audio from then on, yet still counts its windows.
    Tracked t;
    t.track(windows(std::string(200, 'L')), 0);
    EXPECT_TRUE(t.tracker.isOpen());
    EXPECT_EQ(t.tracker.spanAudio().capacity(), 0u);
    const auto span = t.tracker.close();
    EXPECT_TRUE(span.overflowed);
    EXPECT_EQ(span.speechWindows, 200);
    EXPECT_EQ(span.lastSpeechFrame, 199);
}

TEST(NemotronBlankSpanTracker, AnErrorOfTheHandlerEndsTheChunksTracking) {
    NemotronBlankSpanTracker tracker(threshold);
    // The span closes at window 3; the loud window 4 is never looked at.
    EXPECT_THROW(tracker.track(windows("LLqqL"), 0,
                               [](NemotronClosedSpan) { throw std::runtime_error("decode"); }),
                 std::runtime_error);
    EXPECT_FALSE(tracker.isOpen());
    EXPECT_TRUE(tracker.preRoll().empty());
}

TEST(NemotronBlankSpanTracker, ASpanQualifiesWithoutAWordStartingNearIt) {
    // Loud from frame 10 to 12: token starts from 0.72 s to 1.20 s count.
    NemotronClosedSpan span;
    span.startFrame = 10;
    span.lastSpeechFrame = 12;
    span.speechWindows = 3;
    struct Case {
        const char* name;
        std::string token;
        double start;
        bool qualifies;
    };
    const Case cases[] = {
        {"word at the end", "\xE2\x96\x81the", 17 * 0.08, false},
        {"word at the start", "\xE2\x96\x81the", 9 * 0.08, false},
        {"digit inside", "5", 0.9, false},
        {"word just before", "\xE2\x96\x81the", 9 * 0.08 - 1e-9, true},
        {"word just after", "\xE2\x96\x81the", 17 * 0.08 + 1e-9, true},
        {"punctuation inside", "\xE2\x96\x81,", 0.9, true},
        {"mark alone inside", "\xE2\x96\x81", 0.9, true},
    };
    for (const auto& c : cases) {
        const std::vector<TokenTiming> timings = {{c.token, 1, c.start, c.start + 0.08, 1.0f}};
        EXPECT_EQ(sonavex::qualifiesForSecondDecode(span, timings), c.qualifies) << c.name;
    }
    EXPECT_TRUE(sonavex::qualifiesForSecondDecode(span, {}));
}

TEST(NemotronBlankSpanTracker, LexicalContentIsALetterAMarkOrANumber) {
    struct Case {
        const char* text;
        bool lexical;
    };
    const Case cases[] = {
        {"\xE2\x96\x81the", true}, {"\xE4\xB8\xAD", true},
        {"\xD9\xA3", true},        {"\xCC\x81", true},
        {"\xE2\x85\xA2", true},    {"", false},
        {"\xE2\x96\x81", false},   {",.!?", false},
        {"\xE2\x82\xAC", false},   {" \t", false},
        {"\xE2\x80\xA6", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sonavex::containsLexicalContent(c.text), c.lexical) << c.text;
    }
}

TEST(NemotronBlankSpanTracker, RescueStaysOnOnlyForNoValueOrANo) {
    struct Case {
        std::optional<std::string> value;
        bool enabled;
    };
    const Case cases[] = {
        {std::nullopt, true}, {"0", true},    {"false", true}, {"FALSE", true}, {"No", true},
        {"1", false},         {"yes", false}, {"", false},     {"off", false},  {" 0", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sonavex::blankRescueEnabled(c.value), c.enabled) << c.value.value_or("<unset>");
    }
}

TEST(NemotronBlankSpanTracker, TheThresholdIsAnyWholeNumberElseTheDefault) {
    struct Case {
        std::optional<std::string> value;
        float threshold;
        bool tracks;
    };
    const Case cases[] = {
        {std::nullopt, 0.0025f, true},
        {"0.01", 0.01f, true},
        {"1e-3", 0.001f, true},
        {"+5", 5.0f, true},
        {"123456789012345678901234567890", 123456789012345678901234567890.0f, true},
        {"0", 0, false},
        {"-0.5", -0.5f, false},
        {"", 0.0025f, true},
        {"quiet", 0.0025f, true},
        {" 0.01", 0.0025f, true},
        {"0.01 ", 0.0025f, true},
    };
    for (const auto& c : cases) {
        const float parsed = sonavex::rescueRmsThreshold(c.value);
        EXPECT_EQ(parsed, c.threshold) << c.value.value_or("<unset>");
        EXPECT_EQ((NemotronRescueSwitches{true, parsed}.tracksChunks()), c.tracks);
    }
    // A NaN reads whole and stops the tracking; so does a disabled rescue.
    EXPECT_TRUE(std::isnan(sonavex::rescueRmsThreshold("nan")));
    EXPECT_FALSE((NemotronRescueSwitches{true, sonavex::rescueRmsThreshold("nan")}.tracksChunks()));
    EXPECT_FALSE((NemotronRescueSwitches{false, 0.0025f}.tracksChunks()));
}

TEST(NemotronBlankSpanTracker, TheProcessSwitchesAreReadOnceAtFirstUse) {
    platform::system::setEnvironmentValue("SONAVEX_DISABLE_BLANK_RESCUE", "No");
    platform::system::setEnvironmentValue("SONAVEX_RESCUE_RMS_THRESHOLD", "0.5");
    const auto& switches = NemotronRescueSwitches::fromEnvironment();
    platform::system::setEnvironmentValue("SONAVEX_DISABLE_BLANK_RESCUE", "1");
    platform::system::setEnvironmentValue("SONAVEX_RESCUE_RMS_THRESHOLD", "0");
    const auto& again = NemotronRescueSwitches::fromEnvironment();
    EXPECT_TRUE(again.enabled);
    EXPECT_EQ(again.rmsThreshold, 0.5f);
    EXPECT_EQ(&switches, &again);
}

}  // namespace
