// The acoustic comparison of a term with the words transcribed, on small hand-made CTC
// frames, and the text rules the candidate searches apply before asking for it.

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/ConstrainedCtcMatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "RescorerHarness.h"
#include "TestSupport/NonFiniteValues.h"

using namespace sonavex::tests;
using sonavex::ConstrainedCtcMatch;
using sonavex::CtcLogProbs;
using sonavex::VocabularyRescorer;
using Candidate = VocabularyRescorer::CTCMatchCandidate;
using Config = VocabularyRescorer::Config;
using Window = ConstrainedCtcMatch::FrameWindow;

namespace {

using testsupport::floatInfinity;
using testsupport::infinity;
using testsupport::notANumber;

// A candidate over frames [from, to) of the spotter's frames, each time in the middle of its
// frame so that no rounding moves it to a neighbour.
Candidate candidate(const std::string& phrase, const std::string& term,
                    const std::vector<int>& termTokens, double from, double to,
                    int spanLength = 1) {
    Candidate candidate;
    candidate.originalPhrase = phrase;
    candidate.vocabTerm = term;
    candidate.vocabTokens = termTokens;
    candidate.similarity = 0.5f;
    candidate.spanLength = spanLength;
    for (int k = 0; k < spanLength; ++k) {
        candidate.spanIndices.push_back(k);
    }
    candidate.spanStartTime = from * spotterFrame;
    candidate.spanEndTime = to * spotterFrame;
    return candidate;
}

class ConstrainedCtcMatchTest : public ::testing::Test {
  protected:
    // "ab" heard as ▁ at frame 2, a and b at 3 and 4 with -3 each (the term scores -2 per
    // token, its word-boundary-free form -3); "cd" heard in the same frames with c at -1.5 and
    // d at `d` (-1 per token at -1.5).
    static CtcLogProbs abAgainstCd(float d) {
        return Speech(12)
            .hear(2, {boundaryId})
            .set(letterId('a'), 3, -3.0f)
            .set(letterId('b'), 4, -3.0f)
            .set(letterId('c'), 3, -1.5f)
            .set(letterId('d'), 4, d)
            .rows();
    }

    VocabularyRescorer::CTCMatchResult evaluate(const VocabularyRescorer& rescorer,
                                                const Candidate& c, const CtcLogProbs& frames,
                                                float cbw = 1.0f, double margin = 0.5) const {
        return rescorer.evaluateCTCMatch(c, frames, spotterFrame, cbw, margin);
    }

    const LetterRescorerHarness harness;
    // A boost of exactly the base weight, whatever the tokens.
    const VocabularyRescorer fixedBoost =
        harness.rescorer({}, Config(false, 3, 1, 2.0f, 0.0f, 0.0f, false));
};

}  // namespace

// --- The frame window ---

TEST(ConstrainedCtcMatchWindowTest, TheSpanWidenedByTheMarginInWholeFrames) {
    struct Case {
        const char* name;
        double start;
        double end;
        double frameDuration;
        std::size_t frames;
        Window window;
    };
    const Case cases[] = {
        // 1.25 s to 1.55 s in frames of 0.08 s are frames 15 to 19; the margin adds 6.
        {"the worked example", 1.25, 1.55, 0.08, 100, {9, 25}},
        {"clamped to the frames there are", 1.25, 1.55, 0.08, 20, {9, 20}},
        {"at the very start", 0.1, 0.3, 0.08, 100, {0, 9}},
        {"a full window's frames", 2.0, 2.4, spotterFrame, 188, {19, 36}},
        {"a span beyond the frames", 100.0, 101.0, 0.08, 50, {50, 50}},
        {"huge times", 1e300, 1e301, 0.08, 50, {50, 50}},
        {"negative times", -1e300, -1e299, 0.08, 50, {0, 0}},
        // Nothing can be measured: an empty window.
        {"no frame duration", 1.0, 2.0, 0.0, 50, {0, 0}},
        {"a negative frame duration", 1.0, 2.0, -0.08, 50, {0, 0}},
        {"an infinite frame duration", 1.0, 2.0, infinity, 50, {0, 0}},
        {"a frame duration that is no number", 1.0, 2.0, notANumber, 50, {0, 0}},
        {"a start that is no number", notANumber, 2.0, 0.08, 50, {0, 0}},
        {"an infinite end", 1.0, infinity, 0.08, 50, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConstrainedCtcMatch::frameWindow(c.start, c.end, c.frameDuration, 0.5, c.frames),
                  c.window)
            << c.name;
    }
    EXPECT_EQ(ConstrainedCtcMatch::frameWindow(1.0, 2.0, 0.08, notANumber, 50), (Window{0, 0}));
}

// --- The comparison ---

TEST_F(ConstrainedCtcMatchTest, AWordScoringEqualToTheBoostedTermKeepsTheTranscription) {
    const auto result = evaluate(fixedBoost, candidate("cd", "ab", harness.tokens("ab"), 2.5, 4.5),
                                 abAgainstCd(-1.5f));
    EXPECT_FALSE(result.shouldReplace);
    EXPECT_TRUE(result.comparisonWasPerformed);
    EXPECT_EQ(result.originalScore, -1.0f);
    EXPECT_EQ(result.boostedVocabScore, -1.0f);
    EXPECT_EQ(result.rawVocabularyCTCScore, -2.0f);
    EXPECT_EQ(result.rawOriginalCTCScore, -1.0f);
    EXPECT_EQ(result.effectiveBoost, 1.0f);
    EXPECT_EQ(result.replacement, "ab");
    EXPECT_EQ(result.reason, "CTC-vs-CTC: 'ab'=-1.00 <= 'cd'=-1.00");
}

TEST_F(ConstrainedCtcMatchTest, AWordScoringLowerByAnyAmountIsReplaced) {
    const auto result = evaluate(fixedBoost, candidate("cd", "ab", harness.tokens("ab"), 2.5, 4.5),
                                 abAgainstCd(-1.5003f));
    EXPECT_TRUE(result.shouldReplace);
    EXPECT_LT(result.originalScore, -1.0f);
    EXPECT_EQ(result.reason, "CTC-vs-CTC: 'ab'=-1.00 > 'cd'=-1.00");
}

TEST_F(ConstrainedCtcMatchTest, TheTermWithoutItsWordBoundaryIsComparedWhenItScoresBetter) {
    // Nothing heard for the boundary: the term reads better as "a", "b" (-3 per token) than as
    // "▁", "a", "b", and its boost comes from two tokens: 4.5 x (2/3) with pivot 3, exponent 1.
    const auto frames = Speech(12)
                            .set(letterId('a'), 3, -3.0f)
                            .set(letterId('b'), 4, -3.0f)
                            .set(letterId('c'), 3, -1.5f)
                            .set(letterId('d'), 4, -1.5f)
                            .rows();
    const auto tapered = harness.rescorer({}, Config(true, 3, 3, 1.0f, 0.0f, 0.0f, false));
    const auto result =
        evaluate(tapered, candidate("cd", "ab", harness.tokens("ab"), 2.5, 4.5), frames, 4.5f);
    EXPECT_EQ(result.rawVocabularyCTCScore, -3.0f);
    EXPECT_FLOAT_EQ(*result.effectiveBoost, 3.0f);
    EXPECT_FLOAT_EQ(result.boostedVocabScore, 0.0f);
    // "cd" pays -100 for its boundary: (-100 - 3) / 3.
    EXPECT_FLOAT_EQ(result.originalScore, -103.0f / 3.0f);
    EXPECT_TRUE(result.shouldReplace);

    // With the boundary heard, the full form scores better and keeps its three tokens.
    const auto withBoundary = evaluate(
        tapered, candidate("cd", "ab", harness.tokens("ab"), 2.5, 4.5), abAgainstCd(-1.5f), 4.5f);
    EXPECT_EQ(withBoundary.rawVocabularyCTCScore, -2.0f);
    EXPECT_EQ(withBoundary.effectiveBoost, 4.5f);
}

TEST_F(ConstrainedCtcMatchTest, WithoutATokenizerNothingIsCompared) {
    auto rescorer = fixedBoost;
    rescorer.ctcTokenizer.reset();
    const auto result = evaluate(rescorer, candidate("Cd", "ab", harness.tokens("ab"), 2.5, 4.5),
                                 abAgainstCd(-9.0f));
    EXPECT_FALSE(result.shouldReplace);
    EXPECT_FALSE(result.comparisonWasPerformed);
    EXPECT_EQ(result.originalScore, -floatInfinity);
    EXPECT_EQ(result.boostedVocabScore, -2.0f);
    EXPECT_EQ(result.rawVocabularyCTCScore, -2.0f);
    EXPECT_EQ(result.rawOriginalCTCScore, std::nullopt);
    EXPECT_EQ(result.effectiveBoost, std::nullopt);
    // Written as the term stands: no capital taken from the transcription.
    EXPECT_EQ(result.replacement, "ab");
    EXPECT_EQ(result.reason, "No tokenizer available");
}

TEST_F(ConstrainedCtcMatchTest, ATokenSequenceWithoutAPathNeverWins) {
    // Rows of ten columns hold ids up to "h"; the blank lies beyond them and costs nothing.
    // "zz" has no path in either encoding; "ab" has one.
    const CtcLogProbs frames(12, std::vector<float>(10, -1.0f));
    const auto pathless =
        evaluate(fixedBoost, candidate("ab", "zz", harness.tokens("zz"), 2.5, 4.5), frames, 100.0f);
    EXPECT_FALSE(pathless.shouldReplace);
    EXPECT_TRUE(pathless.comparisonWasPerformed);
    EXPECT_EQ(pathless.boostedVocabScore, -floatInfinity);
    EXPECT_EQ(pathless.rawVocabularyCTCScore, std::nullopt);
    EXPECT_EQ(pathless.rawOriginalCTCScore, -1.0f);
    EXPECT_EQ(pathless.reason, "CTC-vs-CTC: 'zz'=-inf <= 'ab'=-1.00");

    // Transcribed words without a path lose to any term that has one.
    const auto term =
        evaluate(fixedBoost, candidate("zz", "ab", harness.tokens("ab"), 2.5, 4.5), frames, 0.0f);
    EXPECT_TRUE(term.shouldReplace);
    EXPECT_EQ(term.originalScore, -floatInfinity);
    EXPECT_EQ(term.rawOriginalCTCScore, std::nullopt);
    EXPECT_EQ(term.rawVocabularyCTCScore, -1.0f);
}

TEST_F(ConstrainedCtcMatchTest, TheTermIsSearchedOnlyWithinTheWindow) {
    // A span of frames 15 to 19 is searched in frames 9 up to 25 (six frames of margin).
    // The words transcribed are heard in frames 15 to 17.
    const Candidate span = candidate("cd", "ab", harness.tokens("ab"), 15.5, 19.5);
    const auto heard = [&](int frame) {
        return Speech(40).hear(15, harness.tokens("cd")).hear(frame, harness.tokens("ab")).rows();
    };
    const auto inside = heard(9);
    const auto before = heard(6);
    const auto after = heard(22);
    const auto beyond = heard(23);
    EXPECT_EQ(evaluate(fixedBoost, span, inside).rawVocabularyCTCScore, 0.0f);
    EXPECT_EQ(evaluate(fixedBoost, span, after).rawVocabularyCTCScore, 0.0f);
    EXPECT_LT(*evaluate(fixedBoost, span, before).rawVocabularyCTCScore, -60.0f);
    EXPECT_LT(*evaluate(fixedBoost, span, beyond).rawVocabularyCTCScore, -30.0f);
    EXPECT_TRUE(evaluate(fixedBoost, span, inside).shouldReplace);
    EXPECT_FALSE(evaluate(fixedBoost, span, before).shouldReplace);
}

TEST_F(ConstrainedCtcMatchTest, UnmeasurableTimesNeverReplace) {
    // "ab" heard everywhere the window could be: only the times stand in the way.
    const auto frames = Speech(12).hear(2, harness.tokens("ab")).rows();
    const struct {
        const char* name;
        double frameDuration;
        double start;
    } cases[] = {{"no frame duration", 0.0, 0.2},
                 {"a negative frame duration", -spotterFrame, 0.2},
                 {"a frame duration that is no number", notANumber, 0.2},
                 {"an infinite frame duration", infinity, 0.2},
                 {"a start that is no number", spotterFrame, notANumber},
                 {"an infinite start", spotterFrame, -infinity}};
    for (const auto& c : cases) {
        Candidate span = candidate("cd", "ab", harness.tokens("ab"), 2.5, 4.5);
        span.spanStartTime = c.start;
        const auto result = fixedBoost.evaluateCTCMatch(span, frames, c.frameDuration, 1.0f, 0.5);
        EXPECT_FALSE(result.shouldReplace) << c.name;
        EXPECT_EQ(result.rawVocabularyCTCScore, std::nullopt) << c.name;
    }
}

TEST_F(ConstrainedCtcMatchTest, TheReplacementTakesTheCapitalOfTheFirstTranscribedWord) {
    struct Case {
        const char* phrase;
        int spanLength;
        const char* term;
        const char* replacement;
        const char* reasonStart;
    };
    const Case cases[] = {
        {"Cd", 1, "ab", "Ab", "CTC-vs-CTC: 'ab'"},
        {"cd", 1, "ab", "ab", "CTC-vs-CTC: 'ab'"},
        {"Cd", 1, "aB", "AB", "CTC-vs-CTC: 'aB'"},
        {"Cd", 1, "Ab", "Ab", "CTC-vs-CTC: 'Ab'"},
        {"cD", 1, "ab", "ab", "CTC-vs-CTC: 'ab'"},
        {"Cd e", 2, "ab", "Ab", "CTC-vs-CTC (multi-word): 'ab'"},
        {" Cd", 1, "ab", "Ab", "CTC-vs-CTC: 'ab'"},
    };
    // The words are never heard, the term is: every candidate is replaced.
    const auto frames = Speech(12).hear(2, harness.tokens("ab")).rows();
    for (const Case& c : cases) {
        const auto result = evaluate(
            fixedBoost, candidate(c.phrase, c.term, harness.tokens(c.term), 2.5, 4.5, c.spanLength),
            frames);
        EXPECT_TRUE(result.shouldReplace) << c.phrase;
        EXPECT_EQ(result.replacement, c.replacement) << c.phrase << " " << c.term;
        EXPECT_EQ(result.reason.rfind(c.reasonStart, 0), 0u) << result.reason;
        EXPECT_NE(result.reason.find(std::string("> '") + c.phrase + "'="), std::string::npos)
            << result.reason;
    }
}

TEST_F(ConstrainedCtcMatchTest, DebugModeTracesEachEvaluation) {
    platform::log::ScopedLogCapture log;
    auto traced = fixedBoost;
    evaluate(traced, candidate("cd", "ab", harness.tokens("ab"), 2.5, 4.5), abAgainstCd(-1.5f));
    EXPECT_TRUE(log.messages("VocabularyRescorer").empty());
    traced.debugMode = true;
    evaluate(traced, candidate("cd", "ab", harness.tokens("ab"), 2.5, 4.5), abAgainstCd(-1.5f));
    const auto lines = log.messages("VocabularyRescorer");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines.front().find("CTC-vs-CTC: 'ab'=-1.00 <= 'cd'=-1.00"), std::string::npos);
}

// --- Text rules ---

TEST(ConstrainedCtcMatchRulesTest, AShortWordForALongTermMustBeMoreAlike) {
    struct Case {
        const char* word;
        const char* term;
        float threshold;
        float required;
    };
    const Case cases[] = {
        {"abc", "abcdefghij", 0.5f, 0.8f},    // 3 of 10 characters
        {"abcde", "abcdefghij", 0.5f, 0.5f},  // long enough a word
        {"abcd", "abcde", 0.5f, 0.5f},        // ratio 0.8
        {"abc", "abcde", 0.5f, 0.8f},         // ratio 0.6
        {"abc", "abcde", 0.9f, 0.9f},         // a higher threshold stands
        {"abcd", "abcdefgh", 0.6f, 0.8f},     // 4 characters, ratio 0.5
        {"ééé", "abcde", 0.5f, 0.8f},         // characters, not bytes
        {"abc", "", 0.5f, 0.5f},              // no term length to compare with
    };
    for (const Case& c : cases) {
        for (const float current : {0.0f, 0.79f, 1.0f}) {
            EXPECT_EQ(
                ConstrainedCtcMatch::checkLengthRatioRules(c.word, c.term, current, c.threshold),
                c.required)
                << c.word << " / " << c.term;
        }
    }
}

TEST(ConstrainedCtcMatchRulesTest, FunctionWordRules) {
    using Ruling = ConstrainedCtcMatch::StopwordRuling;
    const std::vector<std::string> none;
    EXPECT_EQ(ConstrainedCtcMatch::checkStopwordRules("the", 1, none, "thee", 0.99f),
              (Ruling{.reject = true}));
    // A common verb is a function word alone ...
    EXPECT_EQ(ConstrainedCtcMatch::checkStopwordRules("went", 1, none, "wendt", 0.9f),
              (Ruling{.reject = true}));
    EXPECT_EQ(ConstrainedCtcMatch::checkStopwordRules("zelda", 1, none, "zelda", 0.9f), Ruling{});
    // ... but does not make a span need more.
    const std::vector<std::string> verbSpan = {"went", "zel"};
    EXPECT_EQ(ConstrainedCtcMatch::checkStopwordRules("went", 2, verbSpan, "wentzel", 0.6f),
              Ruling{});
    const std::vector<std::string> articleSpan = {"zel", "the", "a"};
    EXPECT_EQ(ConstrainedCtcMatch::checkStopwordRules("zel", 3, articleSpan, "zelthea", 0.6f),
              (Ruling{.minimumSimilarity = 0.85f}));
}

TEST(ConstrainedCtcMatchRulesTest, ExplanationsWithoutFiniteScoresAreReworded) {
    struct Case {
        const char* reason;
        bool performed;
        bool passed;
        const char* kept;
    };
    const Case cases[] = {
        {"CTC-vs-CTC: 'a'=-inf > 'b'=-1.00", true, true,
         "CTC comparison passed: one or more finite diagnostic scores were unavailable"},
        {"CTC-vs-CTC: 'a'=-inf <= 'b'=-1.00", true, false,
         "CTC comparison rejected: one or more finite diagnostic scores were unavailable"},
        {"CTC-vs-CTC: 'a'=-inf <= 'b'=-1.00", false, false,
         "CTC comparison unavailable: required finite score evidence was missing"},
        {"No tokenizer available", false, false, "No tokenizer available"},
        {"Empty tokens for original phrase", true, true, "Empty tokens for original phrase"},
        {"a>b", true, true, "a>b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConstrainedCtcMatch::nonNumericComparisonReason(c.reason, c.performed, c.passed),
                  c.kept)
            << c.reason;
    }
}

TEST(ConstrainedCtcMatchRulesTest, TheTwoFunctionWordTables) {
    const auto& single = ConstrainedCtcMatch::stopwords();
    const auto& spans = ConstrainedCtcMatch::multiWordStopwords();
    EXPECT_EQ(single.size(), 122u);
    EXPECT_EQ(spans.size(), 83u);
    EXPECT_TRUE(std::all_of(spans.begin(), spans.end(),
                            [&](const std::string& word) { return single.contains(word); }));
    for (const char* word : {"go", "thought", "just", "last", "great"}) {
        EXPECT_TRUE(single.contains(word)) << word;
        EXPECT_FALSE(spans.contains(word)) << word;
    }
    for (const char* word : {"the", "could", "why", "between", "i"}) {
        EXPECT_TRUE(spans.contains(word)) << word;
    }
}
