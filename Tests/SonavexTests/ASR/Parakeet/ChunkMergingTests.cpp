// Joining the token lists of neighbouring chunks, the vocabulary tables the join relies on,
// the collapse of seam words repeated in another letter case, and non-decreasing timestamps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/ChunkMerging.h"
#include "Sonavex/ASR/Parakeet/SeamWordDuplicates.h"
#include "SonavexTests/ASR/Parakeet/SlidingWindow/TDT/LongAudioHarness.h"
#include "TestSupport/WordMark.h"

using namespace longaudiotest;
namespace ChunkMerging = sonavex::ChunkMerging;
using sonavex::TokenVocabulary;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Its own namespace, because the words of its scripted sentences are enumerators (`the`, `a`,
// `s`, ...) that another source of its batch may name too.
namespace chunkmergingtests {

namespace {

using testsupport::wordMark;
// The recognizers' overlap between neighbouring windows.
constexpr double overlap = 2.0;

// The enum is unscoped so that the names convert to int where a token id or a vocabulary key is
// wanted. Numbering runs on from 1, so inserting a name shifts the ids after it, which is harmless
// as long as the tests use names.
enum Id : int {
    the = 1,
    The,
    THE,
    a,
    big,
    dog,
    gy,
    ran,
    cat,
    s,
    ter,
    aComma,
    x,
    mat,
    L,
    R,
    M,
    N,
    b,
    c,
    d,
    e,
    f,
    g,
    X,
    Y,
    Z,
    dogStop,
    Dog,
    fourg,
    fourG,
    Hel,
    hel,
    lo,
};

// Pieces with a word mark start a word. "gy", "s", "ter", "lo" and "a," have none and continue the
// word before them, so a list may not be cut in front of them. The case pairs, such as the/The/THE
// and hel/Hel, feed the tests that match words regardless of case.
const TokenVocabulary mergingVocabulary = {
    {the, wordMark + "the"},
    {The, wordMark + "The"},
    {THE, wordMark + "THE"},
    {a, wordMark + "a"},
    {big, wordMark + "big"},
    {dog, wordMark + "dog"},
    {gy, "gy"},
    {ran, wordMark + "ran"},
    {cat, wordMark + "cat"},
    {s, "s"},
    {ter, "ter"},
    {aComma, "a,"},
    {x, wordMark + "x"},
    {mat, wordMark + "mat"},
    {L, wordMark + "L"},
    {R, wordMark + "R"},
    {M, wordMark + "M"},
    {N, wordMark + "N"},
    {b, wordMark + "b"},
    {c, wordMark + "c"},
    {d, wordMark + "d"},
    {e, wordMark + "e"},
    {f, wordMark + "f"},
    {g, wordMark + "g"},
    {X, wordMark + "X"},
    {Y, wordMark + "Y"},
    {Z, wordMark + "Z"},
    {dogStop, wordMark + "dog."},
    {Dog, wordMark + "Dog"},
    {fourg, wordMark + "4g"},
    {fourG, wordMark + "4G"},
    {Hel, wordMark + "Hel"},
    {hel, wordMark + "hel"},
    {lo, "lo"},
};

// Gives each token the same confidence and a length of one frame, so a list whose last token is at
// frame 10 ends at frame 11.
ChunkToken at(int id, int frame) {
    return {id, frame, 0.5f, 1};
}

// Token ids and frames, to compare lists at a glance.
std::vector<std::pair<int, int>> idsAndFrames(const std::vector<ChunkToken>& tokens) {
    std::vector<std::pair<int, int>> pairs;
    for (const auto& token : tokens) {
        pairs.emplace_back(token.token, token.timestamp);
    }
    return pairs;
}

class ChunkMergingTest : public ::testing::Test {
  protected:
    // By default the merge knows where words start but does not match across letter case, so a
    // test asks for case matching by passing `caseIds`. The overlap of 2 s is 25 frames of 80 ms.
    std::vector<std::pair<int, int>> merge(
        const std::vector<ChunkToken>& left, const std::vector<ChunkToken>& right,
        std::optional<ChunkMerging::TokenIdSet> safeIds =
            ChunkMerging::spliceSafeTokenIds(mergingVocabulary),
        std::optional<ChunkMerging::CaseVariantMap> caseIds = std::nullopt) const {
        // The result is reduced to ids and frames; a token taken from the wrong list shows up by
        // its frame, since the lists give the same word slightly different times.
        return idsAndFrames(ChunkMerging::mergeChunks(left, right, safeIds, caseIds, overlap));
    }
};

}  // namespace

TEST(ChunkVocabularyTablesTest, SpliceSafePiecesStartWordsOrStandAlone) {
    // An empty vocabulary gives no set at all, while one without any word start gives an empty
    // set. The difference matters to the merge: without a set it does not check its cuts, and with
    // an empty one it finds no place where it may cut.
    EXPECT_FALSE(ChunkMerging::spliceSafeTokenIds({}));
    EXPECT_EQ(ChunkMerging::spliceSafeTokenIds({{1, "a"}, {2, "b"}}), ChunkMerging::TokenIdSet{});
    // A leading space counts like the word mark, and a lone symbol such as "," or "%" or the euro
    // sign needs no neighbour. "a" and "a," contain a letter without a word start, so they could
    // be the rest of a word and are left out, as is the empty piece.
    const auto safe = ChunkMerging::spliceSafeTokenIds({{1, wordMark + "a"},
                                                        {2, " a"},
                                                        {3, ","},
                                                        {4, "%"},
                                                        {5, "a"},
                                                        {6, "a,"},
                                                        {7, ""},
                                                        {8, "\xE2\x82\xAC"}});
    ASSERT_TRUE(safe);
    EXPECT_THAT(*safe, UnorderedElementsAre(1, 2, 3, 4, 8));
}

TEST(ChunkVocabularyTablesTest, CaseVariantsMapToTheirLowercaseFormOrTheSmallestId) {
    // The lowercase form wins although its id 9 is the largest of the group. "cat" has no variant
    // and gets no entry, so ids missing from the map stand for themselves.
    EXPECT_EQ(ChunkMerging::caseVariantCanonicalIds({{7, wordMark + "The"},
                                                     {9, wordMark + "the"},
                                                     {3, wordMark + "THE"},
                                                     {4, wordMark + "cat"}}),
              (ChunkMerging::CaseVariantMap{{7, 9}, {9, 9}, {3, 9}}));
    // With no lowercase form in the group, the smallest id represents it.
    EXPECT_EQ(ChunkMerging::caseVariantCanonicalIds({{7, wordMark + "The"}, {3, wordMark + "THE"}}),
              (ChunkMerging::CaseVariantMap{{7, 3}, {3, 3}}));
    // Two all-lowercase pieces of one group (é composed and decomposed): the smaller id.
    EXPECT_EQ(ChunkMerging::caseVariantCanonicalIds(
                  {{5, "caf\xC3\xA9"}, {2, "cafe\xCC\x81"}, {8, "CAF\xC3\x89"}}),
              (ChunkMerging::CaseVariantMap{{5, 2}, {2, 2}, {8, 2}}));
    // When no piece has a variant the answer is no map, not an empty one.
    EXPECT_FALSE(
        ChunkMerging::caseVariantCanonicalIds({{1, wordMark + "the"}, {2, wordMark + "cat"}}));
    EXPECT_FALSE(ChunkMerging::caseVariantCanonicalIds({}));
}

TEST_F(ChunkMergingTest, AnEmptySideOrNoOverlapJoinsTheListsAsTheyAre) {
    const std::vector<ChunkToken> left = {at(the, 0), at(cat, 10)};
    const std::vector<ChunkToken> right = {at(ran, 11), at(mat, 20)};
    EXPECT_THAT(merge({}, right), ElementsAre(std::pair{ran, 11}, std::pair{mat, 20}));
    EXPECT_THAT(merge(left, {}), ElementsAre(std::pair{the, 0}, std::pair{cat, 10}));
    // The left list ends (frame 10 + one frame) exactly where the right one starts.
    EXPECT_THAT(merge(left, right), ElementsAre(std::pair{the, 0}, std::pair{cat, 10},
                                                std::pair{ran, 11}, std::pair{mat, 20}));
}

// The lists are aligned on tokens they have in common. A long enough run of matches is tried
// first, then a common subsequence, and the midpoint of the overlap is the last resort. Matched
// tokens normally keep the left list's frames, and what follows the last match comes from the
// right list.
TEST_F(ChunkMergingTest, MatchingRunsKeepTheLeftTokensOnce) {
    struct Case {
        std::string name;
        std::vector<ChunkToken> left;
        std::vector<ChunkToken> right;
        std::vector<std::pair<int, int>> merged;
    };
    // In the second case a, b, c and d match at the left frames 0, 2, 4 and 6; X and Y fill gaps
    // the left list lacks, and Z and g replace e and f. In the "gy" case the match on dog would
    // split "doggy" between the lists, so dog comes from the right at 21, not from the left at 20.
    // In the single-token case big is lost: the left one at 20 is not before the cut, and the
    // right one at 19 is.
    const Case cases[] = {
        {"a run, then the right list from its next word start",
         {at(the, 0), at(cat, 10), at(big, 20), at(ran, 30)},
         {at(cat, 11), at(big, 21), at(ran, 31), at(the, 40), at(mat, 45)},
         {{the, 0}, {cat, 10}, {big, 20}, {ran, 30}, {the, 40}, {mat, 45}}},
        {"a run too short for the window falls back to a common subsequence",
         {at(a, 0), at(b, 2), at(c, 4), at(d, 6), at(e, 8), at(f, 10)},
         {at(a, 1), at(b, 3), at(X, 4), at(c, 5), at(Y, 6), at(d, 7), at(Z, 9), at(g, 12)},
         {{a, 0}, {b, 2}, {X, 4}, {c, 4}, {Y, 6}, {d, 6}, {Z, 9}, {g, 12}}},
        {"unmatched stretches of equal length take the left one",
         {at(a, 0), at(L, 2), at(b, 4), at(M, 6)},
         {at(a, 1), at(R, 3), at(b, 5), at(N, 7), at(c, 9)},
         {{a, 0}, {L, 2}, {b, 4}, {N, 7}, {c, 9}}},
        {"a word that continues after the last match is taken whole from the right",
         {at(a, 0), at(big, 10), at(dog, 20)},
         {at(big, 11), at(dog, 21), at(gy, 22), at(ran, 30)},
         {{a, 0}, {big, 10}, {dog, 21}, {gy, 22}, {ran, 30}}},
        {"a last match at the end of the right list ends the output",
         {at(a, 0), at(b, 10), at(c, 20), at(d, 30)},
         {at(b, 11), at(c, 21)},
         {{a, 0}, {b, 10}, {c, 20}}},
        {"a single token in an overlap window cuts at the midpoint",
         {at(the, 0), at(cat, 10), at(big, 20)},
         {at(big, 19), at(ran, 100)},
         {{the, 0}, {cat, 10}, {ran, 100}}},
        {"the midpoint cut keeps the word it falls in and takes the right list from the midpoint",
         {at(cat, 0), at(s, 20), at(ter, 21)},
         {at(a, 18), at(aComma, 40)},
         {{cat, 0}, {s, 20}, {ter, 21}, {aComma, 40}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(merge(c.left, c.right), c.merged);
    }
}

// With the map, `the` at 10 and `The` at 9 count as one token and the left one stays. Without it
// the cut falls between them the wrong way round, so each list drops its own copy. The last check
// is 24 - 11 = 13 frames apart, just over the limit of 12.5.
TEST_F(ChunkMergingTest, CaseVariantsMatchOnlyThroughTheMap) {
    const std::vector<ChunkToken> left = {at(x, 0), at(the, 10)};
    const std::vector<ChunkToken> right = {at(The, 9), at(mat, 20)};
    const auto caseIds = ChunkMerging::caseVariantCanonicalIds(mergingVocabulary);
    EXPECT_THAT(merge(left, right, ChunkMerging::spliceSafeTokenIds(mergingVocabulary), caseIds),
                ElementsAre(std::pair{x, 0}, std::pair{the, 10}, std::pair{mat, 20}));
    // Without the map nothing matches, and the midpoint cut loses the word.
    EXPECT_THAT(merge(left, right), ElementsAre(std::pair{x, 0}, std::pair{mat, 20}));
    // Nor do they match beyond half the overlap (1 s = 12.5 frames).
    EXPECT_THAT(merge({at(x, 0), at(the, 24)}, {at(The, 11), at(mat, 30)},
                      ChunkMerging::spliceSafeTokenIds(mergingVocabulary), caseIds),
                ElementsAre(std::pair{x, 0}, std::pair{mat, 30}));
}

// The empty set makes the merge keep the left list to its end, since no token qualifies as a place
// to cut. That can put frames out of order, as with d at 30 followed by gy at 25, so the merged
// list still needs its timestamps made non-decreasing. With no set, d is dropped and the right
// list continues even with the word fragment gy.
TEST_F(ChunkMergingTest, WithoutSpliceSafeTokensNothingIsCutInsideTheLeftList) {
    const ChunkMerging::TokenIdSet none;
    // Midpoint: the whole left list, then the right one from the midpoint.
    EXPECT_THAT(merge({at(cat, 0), at(s, 20), at(ter, 21)}, {at(a, 18), at(aComma, 40)}, none),
                ElementsAre(std::pair{cat, 0}, std::pair{s, 20}, std::pair{ter, 21},
                            std::pair{aComma, 40}));
    // After a match: every remaining left token, then the right list after the match.
    EXPECT_THAT(merge({at(a, 0), at(b, 10), at(c, 20), at(d, 30)},
                      {at(b, 11), at(c, 21), at(gy, 25), at(ran, 40)}, none),
                ElementsAre(std::pair{a, 0}, std::pair{b, 10}, std::pair{c, 20}, std::pair{d, 30},
                            std::pair{gy, 25}, std::pair{ran, 40}));
    // Without any set the right list simply goes on after the match.
    EXPECT_THAT(merge({at(a, 0), at(b, 10), at(c, 20), at(d, 30)},
                      {at(b, 11), at(c, 21), at(gy, 25), at(ran, 40)}, std::nullopt),
                ElementsAre(std::pair{a, 0}, std::pair{b, 10}, std::pair{c, 20}, std::pair{gy, 25},
                            std::pair{ran, 40}));
}

// Duplicates are compared as whole words, not as tokens, so Hel+lo and hel+lo match although their
// first ids differ. Only a difference in letter case counts: an exact repeat such as "the the" may
// have been spoken and is kept.
TEST_F(ChunkMergingTest, ASeamWordRepeatedInAnotherCaseKeepsItsLowercaseForm) {
    struct Case {
        std::string name;
        std::vector<ChunkToken> tokens;
        std::vector<std::pair<int, int>> kept;
    };
    // The limit is the overlap of 25 frames, inclusive, so 25 apart collapses and 26 does not. The
    // lowercase form survives wherever it stands, and its own frames with it: The at 0 and the at
    // 10 leave the at 10. A full stop after the first word protects the second, because a capital
    // is expected there. Id 99 is not in the vocabulary and passes through.
    const Case cases[] = {
        {"lowercase then capitalised", {at(the, 0), at(The, 10)}, {{the, 0}}},
        {"capitalised then lowercase", {at(The, 0), at(the, 10)}, {{the, 10}}},
        {"the same word twice", {at(the, 0), at(the, 10)}, {{the, 0}, {the, 10}}},
        {"after a sentence end", {at(dogStop, 0), at(Dog, 10)}, {{dogStop, 0}, {Dog, 10}}},
        {"26 frames apart", {at(The, 0), at(the, 26)}, {{The, 0}, {the, 26}}},
        {"25 frames apart", {at(The, 0), at(the, 25)}, {{the, 25}}},
        {"cores that start with a digit", {at(fourg, 0), at(fourG, 5)}, {{fourg, 0}, {fourG, 5}}},
        {"all three forms", {at(THE, 0), at(The, 5), at(the, 9)}, {{the, 9}}},
        {"words of several pieces",
         {at(Hel, 0), at(lo, 1), at(hel, 8), at(lo, 9), at(99, 10)},
         {{hel, 8}, {lo, 9}, {99, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            idsAndFrames(sonavex::collapseSeamWordDuplicates(c.tokens, mergingVocabulary, overlap)),
            c.kept);
    }
    const std::vector<ChunkToken> pair = {at(the, 0), at(The, 10)};
    // Without a vocabulary the tokens cannot be turned into words, so the list comes back
    // unchanged.
    EXPECT_EQ(sonavex::collapseSeamWordDuplicates(pair, {}, overlap), pair);
    // A single word has no neighbour to repeat it, so a capitalised one is kept as it is and not
    // lowercased.
    EXPECT_EQ(sonavex::collapseSeamWordDuplicates({at(The, 0)}, mergingVocabulary, overlap),
              std::vector<ChunkToken>{at(The, 0)});
}

TEST(ChunkTimestampsTest, TimestampsNeverGoBack) {
    // Each frame is raised to the highest one seen so far: after 10, both 8 and 9 become 10, and
    // 12 stays. Tokens are neither dropped nor reordered, so several may share a frame afterwards.
    const auto monotonic =
        ChunkMerging::enforceMonotonicTimestamps({at(a, 10), at(b, 8), at(c, 9), at(d, 12)});
    EXPECT_THAT(idsAndFrames(monotonic), ElementsAre(std::pair{a, 10}, std::pair{b, 10},
                                                     std::pair{c, 10}, std::pair{d, 12}));
    EXPECT_TRUE(ChunkMerging::enforceMonotonicTimestamps({}).empty());
}

}  // namespace chunkmergingtests
