// The LuxTTS long-text rules: span sizes and cuts, pause allowances and positions, prompt
// fitting, speech runs and inner pauses over window-aligned tone bursts at 48 kHz, and the
// crossfaded join.

#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsContinuation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "TestSupport/Ramps.h"

namespace sonavex::tests {
namespace {

namespace continuation = LuxTtsContinuation;
using continuation::SpeechRun;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A space counts as a boundary but not as a pause: it appears in luxBoundaries and not in
// luxPauses. Tests that need ordinary tokens use other ids, such as 5 or values from 100 up, so
// that a filler id does not create a cut or a pause by accident.
constexpr std::int64_t luxSpace = 1;
constexpr std::int64_t luxComma = 28;
constexpr std::int64_t luxPeriod = 29;
const continuation::TokenIdSet luxPauses{luxComma, luxPeriod};
const continuation::TokenIdSet luxBoundaries{luxComma, luxPeriod, luxSpace};

// Silence and 1 kHz bursts at 48 kHz, each part given in milliseconds (a multiple of 10 keeps
// it on the 480-sample windows); `burst` tells which parts sound.
std::vector<float> luxBursts(const std::vector<int>& milliseconds, bool firstSounds) {
    std::vector<float> samples;
    bool sounding = firstSounds;
    for (const int part : milliseconds) {
        const auto count = static_cast<std::size_t>(part * 48);
        for (std::size_t i = 0; i < count; ++i) {
            // The phase restarts with i in each part, so a burst begins at a zero crossing. One
            // period of 1 kHz takes 48 samples, so a 480-sample window inside a burst holds ten
            // whole periods and the windows of a burst are equally loud.
            samples.push_back(sounding ? 0.5f * std::sin(2.0f * 3.14159265f * 1000.0f *
                                                         static_cast<float>(i) / 48000.0f)
                                       : 0.0f);
        }
        sounding = !sounding;
    }
    return samples;
}

std::vector<std::int64_t> luxLengths(const std::vector<std::vector<std::int64_t>>& spans) {
    std::vector<std::int64_t> lengths;
    for (const auto& span : spans) {
        lengths.push_back(static_cast<std::int64_t>(span.size()));
    }
    return lengths;
}

TEST(LuxTtsContinuationTest, SpanTokensFollowThePromptPaceAndTheSlots) {
    struct Case {
        std::int64_t frames;
        std::int64_t tokens;
        double speed;
        std::int64_t expected;
    };
    // The first two rows follow the prompt's pace: 375 / 5 is 75 frames a token and 6 tokens take
    // 450, while 281 / 20 is 14.05 and 33 tokens take about 464; one token more would take 525 and
    // 478. With long prompts the slots decide: 200 + 55 and 250 + 5 both make 255. The result does
    // not go below 1 or above 102, and zero frames or a NaN, negative or huge speed give 102.
    const Case cases[] = {
        {375, 5, 1.0, 6},      {281, 20, 1.0, 33},
        {281, 250, 1.0, 5},    {0, 10, 1.0, 102},
        {0, 200, 1.0, 55},     {281, 300, 1.0, 1},
        {281, 20, 1e300, 102}, {281, 20, std::nan(""), 102},
        {281, 20, -1.0, 102},  {100000, 1, 1.0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(continuation::maxSpanTokens(c.frames, c.tokens, c.speed), c.expected)
            << c.frames << " frames, " << c.tokens << " tokens, speed " << c.speed;
    }
}

TEST(LuxTtsContinuationTest, ChunksCutEvenlyOrJustAfterABoundary) {
    std::vector<std::int64_t> plain(250);
    std::iota(plain.begin(), plain.end(), 100);
    // 250 tokens need three spans of at most 102. The ids start at 100, so no boundary attracts a
    // cut: the first falls at 250 / 3, about 83, and the remaining 167 split into 84 and 83.
    EXPECT_THAT(luxLengths(continuation::chunks(plain, 102, luxBoundaries)),
                ElementsAre(83, 84, 83));

    std::vector<std::int64_t> words(250);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Every ninth token is a space, so a cut just after one leaves a multiple of 9 tokens
        // before it, such as 81 near the even share of 83.
        words[i] = i % 9 == 8 ? luxSpace : 100 + static_cast<std::int64_t>(i);
    }
    const auto spans = continuation::chunks(words, 102, luxBoundaries);
    ASSERT_EQ(spans.size(), 3u);
    std::vector<std::int64_t> joined;
    std::int64_t evenShare = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_LE(spans[i].size(), 102u);
        EXPECT_FALSE(spans[i].empty());
        // The last span ends where the text ends, at index 249, which is not a space, so only the
        // earlier spans must close on a boundary.
        if (i + 1 < spans.size()) {
            EXPECT_EQ(spans[i].back(), luxSpace) << i;
        }
        joined.insert(joined.end(), spans[i].begin(), spans[i].end());
        evenShare += 83;
        // A cut may move up to 25 tokens from its even place to reach a boundary. The extra 1
        // covers the rounding of 250 / 3 down to 83: after the last span 250 tokens stand against
        // 249.
        EXPECT_LE(std::abs(static_cast<std::int64_t>(joined.size()) - evenShare), 25 + 1) << i;
    }
    EXPECT_EQ(joined, words);
}

TEST(LuxTtsContinuationTest, ChunksPreferTheSmallerOfTwoEqualEnds) {
    std::vector<std::int64_t> ids(30, 100);
    // Thirty tokens at 12 a span need three spans, so the first even end is 10. The comma gives an
    // end of 8 and the space an end of 12, both 2 away, and the smaller wins. The 22 tokens left
    // are then shared anew as 11 and 11, not cut at the original 20.
    ids[7] = luxComma;
    ids[11] = luxSpace;
    EXPECT_THAT(luxLengths(continuation::chunks(ids, 12, luxBoundaries)), ElementsAre(8, 11, 11));
}

TEST(LuxTtsContinuationTest, ChunksOfEdgeSizes) {
    const std::vector<std::int64_t> three{5, 6, 7};
    EXPECT_THAT(continuation::chunks({}, 10, luxBoundaries), IsEmpty());
    EXPECT_THAT(continuation::chunks(three, 3, luxBoundaries), ElementsAre(three));
    // A maximum of zero or less acts as 1, so the split still moves forward by one token a span.
    for (const std::int64_t maximum : {std::int64_t{1}, std::int64_t{0}, std::int64_t{-5}}) {
        EXPECT_THAT(luxLengths(continuation::chunks(three, maximum, luxBoundaries)),
                    ElementsAre(1, 1, 1))
            << maximum;
    }
}

TEST(LuxTtsContinuationTest, PausesExpectedFromTheTokensBeforeTheTrailingBoundaries) {
    const std::vector<std::int64_t> ids{5, luxComma, 6, luxSpace, luxPeriod, luxSpace};
    // The trailing space, period and space are set aside first, which leaves 5, comma, 6 and so
    // one pause. The closing period is the concern of endsWithPausePunctuation, which looks only
    // at that trailing run.
    EXPECT_EQ(continuation::expectedPauseCount(ids, luxPauses, luxBoundaries), 1);
    EXPECT_EQ(continuation::expectedPauseCount({}, luxPauses, luxBoundaries), 0);
    const std::vector<std::int64_t> boundariesOnly{luxComma, luxSpace, luxPeriod};
    EXPECT_EQ(continuation::expectedPauseCount(boundariesOnly, luxPauses, luxBoundaries), 0);

    // A pause token counts only inside the trailing run of boundaries. In the last row the period
    // stands before the 5, so it does not end the span.
    const std::pair<std::vector<std::int64_t>, bool> endings[] = {
        {{5, luxComma}, true}, {{5, luxComma, luxSpace}, true},   {{5}, false}, {{luxSpace}, false},
        {{}, false},           {{luxPeriod, 5, luxSpace}, false},
    };
    for (const auto& [tokens, ends] : endings) {
        EXPECT_EQ(continuation::endsWithPausePunctuation(tokens, luxPauses, luxBoundaries), ends);
    }
}

TEST(LuxTtsContinuationTest, TextPausePositionsAreFractionsOfTheCharacters) {
    // The three dots make one pause, placed at the first of them: index 4 of 13 characters. The
    // closing question mark adds no position.
    EXPECT_THAT(continuation::textPausePositions("wait... what?"), ElementsAre(4.0 / 13.0));
    EXPECT_THAT(continuation::textPausePositions("a (b) c"), ElementsAre(2.0 / 7.0, 4.0 / 7.0));
    EXPECT_THAT(continuation::textPausePositions("...."), ElementsAre(0.0));
    // Each of the six marks has its own position, the last one included, and the divisor counts
    // characters, not bytes.
    EXPECT_THAT(continuation::textPausePositions("\u2026\"[]\u00ab\u00bb"),
                ElementsAre(0.0, 1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6));
    // A letter with a combining mark is one character.
    EXPECT_THAT(continuation::textPausePositions("e\u0301("), ElementsAre(0.5));
    EXPECT_THAT(continuation::textPausePositions(""), IsEmpty());
}

TEST(LuxTtsContinuationTest, AllowancesGoToTheSpanHoldingTheirToken) {
    const std::vector<std::int64_t> spans{10, 10};
    EXPECT_THAT(continuation::spanPauseAllowances(spans, std::vector<double>{0.0, 0.999}),
                ElementsAre(1, 1));
    // A position is scaled by the 20 tokens in total: 0.49 gives 9.8, inside the first span, and
    // 0.5 gives exactly 10, the first token of the second.
    EXPECT_THAT(continuation::spanPauseAllowances(spans, std::vector<double>{0.49, 0.5}),
                ElementsAre(1, 1));
    // Positions outside the range are kept and moved to an end: NaN and the negatives count for
    // the first span, 1.0 and above for the last, three each.
    const double extremes[] = {std::nan(""), -0.5, -1e300,
                               1.0,          5.0,  std::numeric_limits<double>::infinity()};
    EXPECT_THAT(continuation::spanPauseAllowances(spans, extremes), ElementsAre(3, 3));
    // Spans without tokens cannot hold a position, so the pause is dropped.
    EXPECT_THAT(continuation::spanPauseAllowances(std::vector<std::int64_t>{0, 0},
                                                  std::vector<double>{0.5}),
                ElementsAre(0, 0));
    EXPECT_THAT(continuation::spanPauseAllowances({}, std::vector<double>{0.5}), IsEmpty());
}

TEST(LuxTtsContinuationTest, PromptsFitWholeMelFrames) {
    std::vector<float> shorter(1000, 0.5f);
    // Five frames are 1280 samples, 256 a frame. A short prompt is padded with silence at its end,
    // and a long one keeps its start.
    continuation::fitPromptLength(shorter, 5);
    ASSERT_EQ(shorter.size(), 1280u);
    EXPECT_EQ(shorter[999], 0.5f);
    EXPECT_EQ(shorter[1000], 0.0f);
    auto longer = testsupport::ramp(2000);
    continuation::fitPromptLength(longer, 5);
    ASSERT_EQ(longer.size(), 1280u);
    EXPECT_EQ(longer.back(), 1279.0f);
    // A negative frame count empties the prompt.
    continuation::fitPromptLength(longer, -3);
    EXPECT_THAT(longer, IsEmpty());
}

TEST(LuxTtsContinuationTest, SpeechRunsKeepBurstsOfAtLeastFiftyMilliseconds) {
    EXPECT_THAT(continuation::speechRuns(luxBursts({100, 40, 100}, false), 48000).runs, IsEmpty());
    const auto single = continuation::speechRuns(luxBursts({100, 60, 100}, false), 48000);
    EXPECT_EQ(single.windowSize, 480);
    // Runs are in windows with an exclusive end: 100 ms of silence fill windows 0 to 9, and the 60
    // ms burst fills 10 to 15. The 40 ms burst above has only four windows, one short of the fifty
    // milliseconds.
    EXPECT_THAT(single.runs, ElementsAre(SpeechRun{10, 16}));
    // A burst running to the end closes at the last full window; the partial window after it
    // is never measured.
    auto tail = luxBursts({50, 60}, false);
    tail.resize(tail.size() + 200, 0.5f);
    EXPECT_THAT(continuation::speechRuns(tail, 48000).runs, ElementsAre(SpeechRun{5, 11}));
}

TEST(LuxTtsContinuationTest, SpeechRunsJudgeEveryWindowAgainstThePeakOfAllSamples) {
    // A quiet burst is speech against its own peak; a louder sample anywhere, of either sign,
    // also in the partial window at the end that is never judged itself, raises the floor above
    // it. A NaN is never the peak, and leaves its own window silent.
    std::vector<float> quiet = luxBursts({100, 60, 100}, false);
    for (float& sample : quiet) {
        sample *= 0.001f;
    }
    EXPECT_THAT(continuation::speechRuns(quiet, 48000).runs, ElementsAre(SpeechRun{10, 16}));
    auto loudTail = quiet;
    loudTail.resize(loudTail.size() + 100, 1.0f);
    EXPECT_THAT(continuation::speechRuns(loudTail, 48000).runs, IsEmpty());
    auto negativeSpike = quiet;
    // The spike lies in window 0. Even if that window counted as speech, its 10 ms would be too
    // short for a run.
    negativeSpike[7] = -100.0f;
    EXPECT_THAT(continuation::speechRuns(negativeSpike, 48000).runs, IsEmpty());
    auto withNaNs = quiet;
    // Samples 5 and 9000 lie in windows 0 and 18, which are silent anyway, so the run is
    // unchanged.
    withNaNs[5] = std::numeric_limits<float>::quiet_NaN();
    withNaNs[9000] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THAT(continuation::speechRuns(withNaNs, 48000).runs, ElementsAre(SpeechRun{10, 16}));
    // Sample 6000 lies in window 12 and splits the run into two windows before it and three after
    // it, both under the five that a run needs.
    withNaNs[6000] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THAT(continuation::speechRuns(withNaNs, 48000).runs, IsEmpty());
}

TEST(LuxTtsContinuationTest, SpeechRunsOfDegenerateInput) {
    // Empty input or a zero rate reports a window size of 1. At 48 kHz, 479 samples do not fill
    // one window, and all-zero samples have no peak to be judged against. At 50 Hz a 10 ms window
    // would be half a sample, so it is raised to 1, and five samples make five windows.
    const std::pair<continuation::SpeechRuns, continuation::SpeechRuns> cases[] = {
        {continuation::speechRuns({}, 48000), {{}, 1}},
        {continuation::speechRuns(std::vector<float>(100, 0.5f), 0), {{}, 1}},
        {continuation::speechRuns(std::vector<float>(479, 0.5f), 48000), {{}, 480}},
        {continuation::speechRuns(std::vector<float>(4800, 0.0f), 48000), {{}, 480}},
        {continuation::speechRuns(std::vector<float>(5, 0.5f), 50), {{{0, 5}}, 1}},
    };
    for (const auto& [actual, expected] : cases) {
        EXPECT_EQ(actual, expected);
    }
}

TEST(LuxTtsContinuationTest, InnerPausesAreGapsOfAtLeastEightyMilliseconds) {
    const std::pair<int, std::int64_t> gaps[] = {{70, 0}, {80, 1}, {90, 1}};
    for (const auto& [gap, pauses] : gaps) {
        const auto speech =
            continuation::speechRuns(luxBursts({200, 100, gap, 100, 300}, false), 48000);
        // Two runs remain even at a 70 ms gap: speechRuns does not join close bursts, and
        // innerPauseCount alone decides which gaps are long enough. The silence before the first
        // run and after the last is not counted.
        EXPECT_EQ(speech.runs.size(), 2u) << gap;
        EXPECT_EQ(continuation::innerPauseCount(speech, 48000), pauses) << gap;
    }
    const auto one = continuation::speechRuns(luxBursts({300, 100, 300}, false), 48000);
    EXPECT_EQ(continuation::innerPauseCount(one, 48000), 0);
}

TEST(LuxTtsContinuationTest, CrossfadesBlendTheOverlapInFloat) {
    std::vector<float> output(1000, 1.0f);
    const std::vector<float> slice(2000, 2.0f);
    // The requested 1440 is cut to the shorter side, the 1000 samples of output, so the join has
    // 1000 + 2000 - 1000 = 2000 samples.
    continuation::appendWithCrossfade(slice, output, 1440);
    ASSERT_EQ(output.size(), 2000u);
    for (std::size_t k = 0; k < 1000; ++k) {
        const float weight = static_cast<float>(k) / 999.0f;
        // The weight runs from 0 to 1 inclusive, so the first blended sample is all old and the
        // last all new. The comparison is exact, so a form that is equal in algebra but rounds
        // differently in float could fail here.
        EXPECT_EQ(output[k], (1.0f - weight) * 1.0f + weight * 2.0f) << k;
    }
    EXPECT_EQ(output.back(), 2.0f);

    struct Case {
        std::vector<float> output;
        std::vector<float> slice;
        std::int64_t crossfade;
        std::vector<float> joined;
    };
    // An overlap of one sample has no ramp, as its divisor would be zero, so the two samples are
    // averaged: 2 and 4 give 3. An overlap of two has weights 0 and 1, which keeps 1 from the old
    // side and takes 5 from the new.
    const Case cases[] = {
        {{}, {1, 2}, 10, {1, 2}},          {{1, 2}, {}, 10, {1, 2}},
        {{1, 2}, {3, 4}, 0, {1, 2, 3, 4}}, {{1, 2}, {4, 5}, 1, {1, 3, 5}},
        {{1, 2}, {4, 5, 6}, 2, {1, 5, 6}},
    };
    for (const auto& c : cases) {
        auto joined = c.output;
        continuation::appendWithCrossfade(c.slice, joined, c.crossfade);
        EXPECT_EQ(joined, c.joined);
    }
}

}  // namespace
}  // namespace sonavex::tests
