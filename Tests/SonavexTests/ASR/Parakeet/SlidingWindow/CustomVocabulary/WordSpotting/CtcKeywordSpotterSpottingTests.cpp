// Spotting a vocabulary in log-probabilities the caller already has, and scoring a span, on
// small hand-made tables; times come from the frame duration given.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "LogProbTable.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/WordSpotting/CtcKeywordSpotter.h"
#include "TestSupport/NonFiniteValues.h"

using sonavex::CtcKeywordSpotter;
using sonavex::CtcLogProbs;
using sonavex::CustomVocabularyContext;
using sonavex::CustomVocabularyTerm;
using sonavex::tests::LogProbTable;

namespace {

using testsupport::floatInfinity;

// The CTC ids come first here but last in the constructor, with the recognizer's ids before them.
// A missing list and an empty one are different inputs, so both parameters are optional.
CustomVocabularyTerm term(std::string text, std::optional<std::vector<int>> ctcTokenIds,
                          std::optional<std::vector<int>> tokenIds = std::nullopt) {
    return CustomVocabularyTerm(std::move(text), std::nullopt, std::nullopt, std::move(tokenIds),
                                std::move(ctcTokenIds));
}

CustomVocabularyContext vocabulary(std::vector<CustomVocabularyTerm> terms) {
    // Starting from a default context leaves its other settings, such as the minimum term length,
    // at the values a caller would get.
    CustomVocabularyContext context;
    context.terms = std::move(terms);
    return context;
}

// Token 0 certain at frames 10 to 12 and the blank (1) certain everywhere else.
LogProbTable runOfToken() {
    // The order of the calls matters: column 0 is first set to -100 throughout and then raised to
    // 0 for the run, so swapping the two would wipe out the token. Column 1 starts at 0 from the
    // fill and needs only its gap.
    return LogProbTable(16, 2, 0).set(0, 0, 16, -100).set(0, 10, 13, 0).set(1, 10, 13, -100);
}

// The texts of the detected terms with their frames, in result order.
std::vector<std::string> spotted(const CtcKeywordSpotter::SpotKeywordsResult& result) {
    std::vector<std::string> texts;
    for (const auto& detection : result.detections) {
        // Frames 10 to 12 are written as "@10-13", since the end frame is exclusive.
        texts.push_back(detection.term.text() + "@" + std::to_string(detection.startFrame) + "-" +
                        std::to_string(detection.endFrame));
    }
    return texts;
}

}  // namespace

TEST(CtcKeywordSpotterSpottingTest, ADetectionCarriesItsTermFramesAndTimesOfTheGivenFrameDuration) {
    // No models are needed, because the log-probabilities are given. The second argument makes
    // column 1 the blank, as runOfToken expects.
    const CtcKeywordSpotter spotter({}, 1);
    const auto kubernetes = term("Kubernetes", std::vector<int>{0});
    for (const double frameDuration : {0.08, 240000.0 / 188 / 16000}) {
        SCOPED_TRACE(frameDuration);

        const auto result =
            spotter.spotKeywordsFromLogProbs(runOfToken(), frameDuration, vocabulary({kubernetes}));

        ASSERT_EQ(result.detections.size(), 1u);
        const auto& detection = result.detections.front();
        EXPECT_EQ(detection.term, kubernetes);
        EXPECT_EQ(detection.score, 0.0f);
        EXPECT_EQ(detection.totalFrames, 16);
        EXPECT_EQ(detection.startFrame, 10);
        EXPECT_EQ(detection.endFrame, 13);
        // Times are the frame number times the duration passed in. The loop uses two durations so
        // that a built-in one could not pass for both.
        EXPECT_DOUBLE_EQ(detection.startTime, frameDuration * 10);
        EXPECT_DOUBLE_EQ(detection.endTime, frameDuration * 13);
        EXPECT_EQ(result.logProbs, runOfToken().rows());
        EXPECT_EQ(result.frameDuration, frameDuration);
        EXPECT_EQ(result.totalFrames, 16);
    }
    // The worked figures: 0.8 s to 1.04 s with frames of 0.08 s.
    const auto result =
        spotter.spotKeywordsFromLogProbs(runOfToken(), 0.08, vocabulary({kubernetes}));
    EXPECT_NEAR(result.detections.front().startTime, 0.8, 1e-12);
    EXPECT_NEAR(result.detections.front().endTime, 1.04, 1e-12);
}

TEST(CtcKeywordSpotterSpottingTest, OnlyTermsLongEnoughAndWithTokensAreLookedFor) {
    struct Case {
        const char* name;
        CustomVocabularyTerm term;
        bool spotted;
    };
    // A term needs three characters by default. They are not counted in bytes, or the two
    // characters that take six bytes would be accepted. The recognizer's ids are used only when
    // the CTC list is absent; a list that is present but empty means there is nothing to look for.
    const std::vector<Case> cases = {
        {"three characters", term("abc", std::vector<int>{0}), true},
        {"two characters", term("ab", std::vector<int>{0}), false},
        {"two characters of three bytes each",
         term("\xE6\x97\xA5\xE6\x9C\xAC", std::vector<int>{0}), false},
        {"a combining mark is part of its letter: three characters",
         term("e\xCC\x81te", std::vector<int>{0}), true},
        {"recognizer ids when there are no CTC ids", term("abc", std::nullopt, std::vector<int>{0}),
         true},
        {"an empty CTC list does not fall back",
         term("abc", std::vector<int>{}, std::vector<int>{0}), false},
        {"no ids at all", term("abc", std::nullopt), false},
    };
    const CtcKeywordSpotter spotter({}, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result =
            spotter.spotKeywordsFromLogProbs(runOfToken(), 0.08, vocabulary({c.term}));
        EXPECT_EQ(result.detections.size(), c.spotted ? 1u : 0u);
    }

    // The limit belongs to the vocabulary, so lowering it there is enough to get the two-character
    // term found by the same spotter.
    auto shortTerms = vocabulary({term("ab", std::vector<int>{0})});
    shortTerms.minTermLength = 2;
    EXPECT_EQ(spotter.spotKeywordsFromLogProbs(runOfToken(), 0.08, shortTerms).detections.size(),
              1u);
}

TEST(CtcKeywordSpotterSpottingTest, TheThresholdIsLoweredForEveryTokenBeyondThree) {
    // Tokens 0 to 4 at frames 1, 3, 5, 7 and 9 with -6 each, the blank (7) free elsewhere;
    // token 5 at frame 11 with -14, token 6 at frame 11 with -16.
    LogProbTable table = LogProbTable(13, 8, -100).set(7, 0, 13, 0);
    for (int k = 0; k < 5; ++k) {
        // Token k goes to frame 2k + 1, so token 4 sits at frame 9. The frames between them are
        // left to the blank at no cost, and a term's score is then just the mean over its tokens:
        // five times -6, divided by 5, is -6.
        table.set(k, 2 * k + 1, -6);
    }
    table.set(5, 11, -14).set(6, 11, -16);
    const auto five = term("five", std::vector<int>{0, 1, 2, 3, 4});
    const auto three = term("three", std::vector<int>{0, 1, 2});
    const auto fourteen = term("fourteen", std::vector<int>{5});
    const auto sixteen = term("sixteen", std::vector<int>{6});
    const CtcKeywordSpotter spotter({}, 7);
    // Runs the four terms against the one table with the given threshold and returns the texts
    // found. They come in vocabulary order, so the expected lists below follow it.
    const auto spottedTerms = [&](std::optional<float> minScore) {
        std::vector<std::string> texts;
        for (const auto& detection :
             spotter
                 .spotKeywordsFromLogProbs(table, 0.08,
                                           vocabulary({five, three, fourteen, sixteen}), minScore)
                 .detections) {
            texts.push_back(detection.term.text());
        }
        return texts;
    };

    // Both spell -6 a token: five tokens are held to -7, three to -5.
    EXPECT_EQ(spottedTerms(-5.0f), std::vector<std::string>{"five"});
    // The limit is inclusive: three tokens scoring -6 pass a threshold of -6. Five tokens have
    // room to spare, as theirs is lowered by one for each of the two tokens beyond three, to -8.
    EXPECT_EQ(spottedTerms(-6.0f), (std::vector<std::string>{"five", "three"}));
    // Without a threshold every term is held to -15.
    EXPECT_EQ(spottedTerms(std::nullopt), (std::vector<std::string>{"five", "three", "fourteen"}));
}

TEST(CtcKeywordSpotterSpottingTest, DetectionsComeInTermOrderAndWithinATermByStartFrame) {
    // Token 0 alone at frames 3 and 9, token 1 alone at frame 6; each blank (2) costs a little,
    // so that the score falls between the occurrences.
    const LogProbTable table =
        LogProbTable(12, 3, -100).set(2, 0, 12, -1).set(0, 3, 0).set(0, 9, 0).set(1, 6, -1);
    const CtcKeywordSpotter spotter({}, 2);

    const auto result = spotter.spotKeywordsFromLogProbs(
        table, 0.08,
        vocabulary({term("zeta", std::vector<int>{1}), term("alpha", std::vector<int>{0})}));

    // "zeta" starts at frame 6 but comes before "alpha" at frame 3, because it is listed first.
    // The start frame decides only between the two occurrences of "alpha".
    EXPECT_EQ(spotted(result), (std::vector<std::string>{"zeta@6-7", "alpha@3-4", "alpha@9-10"}));
}

TEST(CtcKeywordSpotterSpottingTest, NoFramesMeanNoDetectionsAndNoFrameDuration) {
    const CtcKeywordSpotter spotter({}, 1);
    const auto result =
        spotter.spotKeywordsFromLogProbs({}, 0.08, vocabulary({term("abc", std::vector<int>{0})}));
    EXPECT_TRUE(result.detections.empty());
    EXPECT_TRUE(result.logProbs.empty());
    // The caller's 0.08 is not handed back: a result without frames reports a duration of zero.
    EXPECT_EQ(result.frameDuration, 0.0);
    EXPECT_EQ(result.totalFrames, 0);
}

TEST(CtcKeywordSpotterSpottingTest, ATermWithoutAPathIsNeverDetectedWhateverTheThreshold) {
    const CtcKeywordSpotter spotter({}, 1);
    // "beyond" names column 7 of a table with two. "twice" needs three frames, since equal
    // neighbours must have a blank between them. "longer" needs ten tokens and nine blanks, 19
    // frames, and the run has 16.
    const auto terms =
        vocabulary({term("beyond", std::vector<int>{7}), term("twice", std::vector<int>{0, 0}),
                    term("longer", std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0})});
    // Two frames leave no room for a blank between the repeated tokens.
    const LogProbTable twoFrames = LogProbTable(2, 2, -1);
    // The thresholds go down to minus infinity. A missing path scored as minus infinity would pass
    // a plain "at least the threshold" test there, so it has to be told apart from a very poor
    // path.
    for (const float minScore : {-15.0f, -std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::lowest(), -floatInfinity}) {
        SCOPED_TRACE(minScore);
        // "twice" can take the token at frames 10 and 12 with a blank of -100 between them. That
        // is -50 a token, too poor for -15 but enough for the lower thresholds, so up to one
        // detection is allowed.
        EXPECT_TRUE(spotter.spotKeywordsFromLogProbs(runOfToken(), 0.08, terms, minScore)
                        .detections.size() <= 1);
        EXPECT_EQ(spotted(spotter.spotKeywordsFromLogProbs(twoFrames, 0.08, terms, minScore)),
                  std::vector<std::string>{});
    }
    // Over the run only "twice" has a path (through a poor blank); the other two never appear.
    for (const auto& detection :
         spotter.spotKeywordsFromLogProbs(runOfToken(), 0.08, terms, -floatInfinity).detections) {
        EXPECT_EQ(detection.term.text(), "twice");
    }
}

TEST(CtcKeywordSpotterSpottingTest, ASpanIsScoredWithTheSpottersBlank) {
    // Token 0 at frames 0 and 2; frame 1 poor for everything in the row.
    const LogProbTable table = LogProbTable(3, 2, -100).set(0, 0, 0).set(0, 2, 0);
    const std::vector<int> twice = {0, 0};

    // Blank 5 lies outside the two-column rows and costs nothing, so frame 1 passes freely and the
    // score is 0.
    EXPECT_EQ(CtcKeywordSpotter({}, 5).ctcWordSpotConstrained(table, twice, 0, 3),
              (CtcKeywordSpotter::ConstrainedMatch{0.0f, 0, 3}));
    // Blank 1 is a real column with -100 at frame 1. Spread over the two tokens, that gives -50.
    EXPECT_EQ(CtcKeywordSpotter({}, 1).ctcWordSpotConstrained(table, twice, 0, 3),
              (CtcKeywordSpotter::ConstrainedMatch{-50.0f, 0, 3}));
    // Two frames cannot hold token, blank, token, so there is no path. That is reported as minus
    // infinity with the empty span 0 to 0.
    EXPECT_EQ(CtcKeywordSpotter({}, 1).ctcWordSpotConstrained(table, twice, 0, 2),
              (CtcKeywordSpotter::ConstrainedMatch{-floatInfinity, 0, 0}));
}
