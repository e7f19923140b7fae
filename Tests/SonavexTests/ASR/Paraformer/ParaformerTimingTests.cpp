// The pure steps of the Paraformer timestamps: fire indices of the stretched alphas, the
// loudness envelope, smoothing and percentile, the placement of tokens against the envelope
// and the joining of pieces at their continuation marks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Sonavex/ASR/Paraformer/CifFireIndices.h"
#include "Sonavex/ASR/Paraformer/ContinuationJoining.h"
#include "Sonavex/ASR/Paraformer/LoudnessEnvelope.h"
#include "Sonavex/ASR/Paraformer/TokenPlacement.h"
#include "TestSupport/NonFiniteValues.h"

using namespace sonavex;
using TokenPlacement::TokenSpan;

namespace {

using testsupport::floatNotANumber;

}  // namespace

TEST(ParaformerTimingTest, FireIndicesOfTheStretchedAlphas) {
    // Each alpha is repeated three times and a tail weight of 0.45 is appended, so F alphas give
    // 3F + 1 weights and the last index is the tail.
    EXPECT_EQ(CifFireIndices::upsampledWeights(std::vector<float>{0.2f, 0.7f}),
              (std::vector<float>{0.2f, 0.2f, 0.2f, 0.7f, 0.7f, 0.7f, 0.45f}));
    // Each index fires once, however much the sum holds.
    EXPECT_EQ(CifFireIndices::cifWoHiddenFireIndices(std::vector<float>{2.5f, 0.1f, 0.1f, 0.5f},
                                                     CifFireIndices::threshold),
              (std::vector<int>{0, 1, 3}));

    struct Case {
        const char* name;
        std::vector<float> alphas;
        std::size_t pieces;
        std::vector<int> indices;
    };
    // The target is one fire more than the pieces. Ten alphas of 1 sum to 30.45 and are scaled to
    // 5, about 0.164 per step, so the sum first passes 1 at index 6. Four alphas of 0.05 sum to
    // 1.05 and are scaled to 4. They fire at 5 and 10, and the tail then holds enough for two
    // fires but gives one, which leaves three indices instead of four.
    const std::vector<Case> cases = {
        {"pieces + 1 fires are used as they are", {0.5f, 0.5f}, 2, {1, 3, 5}},
        {"thirty fires rescaled to five", std::vector<float>(10, 1.0f), 4, {6, 12, 18, 24, 30}},
        {"too few fires rescaled", {0.05f, 0.05f, 0.05f, 0.05f}, 3, {5, 10, 12}},
        {"silent alphas leave the tail alone", {0.0f, 0.0f, 0.0f, 0.0f}, 3, {12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CifFireIndices::timingFireIndices(c.alphas, c.pieces), c.indices);
    }
}

// At 16 kHz a 0.01 s hop is 160 samples. Samples 160 to 319 fill exactly the second frame, so its
// value is the constant level itself. The NaN at sample 330 falls in the third frame and makes
// that whole frame NaN without touching its neighbours.
TEST(ParaformerTimingTest, EnvelopeSmoothingAndPercentile) {
    std::vector<float> audio(500, 0.0f);
    std::fill(audio.begin() + 160, audio.begin() + 320, 0.5f);
    audio[330] = std::nanf("");
    // Three complete hops; the 20 samples after them make no frame.
    const auto envelope = LoudnessEnvelope::energyEnvelope(audio, 16000, 0.01);
    ASSERT_EQ(envelope.size(), 3u);
    EXPECT_EQ(envelope[0], 0.0f);
    EXPECT_FLOAT_EQ(envelope[1], 0.5f);
    EXPECT_TRUE(std::isnan(envelope[2]));
    // One complete hop still gives an empty envelope, so callers must cope with audio that is not
    // empty but has no frames.
    EXPECT_TRUE(
        LoudnessEnvelope::energyEnvelope(std::vector<float>(160, 1.0f), 16000, 0.01).empty());

    // The window is centred and shrinks at the ends instead of padding with zeros: the first value
    // is (3 + 6) / 2 = 4.5 and the last (9 + 12) / 2 = 10.5.
    EXPECT_EQ(LoudnessEnvelope::smooth(std::vector<float>{3, 6, 9, 12}, 3),
              (std::vector<float>{4.5f, 6, 9, 10.5f}));
    // A list no longer than the window is returned untouched; averaging would have turned its ends
    // into 4.5 and 7.5.
    EXPECT_EQ(LoudnessEnvelope::smooth(std::vector<float>{3, 6, 9}, 3),
              (std::vector<float>{3, 6, 9}));
    EXPECT_EQ(LoudnessEnvelope::smooth(std::vector<float>{3, 6, 9, 12}, 1),
              (std::vector<float>{3, 6, 9, 12}));

    struct Case {
        std::vector<float> values;
        float q;
        float expected;
    };
    // The percentile is an element of the sorted list, never an interpolation: the middle of 1, 3,
    // 4, 5 is 3 and not 3.5. An empty list gives 0. NaN sorts after the numbers, so the low and
    // middle positions of {NaN, 2, 1} are still 1 and 2.
    for (const auto& c : std::vector<Case>{{{5, 1, 3}, 0.5f, 3},
                                           {{5, 1, 3, 4}, 0.5f, 3},
                                           {{5, 1, 3}, 0.1f, 1},
                                           {{5, 1, 3}, 1.0f, 5},
                                           {{}, 0.5f, 0},
                                           {{floatNotANumber, 2, 1}, 0.0f, 1},
                                           {{floatNotANumber, 2, 1}, 0.5f, 2}}) {
        EXPECT_EQ(LoudnessEnvelope::percentile(c.values, c.q), c.expected);
    }
    // At the top position the NaN itself comes out. It needs isnan, because NaN compares unequal
    // even to itself.
    EXPECT_TRUE(
        std::isnan(LoudnessEnvelope::percentile(std::vector<float>{floatNotANumber, 2, 1}, 1.0f)));

    // The threshold has a floor of 0.0001, which also stands in for an empty list, a mostly silent
    // one and one without a single number. Otherwise a silent recording could give a threshold of
    // zero.
    EXPECT_EQ(LoudnessEnvelope::loudnessThreshold({}), 0.0001f);
    EXPECT_EQ(LoudnessEnvelope::loudnessThreshold(std::vector<float>{0, 0, 1}), 0.0001f);
    EXPECT_EQ(
        LoudnessEnvelope::loudnessThreshold(std::vector<float>{floatNotANumber, floatNotANumber}),
        0.0001f);
    EXPECT_FLOAT_EQ(LoudnessEnvelope::loudnessThreshold(std::vector<float>{0.2f, 0.4f, 1}), 0.5f);
}

TEST(ParaformerTimingTest, TheLastTokenIsCappedByTheMiddleGap) {
    // A single token has no gap to a next token, so the gap of 0.1 between the two fire times is
    // not used and the fixed cap applies. With several tokens the cap comes out as twice the
    // middle gap, 2 x 0.2 = 0.4 in the check below.
    EXPECT_EQ(TokenPlacement::lastTokenCap(std::vector<double>{0.1, 0.2}, 1), 0.6000000238418579);
    // Gaps 0.1, 0.3 and 0.2: the lower middle one is 0.2.
    EXPECT_NEAR(TokenPlacement::lastTokenCap(std::vector<double>{0.0, 0.1, 0.4, 0.6}, 4), 0.4,
                1e-6);
}

// A token takes a loud run near its fire time, and without one it starts where the token before it
// ended, or at 0 for the first. Each case has one fire time more than it has tokens, because the
// extra one closes the last gap.
TEST(ParaformerTimingTest, TokensSnapToTheNearestLoudRunOrFollowTheOneBefore) {
    // Frames are either 0 or 1 and the threshold lies between them, so the cases test placement
    // alone and do not depend on how a threshold is chosen.
    const float loud = 1.0f;
    const float threshold = 0.5f;
    // Envelope frames of 10 ms, loud over the runs given (first and last frame).
    const auto envelope = [&](std::size_t frames, std::vector<std::pair<int, int>> runs) {
        std::vector<float> values(frames, 0.0f);
        for (const auto& [first, last] : runs) {
            // Both ends of a run are inclusive, so {12, 14} is three frames, and `last` must be
            // below `frames`.
            for (int j = first; j <= last; ++j) {
                values[static_cast<std::size_t>(j)] = loud;
            }
        }
        return values;
    };
    struct Case {
        const char* name;
        std::vector<double> fireTimes;
        std::size_t tokens;
        std::vector<float> envelope;
        double audioSeconds;
        std::vector<TokenSpan> spans;
    };
    // A span ends at the time of the run's last frame, so frames 12 to 14 give 0.12 to 0.14. In
    // the silent case the first gap is only 0.06 s but the token still gets 0.1 s. The second
    // lasts 0.34 s, and the last gets twice the middle gap of 0.2, ending at 0.44 + 0.4 = 0.84.
    // With 0.25 s of audio, a token firing at 0.10 has 0.15 s left, which is the length it gets.
    const std::vector<Case> cases = {
        {"a run of three frames is taken from its first to its last frame",
         {0.10, 0.40},
         1,
         envelope(100, {{12, 14}}),
         1.0,
         {{0.12, 0.14}}},
        {"a run of two frames is ignored",
         {0.10, 0.40},
         1,
         envelope(100, {{12, 13}}),
         1.0,
         {{0.0, 0.6000000238418579}}},
        {"of two runs as near, the earlier",
         {0.20, 0.60},
         1,
         envelope(100, {{14, 16}, {24, 26}}),
         1.0,
         {{0.14, 0.16}}},
        {"the nearer run wins",
         {0.20, 0.60},
         1,
         envelope(100, {{10, 12}, {18, 24}}),
         1.0,
         {{0.18, 0.24}}},
        {"silence: each token lasts its gap, from the end of the one before",
         {0.10, 0.16, 0.50, 0.70},
         3,
         std::vector<float>(100, 0.0f),
         1.0,
         {{0.0, 0.1}, {0.1, 0.44}, {0.44, 0.84}}},
        {"the fallback stops at the end of the audio", {0.10, 0.40}, 1, {}, 0.25, {{0.0, 0.15}}},
        {"a NaN frame is never loud",
         {0.10, 0.40},
         1,
         {floatNotANumber, floatNotANumber, floatNotANumber, floatNotANumber, floatNotANumber},
         1.0,
         {{0.0, 0.6000000238418579}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto spans = TokenPlacement::placeTokens(c.fireTimes, c.tokens, c.envelope, threshold,
                                                       c.audioSeconds);
        ASSERT_EQ(spans.size(), c.spans.size());
        for (std::size_t k = 0; k < spans.size(); ++k) {
            EXPECT_NEAR(spans[k].start, c.spans[k].start, 1e-9) << "token " << k;
            EXPECT_NEAR(spans[k].end, c.spans[k].end, 1e-9) << "token " << k;
        }
    }
}

// A piece ending in "@@" loses those two characters and takes in the next piece, which loses one
// leading word mark. The two numbers of a result are the indices of its first and last piece, both
// inclusive, so times can be looked up for the joined word.
TEST(ParaformerTimingTest, PiecesJoinAtTheirContinuationMarks) {
    const std::string mark = "\xE2\x96\x81";
    struct Case {
        std::vector<std::string> pieces;
        std::vector<JoinedPieces> joined;
    };
    // Just one mark is removed at a join, so the second mark of the doubled pair survives in
    // "ab▁c". Marks on pieces that nothing joins to stay as they are. A piece that is only "@@"
    // adds no text but still counts in the index range, giving "y" the range 0 to 1.
    const std::vector<Case> cases = {
        {{"ab@@", mark + "cd", "ef"}, {{"abcd", 0, 1}, {"ef", 2, 2}}},
        {{"a@@", "b@@", mark + mark + "c"}, {{"ab" + mark + "c", 0, 2}}},
        {{mark + "x", "last@@"}, {{mark + "x", 0, 0}, {"last", 1, 1}}},
        {{"@@", "y"}, {{"y", 0, 1}}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(joinContinuations(c.pieces), c.joined);
    }
}
