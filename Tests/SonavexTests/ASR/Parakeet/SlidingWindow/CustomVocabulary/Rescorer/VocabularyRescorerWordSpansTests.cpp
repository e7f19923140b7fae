// The spans of words a rescoring looks at: the words a stretch of time covers, the nearest
// word to a time, and the tokens a span of words covers.

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerWordSpans.h"
#include "TestSupport/NonFiniteValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

using sonavex::IndexRange;
using Spans = sonavex::VocabularyRescorerWordSpans;
using WordTiming = Spans::WordTiming;
using Indices = std::vector<int>;

namespace {

using testsupport::notANumber;

// Words of 0.2 s with gaps of 0.2 s: [0, 0.2], [0.4, 0.6], [0.8, 1.0], [1.2, 1.4].
std::vector<WordTiming> spacedWords() {
    std::vector<WordTiming> words;
    for (int k = 0; k < 4; ++k) {
        words.push_back({"w" + std::to_string(k), 0.4 * k, 0.4 * k + 0.2, IndexRange{k, k + 1}});
    }
    return words;
}

}  // namespace

TEST(VocabularyRescorerWordSpansTest, WordIndicesOfARangeOfTime) {
    struct Case {
        const char* name;
        double start;
        double end;
        double radius;
        Indices indices;
    };
    const Case cases[] = {
        {"inside one word", 0.45, 0.55, 0.5, {1}},
        {"touching a word's end counts", 0.6, 0.7, 0.0, {1}},
        {"touching a word's start counts", 0.7, 0.8, 0.0, {2}},
        {"across two words", 0.5, 0.9, 0.5, {1, 2}},
        {"across every word", -1.0, 9.0, 0.5, {0, 1, 2, 3}},
        // Between words: the nearest middle within the radius.
        {"a gap nearer the next middle", 0.25, 0.38, 0.5, {1}},
        {"a gap beyond the radius", 0.25, 0.38, 0.1, {}},
        {"after the last word, near it", 1.5, 1.6, 0.5, {3}},
        {"after the last word, far from it", 2.0, 2.2, 0.5, {}},
        {"a range that does not run forwards", 0.5, 0.5, 0.5, {}},
        {"a reversed range", 0.9, 0.5, 0.5, {}},
        {"no measurable range", notANumber, 0.5, 0.5, {}},
    };
    const auto words = spacedWords();
    for (const Case& c : cases) {
        EXPECT_EQ(Spans::wordIndices(words, c.start, c.end, c.radius), c.indices) << c.name;
    }
    EXPECT_EQ(Spans::wordIndices({}, 0.0, 1.0, 5.0), Indices{});
}

TEST(VocabularyRescorerWordSpansTest, OnlyTheFirstRunOfTouchingWordsIsKept) {
    // Times out of order: a long word, a short one inside it before the range, then one in
    // the range. The short word ends the run, so the third is not taken.
    const std::vector<WordTiming> words = {{"a", 0.0, 1.0, std::nullopt},
                                           {"b", 0.1, 0.2, std::nullopt},
                                           {"c", 0.5, 0.9, std::nullopt}};
    EXPECT_EQ(Spans::wordIndices(words, 0.4, 0.6, 0.5), Indices{0});
    EXPECT_EQ(Spans::wordIndices(words, 0.15, 0.6, 0.5), (Indices{0, 1, 2}));
    // The scan stops at the first word that starts after the range.
    const std::vector<WordTiming> late = {{"a", 0.0, 0.1, std::nullopt},
                                          {"b", 2.0, 2.1, std::nullopt},
                                          {"c", 0.3, 0.4, std::nullopt}};
    EXPECT_EQ(Spans::wordIndices(late, 0.25, 0.5, 0.0), Indices{});
}

TEST(VocabularyRescorerWordSpansTest, TheSpotterRescueFallbackDistances) {
    // A detection that overlaps no word, its middle 0.3 s from the middle of the nearest word,
    // is tried on that word; at 0.6 s it is not.
    const std::vector<WordTiming> words = {{"only", 1.0, 1.2, std::nullopt}};
    EXPECT_EQ(Spans::wordIndices(words, 1.35, 1.45, 0.5), Indices{0});
    EXPECT_EQ(Spans::wordIndices(words, 1.65, 1.75, 0.5), Indices{});
}

TEST(VocabularyRescorerWordSpansTest, TheNearestWordIsTheFirstOfTheClosest) {
    const auto words = spacedWords();
    EXPECT_EQ(Spans::nearestWord(words, 0.5), (std::pair<int, double>{1, 0.0}));
    // Halfway between the middles of words 0 and 1: the first wins.
    const auto tie = Spans::nearestWord(words, 0.3);
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->first, 0);
    EXPECT_NEAR(tie->second, 0.2, 1e-12);
    EXPECT_EQ(Spans::nearestWord({}, 0.3), std::nullopt);
    // A word without measurable times never beats one with them.
    const std::vector<WordTiming> partlyTimed = {{"x", notANumber, notANumber, std::nullopt},
                                                 {"y", 5.0, 6.0, std::nullopt}};
    EXPECT_EQ(Spans::nearestWord(partlyTimed, 0.0), (std::pair<int, double>{1, 5.5}));
}

TEST(VocabularyRescorerWordSpansTest, TokenRangeOfASpanOfWords) {
    const std::vector<WordTiming> words = {{"a", 0, 1, IndexRange{0, 2}},
                                           {"b", 1, 2, IndexRange{2, 3}},
                                           {"c", 2, 3, IndexRange{4, 6}},
                                           {"d", 3, 4, std::nullopt},
                                           {"e", 4, 5, IndexRange{7, 8}}};
    struct Case {
        const char* name;
        Indices indices;
        std::optional<IndexRange> range;
    };
    const Case cases[] = {
        {"one word", {2}, IndexRange{4, 6}},
        {"two words whose tokens join", {0, 1}, IndexRange{0, 3}},
        {"a gap between their tokens", {1, 2}, std::nullopt},
        {"a word without a range", {3}, std::nullopt},
        {"a span through a word without a range", {2, 3, 4}, std::nullopt},
        {"not consecutive", {0, 2}, std::nullopt},
        {"descending", {1, 0}, std::nullopt},
        {"empty", {}, std::nullopt},
        {"an index beyond the words", {4, 5}, std::nullopt},
        {"a negative index", {-1, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Spans::tokenRange(c.indices, words), c.range) << c.name;
    }
}
