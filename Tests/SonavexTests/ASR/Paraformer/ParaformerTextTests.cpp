// The Paraformer decoder's ids as text and as timed segments, over audio the tests write.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/ASR/Paraformer/ParaformerConfig.h"
#include "Sonavex/ASR/Paraformer/ParaformerText.h"
#include "Sonavex/ASR/Paraformer/ParaformerTimestamps.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/WordMark.h"

using namespace sonavex;

namespace {

using testsupport::wordMark;

// Each entry is an edge case for the text cleaning. Id 9 is empty, id 7 is a word mark with
// nothing after it, and id 11 is only a tab. Id 10 puts an ideographic space before its word mark,
// so both have to be stripped to leave "x". Id 99 is deliberately absent, which lets the tests
// pass an id that the table does not know.
const PieceVocabulary pieceVocabulary = {{0, "<blank>"},
                                         {1, "<s>"},
                                         {2, "</s>"},
                                         {3, wordMark + "你"},
                                         {4, "好"},
                                         {5, wordMark + "世@@"},
                                         {6, wordMark + "界"},
                                         {7, wordMark},
                                         {8, wordMark + "hello"},
                                         {9, ""},
                                         {10, "\xE3\x80\x80" + wordMark + "x"},
                                         {11, "\t"}};

// 1.2 s of audio: 20 encoder frames of 60 ms, 120 envelope frames of 10 ms.
constexpr std::size_t samples = 19200;

// F alphas, 1 at the frames given.
std::vector<float> alphasFiringAt(std::vector<std::size_t> frames, std::size_t count = 20) {
    // The frames index this vector unchecked, so each must be below `count`. The default of 20
    // matches the encoder frames of the 1.2 s audio.
    std::vector<float> alphas(count, 0.0f);
    for (const auto frame : frames) {
        alphas[frame] = 1.0f;
    }
    return alphas;
}

// Silence with a constant level over the 10 ms envelope frames given.
std::vector<float> audioWithLevels(std::vector<std::pair<std::size_t, float>> frames) {
    std::vector<float> audio(samples, 0.0f);
    for (const auto& [frame, level] : frames) {
        // At 16 kHz a 10 ms frame is 160 samples, so frame 40 covers samples 6400 to 6559. Frames
        // must stay below 120, or the fill would run past the 19200 samples.
        std::fill_n(audio.begin() + static_cast<std::ptrdiff_t>(frame * 160), 160, level);
    }
    return audio;
}

void expectSegments(const std::vector<TimestampedSegment>& segments,
                    const std::vector<TimestampedSegment>& expected) {
    // A failed ASSERT leaves only this helper, not the calling test. It is still needed here
    // because the loop below indexes `expected` by the size of `segments`.
    ASSERT_EQ(segments.size(), expected.size());
    for (std::size_t k = 0; k < segments.size(); ++k) {
        EXPECT_EQ(segments[k].text, expected[k].text);
        EXPECT_NEAR(segments[k].startTime, expected[k].startTime, 1e-9) << "segment " << k;
        EXPECT_NEAR(segments[k].endTime, expected[k].endTime, 1e-9) << "segment " << k;
    }
}

}  // namespace

TEST(ParaformerTextTest, IdsBecomeTextJoinedAtContinuations) {
    struct Case {
        std::vector<int> ids;
        std::string text;
    };
    // Ids 0 to 2 and the unknown 99 vanish without breaking the join around them. In {5, 6, 8} the
    // "@@" glues the first two pieces, while the mark of "hello" becomes a space. A trailing "@@"
    // with no successor is simply dropped.
    for (const auto& c : std::vector<Case>{
             {{3, 4}, "你好"},
             {{0, 1, 2, 3, 99, 4, 2}, "你好"},
             {{5, 6, 8}, "世界 hello"},
             {{5}, "世"},
             {{8, 9, 7}, "hello"},
             {{10, 11}, "x"},
             {{}, ""},
         }) {
        EXPECT_EQ(paraformerText(c.ids, pieceVocabulary), c.text);
    }
}

TEST(ParaformerTextTest, SegmentsSnapToLoudRunsOrFollowEachOther) {
    // Two pieces fire at 0.22 s and 0.62 s (frames 3 and 10); the second lasts at most 0.58 s.
    const std::vector<int> ids = {3, 4};
    // Each alpha is stretched to three steps of 20 ms, and the sum is rescaled to give one fire
    // more than there are pieces. Here the total of 6.45 is scaled to 3, so the steps weigh about
    // 0.465. The sum passes 1 at step 11 (0.22 s) and 2 at step 31 (0.62 s), and the tail fires at
    // step 60 (1.2 s).
    const auto alphas = alphasFiringAt({3, 10});
    struct Case {
        const char* name;
        std::vector<float> audio;
        std::vector<TimestampedSegment> segments;
    };
    // Smoothing widens one loud frame by a frame on each side: 0.3 at frame 40 becomes 0.1 over
    // frames 39 to 41, hence 0.39 to 0.41 s. The pair at 0.0002 reaches 0.00013 in its own two
    // frames but only 0.00007 beside them, below the 0.0001 threshold, so it stays two frames
    // long. Runs at 0.14 to 0.16 s and 0.28 to 0.30 s both lie 0.06 s from the first fire.
    const std::vector<Case> cases = {
        {"silence: each follows the one before for its gap",
         std::vector<float>(samples, 0.0f),
         {{0.0, 0.4, "你"}, {0.4, 0.98, "好"}}},
        {"a 3-frame run is taken, a 2-frame run and a run cut to 2 frames are not",
         audioWithLevels({{21, 0.0002f}, {22, 0.0002f}, {40, 0.3f}}),
         {{0.39, 0.41, "你"}, {0.41, 0.99, "好"}}},
        {"of two runs as near the fire time, the earlier",
         audioWithLevels({{15, 0.3f}, {29, 0.3f}}),
         {{0.14, 0.16, "你"}, {0.28, 0.30, "好"}}},
        {"samples that are not numbers make no loud frame",
         std::vector<float>(samples, std::nanf("")),
         {{0.0, 0.4, "你"}, {0.4, 0.98, "好"}}},
        {"audio of one hop has no envelope, and ends every token",
         std::vector<float>(160, 0.5f),
         {{0.0, 0.01, "你"}, {0.01, 0.01, "好"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ids and alphas are the same for each case, so the fire times never change and
        // differences in the segments come from the audio alone.
        const auto segments = paraformerTimestampedSegments(ids, pieceVocabulary, alphas, c.audio);
        expectSegments(segments, c.segments);
    }
}

TEST(ParaformerTextTest, SegmentsJoinAtContinuationsAndSkipEmptyPieces) {
    // "▁世@@" and "▁界" join; "▁" alone gives no segment.
    const auto segments = paraformerTimestampedSegments(std::vector<int>{5, 6, 7}, pieceVocabulary,
                                                        alphasFiringAt({3, 10, 15}),
                                                        std::vector<float>(samples, 0.0f));
    // The three pieces fire at 0.22, 0.62 and 0.92 s. In silence the first two last their gaps of
    // 0.4 and 0.3 s, so the joined word ends at 0.7 s. The lone mark still uses up a fire time
    // although it yields no segment.
    expectSegments(segments, {{0.0, 0.7, "世界"}});
}

// One piece needs two fire times, so the single tail fire of silent alphas is not enough. The
// expected 0.6000000238418579 is the float 0.6 widened to double; a plain 0.6 would miss the 1e-9
// tolerance.
TEST(ParaformerTextTest, TooFewPiecesOrFireTimesGiveNoSegments) {
    const std::vector<float> audio(samples, 0.0f);
    EXPECT_TRUE(paraformerTimestampedSegments(std::vector<int>{0, 1, 2, 9, 99}, pieceVocabulary,
                                              alphasFiringAt({3}), audio)
                    .empty());
    // Silent alphas fire only once, at the tail, however they are rescaled.
    EXPECT_TRUE(paraformerTimestampedSegments(std::vector<int>{3}, pieceVocabulary,
                                              alphasFiringAt({}), audio)
                    .empty());
    // One piece: no gaps, so it lasts at most 0.6 s.
    expectSegments(paraformerTimestampedSegments(std::vector<int>{8}, pieceVocabulary,
                                                 alphasFiringAt({3}), audio),
                   {{0.0, 0.6000000238418579, "hello"}});
}
