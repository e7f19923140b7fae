// Term-centric rescoring on small hand-made CTC frames: which stretches of a transcript become
// candidates for a term (seen through the evidence a caller can collect), which of them the
// audio favours, the spotter rescue, and what is written in the end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "RescorerHarness.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorer.h"
#include "TestSupport/NonFiniteValues.h"

using namespace sonavex::tests;
using sonavex::CtcLogProbs;
using sonavex::CustomVocabularyTerm;
using sonavex::IndexRange;
using sonavex::TokenTiming;
using sonavex::VocabularyRescorer;
using Origin = VocabularyRescorer::CandidateOrigin;
using Outcome = VocabularyRescorer::LegacyApplicationOutcome;
using WordTiming = VocabularyRescorer::WordTiming;
using Words = std::vector<WordTiming>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using testsupport::infinity;
using testsupport::notANumber;

// One evaluated candidate, as much of it as the tests look at.
struct Seen {
    Origin origin;
    std::string phrase;
    int firstWord;
    int words;

    bool operator==(const Seen&) const = default;
    friend void PrintTo(const Seen& seen, std::ostream* out) {
        *out << sonavex::toString(seen.origin) << " '" << seen.phrase << "' at " << seen.firstWord
             << " over " << seen.words;
    }
};

class TermCentricRescoringTest : public ::testing::Test {
  protected:
    // "we met selda today" over frames 0-2, 3-6, 8-14 and 16-21 of 30.
    static Words weMetSeldaToday(const std::string& selda = "selda") {
        return {wordAt("we", 0, 2), wordAt("met", 3, 6), wordAt(selda, 8, 14),
                wordAt("today", 16, 21)};
    }

    VocabularyRescorer::RescoreOutput rescore(const VocabularyRescorer& rescorer,
                                              const Words& words, const CtcLogProbs& frames,
                                              float minSimilarity = 0.5f) {
        evidence = {};
        evidence.baseText = joined(words);
        for (const auto& word : words) {
            evidence.baseWords.push_back(word.word);
        }
        evidence.baseWordUTF8Ranges =
            VocabularyRescorer::alignBaseWordsToUTF8Ranges(evidence.baseText, evidence.baseWords);
        return rescorer.rescoreWithConstrainedCTCTermCentric(
            joined(words), words, frames, spotterFrame, 4.5f, 0.5, minSimilarity, &evidence);
    }

    // The candidates evaluated in the last rescoring, in order.
    std::vector<Seen> seen() const {
        std::vector<Seen> candidates;
        for (const auto& record : evidence.candidates) {
            candidates.push_back({record.origin, record.basePhrase, record.wordRange.lowerBound,
                                  record.wordRange.count()});
        }
        return candidates;
    }
    std::vector<Outcome> outcomes() const {
        std::vector<Outcome> list;
        for (const auto& record : evidence.candidates) {
            list.push_back(record.legacyOutcome);
        }
        return list;
    }

    // Frames in which nothing but the blank is heard.
    static CtcLogProbs silence(int frames = 30) { return Speech(frames).rows(); }

    const LetterRescorerHarness harness;
    VocabularyRescorer::CandidateEvidenceCollector evidence;
};

}  // namespace

// --- What the audio decides ---

TEST_F(TermCentricRescoringTest, AMisheardTermIsReplacedWhereTheAudioSaysTheTerm) {
    const auto rescorer = harness.rescorer({harness.term("zelda")});
    const auto frames = Speech(30).hear(8, harness.tokens("zelda")).rows();

    const auto output = rescore(rescorer, weMetSeldaToday(), frames);

    EXPECT_EQ(output.text(), "we met zelda today");
    EXPECT_TRUE(output.wasModified());
    EXPECT_THAT(output.detectedTerms, IsEmpty());
    ASSERT_EQ(output.replacements().size(), 1u);
    const auto& replacement = output.replacements()[0];
    EXPECT_EQ(replacement.originalWord, "selda");
    EXPECT_EQ(replacement.replacementWord, "zelda");
    // "selda" misses its "s": -100 over six tokens; "zelda" scores 0 and six tokens get
    // 4.5 x (1 + 0.3 log2(6 / 3)).
    EXPECT_FLOAT_EQ(replacement.originalScore, -100.0f / 6.0f);
    EXPECT_FLOAT_EQ(*replacement.replacementScore, 5.85f);
    EXPECT_TRUE(replacement.shouldReplace);
    EXPECT_EQ(replacement.reason, "CTC-vs-CTC: 'zelda'=5.85 > 'selda'=-16.67");
    // The spotter heard the term over the same word: its rescue lost to the text search's
    // candidate, found first with the same similarity.
    EXPECT_THAT(seen(), ElementsAre(Seen{Origin::termCentricSingleWord, "selda", 2, 1},
                                    Seen{Origin::spotterRescue, "selda", 2, 1}));
    EXPECT_THAT(outcomes(), ElementsAre(Outcome::applied, Outcome::supersededByOverlap));
}

TEST_F(TermCentricRescoringTest, TheTermTakesTheCapitalOfTheWordItReplaces) {
    const auto rescorer = harness.rescorer({harness.term("zelda")});
    const auto frames = Speech(30).hear(8, harness.tokens("zelda")).rows();
    const Words words = {wordAt("Selda", 8, 14), wordAt("waved.", 16, 21)};
    EXPECT_EQ(rescore(rescorer, words, frames).text(), "Zelda waved.");
}

TEST_F(TermCentricRescoringTest, WordsTheAudioBearsOutAreKept) {
    const auto rescorer = harness.rescorer({harness.term("zelda")});
    const auto frames = Speech(30).hear(8, harness.tokens("selda")).rows();

    const auto output = rescore(rescorer, weMetSeldaToday(), frames);

    EXPECT_EQ(output.text(), "we met selda today");
    EXPECT_FALSE(output.wasModified());
    // Compared and rejected; the spotter did not hear the term, so there was no rescue.
    EXPECT_THAT(seen(), ElementsAre(Seen{Origin::termCentricSingleWord, "selda", 2, 1}));
    EXPECT_THAT(outcomes(), ElementsAre(Outcome::rejectedByComparison));
    EXPECT_NE(evidence.candidates[0].reason.find(" <= 'selda'="), std::string::npos);
}

TEST_F(TermCentricRescoringTest, AWordSplitInTwoIsReplacedWhole) {
    const auto rescorer = harness.rescorer({harness.term("kubernetes")});
    const Words words = {wordAt("we", 0, 2), wordAt("use", 3, 6), wordAt("kuber", 8, 13),
                         wordAt("netes,", 13, 19), wordAt("daily", 21, 26)};
    const auto frames = Speech(30).hear(8, harness.tokens("kubernetes")).rows();

    const auto output = rescore(rescorer, words, frames);

    // The whole span, its comma included, becomes the term.
    EXPECT_EQ(output.text(), "we use kubernetes daily");
    ASSERT_EQ(output.replacements().size(), 1u);
    EXPECT_EQ(output.replacements()[0].originalWord, "kuber netes,");
    // "use kuber netes" run together is 0.77 alike: also a winner, but a less alike one.
    EXPECT_THAT(seen(), ElementsAre(Seen{Origin::termCentricSingleWord, "use kuber netes,", 1, 3},
                                    Seen{Origin::termCentricSingleWord, "kuber netes,", 2, 2},
                                    Seen{Origin::termCentricSingleWord, "netes,", 3, 1},
                                    Seen{Origin::spotterRescue, "kuber netes,", 2, 2}));
    EXPECT_THAT(outcomes(),
                ElementsAre(Outcome::supersededByOverlap, Outcome::applied,
                            Outcome::supersededByOverlap, Outcome::supersededByOverlap));
}

TEST_F(TermCentricRescoringTest, AnAliasStandsForItsTerm) {
    const auto rescorer =
        harness.rescorer({harness.term("zelda", std::vector<std::string>{"selda"})});
    const auto frames = Speech(30).hear(8, harness.tokens("zelda")).rows();

    const auto output = rescore(rescorer, weMetSeldaToday(), frames);

    EXPECT_EQ(output.text(), "we met zelda today");
    ASSERT_FALSE(evidence.candidates.empty());
    EXPECT_EQ(evidence.candidates[0].matchedAlias, "selda");
    EXPECT_EQ(evidence.candidates[0].similarity, 1.0f);
    // The word already reads as one of the term's forms: the rescue leaves it to the search.
    EXPECT_EQ(evidence.candidates.size(), 1u);
}

// --- Nothing to do ---

TEST_F(TermCentricRescoringTest, WithoutWordsFramesOrUsableTimesTheTranscriptComesBackAsItIs) {
    const auto rescorer = harness.rescorer({harness.term("zelda")});
    const auto frames = Speech(30).hear(8, harness.tokens("zelda")).rows();
    // Spacing the rebuilt text would not keep: the transcript is returned untouched.
    const std::string transcript = "  we  met selda today ";
    auto nanWord = weMetSeldaToday();
    nanWord[1].endTime = notANumber;
    auto infiniteWord = weMetSeldaToday();
    infiniteWord[2].startTime = -infinity;
    const struct {
        const char* name;
        Words words;
        CtcLogProbs frames;
        double frameDuration;
    } cases[] = {
        {"no words", {}, frames, spotterFrame},
        {"no frames", weMetSeldaToday(), {}, spotterFrame},
        {"no frame duration", weMetSeldaToday(), frames, 0.0},
        {"a negative frame duration", weMetSeldaToday(), frames, -spotterFrame},
        {"a frame duration that is no number", weMetSeldaToday(), frames, notANumber},
        {"an infinite frame duration", weMetSeldaToday(), frames, infinity},
        {"a word time that is no number", nanWord, frames, spotterFrame},
        {"an infinite word time", infiniteWord, frames, spotterFrame},
    };
    for (const auto& c : cases) {
        VocabularyRescorer::CandidateEvidenceCollector collector;
        const auto output = rescorer.rescoreWithConstrainedCTCTermCentric(
            transcript, c.words, c.frames, c.frameDuration, 4.5f, 0.5, 0.5f, &collector);
        EXPECT_EQ(output.text(), transcript) << c.name;
        EXPECT_FALSE(output.wasModified()) << c.name;
        EXPECT_TRUE(output.detectedTerms.empty()) << c.name;
        EXPECT_TRUE(collector.candidates.empty()) << c.name;
    }
}

TEST_F(TermCentricRescoringTest, WordsThatAlreadyReadAsATermAreLeftAlone) {
    const auto frames = Speech(30).hear(8, harness.tokens("zelda")).rows();
    // The term itself, whatever its capitals and punctuation.
    const auto one = harness.rescorer({harness.term("zelda")});
    auto output = rescore(one, weMetSeldaToday("Zelda!"), frames);
    EXPECT_EQ(output.text(), "we met Zelda! today");
    EXPECT_FALSE(output.wasModified());
    EXPECT_THAT(seen(), IsEmpty());

    // Another term's text: that term's to claim, and it already reads as itself.
    const auto two = harness.rescorer({harness.term("zelda"), harness.term("selda")});
    output = rescore(two, weMetSeldaToday(), frames);
    EXPECT_EQ(output.text(), "we met selda today");
    EXPECT_THAT(seen(), IsEmpty());
}

TEST_F(TermCentricRescoringTest, TermsShorterThanTheVocabularysMinimumAreNeverUsed) {
    auto rescorer = harness.rescorer({harness.term("zx")});
    const Words words = {wordAt("zy", 8, 11)};
    const auto frames = Speech(30).hear(8, harness.tokens("zx")).rows();
    EXPECT_FALSE(rescore(rescorer, words, frames).wasModified());
    EXPECT_THAT(seen(), IsEmpty());

    rescorer.vocabulary.minTermLength = 2;
    EXPECT_EQ(rescore(rescorer, words, frames).text(), "zx");
}

TEST_F(TermCentricRescoringTest, TermsWithoutTokensAreNeverUsed) {
    const auto frames = Speech(30).hear(8, harness.tokens("zelda")).rows();
    // An empty list of CTC ids does not fall back on the recognizer's ids.
    const auto rescorer =
        harness.rescorer({CustomVocabularyTerm("zelda", std::nullopt, std::nullopt,
                                               harness.tokens("zelda"), std::vector<int>{}),
                          CustomVocabularyTerm("wedel")});
    EXPECT_FALSE(rescore(rescorer, weMetSeldaToday(), frames).wasModified());
    EXPECT_THAT(seen(), IsEmpty());

    // Without CTC ids the recognizer's ids are taken.
    const auto fallback = harness.rescorer({CustomVocabularyTerm(
        "zelda", std::nullopt, std::nullopt, harness.tokens("zelda"), std::nullopt)});
    EXPECT_EQ(rescore(fallback, weMetSeldaToday(), frames).text(), "we met zelda today");
}

// --- The text search ---

TEST_F(TermCentricRescoringTest, SeveralWordFormsAreLookedForOverOneWordMoreAtMost) {
    // "ab cd" is sought over spans of two and three words, never four (whose "ab c d e"
    // would be alike enough).
    const auto rescorer = harness.rescorer(
        {harness.term("abcde", std::vector<std::string>{"ab cd"})}, plainConfig(false));
    const Words words = {wordAt("ab", 0, 2), wordAt("c", 3, 4), wordAt("d", 5, 6),
                         wordAt("e", 7, 8)};
    rescore(rescorer, words, silence());
    std::vector<Seen> spans;
    for (const auto& candidate : seen()) {
        if (candidate.origin == Origin::termCentricMultiWord) {
            spans.push_back(candidate);
        }
    }
    EXPECT_THAT(spans, ElementsAre(Seen{Origin::termCentricMultiWord, "ab c", 0, 2},
                                   Seen{Origin::termCentricMultiWord, "ab c d", 0, 3}));
    EXPECT_EQ(evidence.candidates[0].matchedAlias, "ab cd");
}

TEST_F(TermCentricRescoringTest, FormsOfFiveWordsAreNeverSoughtOverSpans) {
    const auto rescorer = harness.rescorer(
        {harness.term("abcde", std::vector<std::string>{"a b c d e"})}, plainConfig(false));
    const Words words = {wordAt("a", 0, 1), wordAt("b", 1, 2), wordAt("c", 2, 3), wordAt("d", 3, 4),
                         wordAt("e", 4, 5)};
    rescore(rescorer, words, silence());
    for (const auto& candidate : seen()) {
        EXPECT_NE(candidate.origin, Origin::termCentricMultiWord) << candidate.phrase;
    }
}

TEST_F(TermCentricRescoringTest, ASpanOfSeveralWordsNeedsMoreSimilarityThanOneWord) {
    // Both are 0.54 alike (six of thirteen characters differ), against a threshold of 0.5.
    const Words single = {wordAt("abcdefgzzzzzz", 0, 13)};
    rescore(harness.rescorer({harness.term("abcdefghijklm")}, plainConfig(false)), single,
            silence());
    EXPECT_THAT(seen(), ElementsAre(Seen{Origin::termCentricSingleWord, "abcdefgzzzzzz", 0, 1}));
    EXPECT_NEAR(evidence.candidates[0].similarity, 7.0f / 13.0f, 1e-6f);

    const Words pair = {wordAt("abcdef", 0, 6), wordAt("zzzzzz", 7, 13)};
    rescore(harness.rescorer({harness.term("abcdef ghijkl")}, plainConfig(false)), pair, silence());
    EXPECT_THAT(seen(), IsEmpty());
}

TEST_F(TermCentricRescoringTest, FunctionWordRulesOfTheSearch) {
    // "the" alone is never a candidate, however alike.
    rescore(harness.rescorer({harness.term("thee")}, plainConfig(false)), {wordAt("the", 0, 3)},
            silence());
    EXPECT_THAT(seen(), IsEmpty());

    // Words run together that hold "the" need 0.85: "cathedxx" (0.67) does not make it ...
    const auto cathedral = harness.rescorer({harness.term("cathedral")}, plainConfig(false));
    rescore(cathedral, {wordAt("ca", 0, 2), wordAt("the", 2, 5), wordAt("dxx", 5, 8)}, silence());
    EXPECT_THAT(seen(), IsEmpty());
    // ... "cathedral" does.
    rescore(cathedral, {wordAt("ca", 0, 2), wordAt("the", 2, 5), wordAt("dral", 5, 8)}, silence());
    EXPECT_THAT(seen(), ElementsAre(Seen{Origin::termCentricSingleWord, "ca the dral", 0, 3}));

    // A span of the several-word search needs only its usual floor (0.7 here).
    rescore(harness.rescorer({harness.term("the batman")}, plainConfig(false)),
            {wordAt("the", 0, 3), wordAt("bxdmxn", 3, 9)}, silence());
    EXPECT_THAT(seen(), ElementsAre(Seen{Origin::termCentricMultiWord, "the bxdmxn", 0, 2}));
}

TEST_F(TermCentricRescoringTest, AShortWordForALongerTermMustBeMoreAlike) {
    const auto zelda = harness.rescorer({harness.term("zelda")}, plainConfig(false));
    // Three characters of five: 0.6 alike, 0.8 needed.
    rescore(zelda, {wordAt("zel", 0, 3)}, silence());
    EXPECT_THAT(seen(), IsEmpty());
    // Four of five: the threshold of 0.5 stands.
    rescore(zelda, {wordAt("zeld", 0, 4)}, silence());
    EXPECT_THAT(seen(), ElementsAre(Seen{Origin::termCentricSingleWord, "zeld", 0, 1}));
}

TEST_F(TermCentricRescoringTest, HowManyWordsATermsLengthLetsRunTogether) {
    struct Case {
        const char* term;
        Words words;
        std::vector<Seen> candidates;
    };
    const Case cases[] = {
        // Under four characters: never joined ("a" is a function word, "bc" too short).
        {"abc", {wordAt("a", 0, 1), wordAt("bc", 1, 3)}, {}},
        {"abcd",
         {wordAt("ab", 0, 2), wordAt("cd", 2, 4)},
         {{Origin::termCentricSingleWord, "ab cd", 0, 2}}},
        // Four to seven characters: two words at most.
        {"abcdefg",
         {wordAt("ab", 0, 2), wordAt("cd", 2, 4), wordAt("efg", 4, 7)},
         {{Origin::termCentricSingleWord, "ab cd", 0, 2},
          {Origin::termCentricSingleWord, "cd efg", 1, 2}}},
        // Eight or more: three.
        {"abcdefgh",
         {wordAt("ab", 0, 2), wordAt("cd", 2, 4), wordAt("efgh", 4, 8)},
         {{Origin::termCentricSingleWord, "ab cd efgh", 0, 3},
          {Origin::termCentricSingleWord, "cd efgh", 1, 2}}},
    };
    for (const Case& c : cases) {
        rescore(harness.rescorer({harness.term(c.term)}, plainConfig(false)), c.words, silence());
        EXPECT_EQ(seen(), c.candidates) << c.term;
    }
}

TEST_F(TermCentricRescoringTest, ANeighbourThatMatchesByItselfIsNotJoined) {
    // "zel" and "das" run together read as the term; "zel" before the term itself is left
    // alone, since the next word matches by itself.
    const auto rescorer = harness.rescorer({harness.term("zeldas")}, plainConfig(false));
    rescore(rescorer, {wordAt("zel", 0, 3), wordAt("das", 3, 6)}, silence());
    EXPECT_THAT(seen(), ElementsAre(Seen{Origin::termCentricSingleWord, "zel das", 0, 2}));
    rescore(rescorer, {wordAt("zel", 0, 3), wordAt("zeldas", 3, 9)}, silence());
    EXPECT_THAT(seen(), IsEmpty());
}

// --- Spotter rescue ---

TEST_F(TermCentricRescoringTest, TheSpotterRescuesATermTheTextSearchMissed) {
    const auto frames = Speech(30).hear(8, harness.tokens("zelda")).rows();
    // A similarity floor of 0.95 keeps "selda" (0.8) out of the text search.
    const auto rescorer = harness.rescorer({harness.term("zelda")});
    const auto output = rescore(rescorer, weMetSeldaToday(), frames, 0.95f);
    EXPECT_EQ(output.text(), "we met zelda today");
    EXPECT_THAT(seen(), ElementsAre(Seen{Origin::spotterRescue, "selda", 2, 1}));

    // Not with the rescue off, nor for a vocabulary of more than ten terms.
    EXPECT_FALSE(rescore(harness.rescorer({harness.term("zelda")}, plainConfig(false)),
                         weMetSeldaToday(), frames, 0.95f)
                     .wasModified());
    std::vector<CustomVocabularyTerm> eleven = {harness.term("zelda")};
    for (const char* other : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                              "hotel", "india", "juliet"}) {
        eleven.push_back(harness.term(other));
    }
    EXPECT_FALSE(rescore(harness.rescorer(eleven), weMetSeldaToday(), frames, 0.95f).wasModified());
    EXPECT_THAT(seen(), IsEmpty());
}

TEST_F(TermCentricRescoringTest, TheRescueHoldsToItsFloorsAndToFunctionWords) {
    const auto frames = Speech(30).hear(8, harness.tokens("zelda")).rows();
    // The term's own threshold is the rescue's floor too.
    auto output = rescore(harness.rescorer({harness.term("zelda", std::nullopt, 0.85f)}),
                          weMetSeldaToday(), frames);
    EXPECT_FALSE(output.wasModified());
    EXPECT_THAT(seen(), IsEmpty());
    // So is the settings' floor for one word.
    output =
        rescore(harness.rescorer({harness.term("zelda")},
                                 VocabularyRescorer::Config(true, 3, 1, 2.0f, 0.81f, 0.0f, true)),
                weMetSeldaToday(), frames, 0.95f);
    EXPECT_FALSE(output.wasModified());
    // A function word heard as the term is not rescued.
    const Words words = {wordAt("we", 0, 2), wordAt("met", 3, 6), wordAt("them", 8, 14)};
    output = rescore(harness.rescorer({harness.term("zelda")}), words, frames);
    EXPECT_EQ(output.text(), "we met them");
    EXPECT_THAT(seen(), IsEmpty());
}

TEST_F(TermCentricRescoringTest, ATermHeardTwiceOverTheSameWordIsTriedOnce) {
    // One long word; the term heard twice inside it, far enough apart to be two hits.
    const auto frames =
        Speech(40).hear(4, harness.tokens("zelda")).hear(20, harness.tokens("zelda")).rows();
    const Words words = {wordAt("hi", 0, 2), wordAt("selda", 3, 30)};
    rescore(harness.rescorer({harness.term("zelda")}), words, frames, 0.95f);
    EXPECT_THAT(seen(), ElementsAre(Seen{Origin::spotterRescue, "selda", 1, 1}));
}

TEST_F(TermCentricRescoringTest, AHitBetweenWordsIsTriedOnTheNearestWithinHalfASecond) {
    // The term is heard in frames 21 to 26, after the last word ends at frame 20: the hit's
    // middle (frame 24) is six frames, 0.48 s, from the word's middle (frame 18).
    const auto near = Speech(40).hear(21, harness.tokens("zelda")).rows();
    const Words words = {wordAt("we", 0, 2), wordAt("selda", 16, 20)};
    rescore(harness.rescorer({harness.term("zelda")}), words, near, 0.95f);
    EXPECT_THAT(seen(), ElementsAre(Seen{Origin::spotterRescue, "selda", 1, 1}));
    // Three frames later it is nine frames, 0.72 s, away.
    const auto far = Speech(40).hear(24, harness.tokens("zelda")).rows();
    rescore(harness.rescorer({harness.term("zelda")}), words, far, 0.95f);
    EXPECT_THAT(seen(), IsEmpty());
}

// --- Entry points over token timings ---

TEST_F(TermCentricRescoringTest, TokenTimingsAreGroupedIntoWordsFirst) {
    const auto rescorer = harness.rescorer({harness.term("zelda")});
    const auto frames = Speech(30).hear(8, harness.tokens("zelda")).rows();
    const auto at = [](int frame) { return frame * spotterFrame; };
    const std::vector<TokenTiming> tokens = {{" we", 1, at(0), at(2), 1.0f},
                                             {" met", 2, at(3), at(6), 1.0f},
                                             {" sel", 3, at(8), at(11), 1.0f},
                                             {"da", 4, at(11), at(14), 1.0f},
                                             {" today", 5, at(16), at(21), 1.0f}};

    const auto output = rescorer.ctcTokenRescore("we met selda today", tokens, frames, spotterFrame,
                                                 4.5f, 0.5, 0.5f);
    EXPECT_EQ(output.text(), "we met zelda today");

    const auto candidates = rescorer.ctcTokenEvaluateCandidates(
        "we met selda today.", tokens, frames, spotterFrame, 4.5f, 0.5, 0.5f);
    EXPECT_EQ(candidates.baseText, "we met selda today.");
    EXPECT_THAT(candidates.baseWords, ElementsAre("we", "met", "selda", "today"));
    ASSERT_EQ(candidates.candidates.size(), 2u);
    const auto& first = candidates.candidates[0];
    EXPECT_EQ(first.candidateID, 0);
    EXPECT_EQ(first.tokenRange, (IndexRange{2, 4}));
    EXPECT_EQ(first.baseTextUTF8Range, (IndexRange{7, 12}));
    EXPECT_EQ(first.legacyOutcome, Outcome::applied);
    EXPECT_EQ(candidates.candidates[1].candidateID, 1);
}
