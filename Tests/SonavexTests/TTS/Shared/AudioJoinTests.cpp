// Each rule of the audio join on samples small enough to write out: chunks end to end, a gap,
// pauses chosen by punctuation, silence trimmed beside speech, crossfades and edge fades, and
// the order in which one chunk meets them all.

#include "Sonavex/TTS/Shared/AudioJoin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonavex::tests {
namespace {

using ::testing::ElementsAreArray;
using Samples = std::vector<float>;

// The chunks appended in order by `join`, the text of each chunk choosing the pause after it.
Samples joined(const AudioJoin& join, const std::vector<ChunkAudio>& chunks,
               const std::vector<std::string>& texts = {}) {
    // The recording starts empty and grows across the calls, since `append` writes into it in
    // place and each chunk joins whatever the ones before it left.
    Samples recording;
    // `texts` may be shorter than `chunks`: an index with no text before it passes an empty view.
    // Chunk 0 has no predecessor, so it passes one too. With three chunks and two texts, chunk 2
    // reads `texts[1]`; with no texts, every chunk gets "".
    for (std::size_t index = 0; index < chunks.size(); ++index) {
        const std::string_view previous =
            index > 0 && index <= texts.size() ? std::string_view(texts[index - 1]) : "";
        join.append(recording, chunks[index], {index, chunks.size(), previous});
    }
    return recording;
}

TEST(AudioJoinTest, GapsAndPausesGoBetweenChunksNeverBeforeTheFirst) {
    // The number after the list is the pause for a text whose last character isn't listed. The
    // accented entry is two code points, "e" and a combining accent, so it matches only if the
    // text's end is read as one cluster.
    const PunctuationPauses pauses{{{"?", 3}, {".", 2}, {"e\u0301", 4}}, 1};
    struct Case {
        std::string name;
        AudioJoin join;
        std::vector<std::string> texts;
        Samples expected;
    };
    // "so. \t" pauses for 2, as trailing blanks are passed over to reach the full stop. In the
    // last case the gap of 9 appears nowhere: once punctuation pauses are set they replace the
    // fixed gap, giving 4 zeros after the accented "e" and 1 after the blank text.
    const std::vector<Case> cases = {
        {"end to end", {}, {}, {1, 2, 3, 4}},
        {"a gap of two", {.gapSamples = 2}, {}, {1, 2, 0, 0, 3, 0, 0, 4}},
        {"pauses by the previous chunk's last character",
         {.pauseByPunctuation = pauses},
         {"why?", "so. \t", "x"},
         {1, 2, 0, 0, 0, 3, 0, 0, 4}},
        {"a character is a whole cluster, a text without one takes the otherwise pause",
         {.gapSamples = 9, .pauseByPunctuation = pauses},
         {"cafe\u0301", " \t"},
         {1, 2, 0, 0, 0, 0, 3, 0, 4}},
    };
    for (const auto& test : cases) {
        EXPECT_THAT(joined(test.join, {{{1, 2}}, {{3}}, {{4}}}, test.texts),
                    ElementsAreArray(test.expected))
            << test.name;
    }
    // The longest pause is the accented entry's 4, not the 1 for unlisted characters. A default
    // table has no entries and a zero fallback.
    EXPECT_EQ(pauses.longest(), 4u);
    EXPECT_EQ(PunctuationPauses{}.after("?"), 0u);
}

TEST(AudioJoinTest, TrimsSilenceBesideSpeechToTheMargin) {
    const AudioJoin join{.trim = SilenceTrim{2}};
    // Ten samples with speech at 4 ..< 7.
    const auto chunk = [](bool keepsTail) {
        return ChunkAudio{Samples(10, 1.0f), SampleRange{4, 7}, keepsTail};
    };
    struct Case {
        std::string name;
        ChunkAudio chunk;
        ChunkPlace place;
        SampleRange expected;
    };
    // The middle chunk keeps 4 - 2 = 2 up to 7 + 2 = 9. For speech at 1 ..< 9 the margin would
    // reach -1 and 11, so both ends clamp to 0 and 10. For three samples with speech at 6 ..< 8,
    // start 4 and end 10 both clamp to 3, an empty range.
    const std::vector<Case> cases = {
        {"the first chunk keeps its leading silence", chunk(false), {0, 3}, {0, 9}},
        {"a middle chunk keeps the margin on both sides", chunk(false), {1, 3}, {2, 9}},
        {"a chunk that ends a clause keeps its tail", chunk(true), {1, 3}, {2, 10}},
        {"the last chunk keeps its tail", chunk(false), {2, 3}, {2, 10}},
        {"the only chunk is whole", chunk(false), {0, 1}, {0, 10}},
        {"no speech keeps the chunk whole", ChunkAudio{Samples(10, 1.0f)}, {1, 3}, {0, 10}},
        {"speech at the edges: the margin never passes them",
         ChunkAudio{Samples(10, 1.0f), SampleRange{1, 9}},
         {1, 3},
         {0, 10}},
        {"speech beyond cut samples: the range never turns over",
         ChunkAudio{Samples(3, 1.0f), SampleRange{6, 8}},
         {1, 3},
         {3, 3}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(join.keptRange(test.chunk, test.place), test.expected) << test.name;
    }
    // With no trim set, even a middle chunk with marked speech is kept whole.
    EXPECT_EQ(AudioJoin{}.keptRange(chunk(false), {1, 3}), (SampleRange{0, 10}));
}

TEST(AudioJoinTest, CrossfadesBlendTheRecordingsEndIntoTheChunksStart) {
    struct Case {
        std::string name;
        Samples recording;
        Samples slice;
        std::size_t crossfade;
        Samples expected;
    };
    // The overlap is the smallest of the crossfade, the recording and the slice, and the result is
    // shorter than the two together by that much: 4 + 4 - 3 = 5 in the first case. An overlap of
    // one has no ramp, so it weighs both sides by half: 4 and 0 give 2.
    const std::vector<Case> cases = {
        // Weights 0, 1/2, 1 over three samples.
        {"three samples", {1, 1, 1, 1}, {0, 0, 0, 2}, 3, {1, 1, 0.5f, 0, 2}},
        {"one sample takes the mean", {1, 1}, {0, 3}, 1, {1, 0.5f, 3}},
        {"no crossfade appends", {1}, {2, 3}, 0, {1, 2, 3}},
        {"an empty recording takes the slice whole", {}, {2, 3}, 5, {2, 3}},
        {"a short slice blends whole into the end", {4, 4, 4}, {0, 0}, 5, {4, 4, 0}},
        {"a short recording blends whole", {4}, {0, 0, 6}, 5, {2, 0, 6}},
        {"an empty slice changes nothing", {4}, {}, 5, {4}},
    };
    for (const auto& test : cases) {
        Samples recording = test.recording;
        appendCrossfaded(test.slice, recording, test.crossfade);
        EXPECT_THAT(recording, ElementsAreArray(test.expected)) << test.name;
    }
}

TEST(AudioJoinTest, EdgeFadesRampBothEndsWithoutOverlap) {
    struct Case {
        std::string name;
        Samples samples;
        std::size_t fade;
        Samples expected;
    };
    // Five samples with a fade of 4 get 5 / 2 = 2 on each side, which leaves the middle one at
    // full level. For a single sample that half is 0, so it isn't silenced.
    const std::vector<Case> cases = {
        {"two samples each side", Samples(6, 1.0f), 2, {0, 0.5f, 1, 1, 0.5f, 0}},
        {"shorter than two fades: half each side", Samples(5, 1.0f), 4, {0, 0.5f, 1, 0.5f, 0}},
        {"one sample is left alone", {3}, 4, {3}},
        {"no fade", {3, 3}, 0, {3, 3}},
    };
    for (const auto& test : cases) {
        Samples samples = test.samples;
        fadeEdges(samples, test.fade);
        EXPECT_THAT(samples, ElementsAreArray(test.expected)) << test.name;
    }
}

TEST(AudioJoinTest, AChunkIsTrimmedThenFadedThenPausedBeforeThenCrossfaded) {
    // The order shows in the result: fading before the trim would zero samples that are then cut
    // away, and crossfading before the pause would blend speech into speech instead of into the
    // zero.
    const AudioJoin join{
        .gapSamples = 1, .trim = SilenceTrim{1}, .crossfadeSamples = 2, .edgeFade = EdgeFade{1}};
    Samples recording = {5, 5};
    // Kept 1 ..< 5 (speech 2 ..< 4), its edges faded to 0 8 8 0, a zero put before it, then its
    // first two samples blended into the recording's last two (5 and the zero): 5 then 8.
    join.append(recording, {{0, 8, 8, 8, 8, 0}, SampleRange{2, 4}}, {1, 3, ""});
    EXPECT_THAT(recording, ElementsAreArray(Samples{5, 5, 8, 8, 0}));
    EXPECT_EQ(join.longestSilence(), 1u);
}

}  // namespace
}  // namespace sonavex::tests
