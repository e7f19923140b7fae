// Keeping multilingual output in the requested language: the script filter and, for French,
// the English blocklist, both working on the joint model's top-K candidates.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DecoderHarness.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDecoderV3.h"
#include "Sonavex/Shared/ASRError.h"

using namespace decodertest;
using sonavex::Language;
using sonavex::TdtDecoderState;
using sonavex::TdtDecoderV3;
using ::testing::ElementsAre;

namespace {

// The word mark is the three UTF-8 bytes E2 96 81. In "and" the literal has to stay split: a is a
// hex digit, so joined text would be read as part of the \x81 escape. Id 99 must stay absent,
// because tests use it as an unknown token.
const sonavex::TokenVocabulary vocabulary = {
    {5, "\xE2\x96\x81hello"},                     // ▁hello
    {6, "\xE2\x96\x81\xD0\xBF\xD1\x80\xD0\xB8"},  // ▁при
    {7, "\xD0\xBC\xD0\xB8\xD1\x80"},              // мир
    {20, "\xE2\x96\x81le"},                       // ▁le
    {21, "\xE2\x96\x81\xC3\xA9t\xC3\xA9"},        // ▁été
    {22, "\xCE\xBB"},                             // λ
    {30, "\xE2\x96\x81"},                         // the mark alone
    {506,
     "\xE2\x96\x81"
     "the"},  // ▁the, blocklisted
    {1050,
     "\xE2\x96\x81"
     "and"},  // blocklisted
};

// Ids and logits pair up by position. The answer's own token and confidence are left as they are,
// and the token need not be among the candidates.
JointAnswer withTopK(JointAnswer answer, std::vector<int> ids, std::vector<float> logits) {
    answer.topKIds = std::move(ids);
    answer.topKLogits = std::move(logits);
    return answer;
}

// Takes the chosen logit itself, not its index, and needs at least one logit. Subtracting the
// first logit cancels out in the quotient and keeps the exponentials small. For {3, 2, 1} and 2
// the result is 0.368 / 1.503, about 0.245.
float softmax(const std::vector<float>& logits, float chosen) {
    double sum = 0;
    for (const float logit : logits) {
        sum += std::exp(logit - logits.front());
    }
    return static_cast<float>(std::exp(chosen - logits.front()) / sum);
}

// The two lists run in parallel, one confidence per emitted token.
struct Decoded {
    std::vector<int> tokens;
    std::vector<float> confidences;
};

// Decodes one window whose frame 1 gets `answer`, with a language and the vocabulary above.
Decoded decodeFrameOne(const JointAnswer& answer, std::optional<Language> language,
                       bool isLastChunk = false) {
    // The other frames answer blank, so any token in the result comes from frame 1. With a
    // one-frame duration it lies within the main loop of the four-frame window, where the filters
    // apply.
    DecoderHarness harness(answersByFrame({{1, answer}}, blankStep()));
    TdtDecoderState state = harness.freshState();
    auto arguments = harness.window(4);
    arguments.language = language;
    arguments.vocabulary = &vocabulary;
    arguments.isLastChunk = isLastChunk;
    const auto hypothesis = harness.decode(arguments, state);
    return {hypothesis.ySequence, hypothesis.tokenConfidences};
}

}  // namespace

// Token 5 is Latin. Candidates 7 and 6 are both Cyrillic, and 7 wins with logit 2 against 1. The
// confidence is recomputed over all three candidates, about 0.245, and no longer the joint model's
// 0.9.
TEST(TdtDecoderV3LanguageTest, ATokenOutsideTheScriptGivesWayToTheBestCandidateInIt) {
    const std::vector<float> logits = {3.0f, 2.0f, 1.0f};
    const auto decoded =
        decodeFrameOne(withTopK(token(5, 1, 0.9f), {5, 7, 6}, logits), Language::russian);
    EXPECT_THAT(decoded.tokens, ElementsAre(7));
    ASSERT_EQ(decoded.confidences.size(), 1u);
    EXPECT_NEAR(decoded.confidences[0], softmax(logits, 2.0f), 1e-6);
}

TEST(TdtDecoderV3LanguageTest, TokensTheFilterCannotOrNeedNotReplaceStay) {
    struct Case {
        const char* label;
        JointAnswer answer;
        std::optional<Language> language;
        int expected;
    };
    // Most rows offer a candidate that would fit if the filter acted, so keeping the token is a
    // decision and not a lack of choice. The Greek row is the contrast: 7 has the higher logit but
    // is Cyrillic, so 22 replaces the token.
    const Case cases[] = {
        {"no candidate in the script", withTopK(token(5, 1, 0.9f), {5, 20}, {2, 1}),
         Language::russian, 5},
        {"already in the script", withTopK(token(7, 1, 0.9f), {5, 6}, {2, 1}), Language::russian,
         7},
        {"only a word mark", withTopK(token(30, 1, 0.9f), {7}, {2}), Language::russian, 30},
        {"not in the vocabulary", withTopK(token(99, 1, 0.9f), {7}, {2}), Language::russian, 99},
        {"no language", withTopK(token(5, 1, 0.9f), {7}, {2}), std::nullopt, 5},
        {"no candidates", token(5, 1, 0.9f), Language::russian, 5},
        {"Greek wants Greek", withTopK(token(5, 1, 0.9f), {7, 22}, {2, 1}), Language::greek, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto decoded = decodeFrameOne(c.answer, c.language);
        EXPECT_THAT(decoded.tokens, ElementsAre(c.expected));
    }
}

// Candidate 7 would suit Russian and 20 French, so both filters have a replacement at hand. Taking
// it would turn a frame without output into a token.
TEST(TdtDecoderV3LanguageTest, ABlankIsNeverReplaced) {
    for (const auto language : {Language::russian, Language::french}) {
        const auto decoded = decodeFrameOne(withTopK(blankStep(), {7, 20}, {5, 4}), language);
        EXPECT_TRUE(decoded.tokens.empty());
    }
}

TEST(TdtDecoderV3LanguageTest, FrenchReplacesBlocklistedEnglishWithTheBestLatinCandidate) {
    // Skipped in turn: the token itself and another blocklisted one, the blank, a Greek piece
    // and an unknown id; ▁été and ▁le tie, and the earlier one wins.
    const std::vector<float> logits = {5.0f, 4.0f, 3.5f, 3.0f, 2.8f, 2.0f, 2.0f};
    const auto decoded =
        decodeFrameOne(withTopK(token(506, 1, 0.9f), {506, 1050, blank, 22, 99, 21, 20}, logits),
                       Language::french);
    EXPECT_THAT(decoded.tokens, ElementsAre(21));
    ASSERT_EQ(decoded.confidences.size(), 1u);
    // Skipped candidates still count in the denominator, so the confidence is only about 0.026.
    EXPECT_NEAR(decoded.confidences[0], softmax(logits, 2.0f), 1e-6);
}

// In the first list the candidates are blocklisted or Greek, so French has to keep 506. The second
// offers the Latin 20, and the same answer is decoded in both languages, which leaves the language
// as the only difference.
TEST(TdtDecoderV3LanguageTest, TheBlocklistAppliesOnlyToFrenchAndOnlyWithACandidate) {
    const auto candidates = withTopK(token(506, 1, 0.9f), {506, 1050, 22}, {3, 2, 1});
    EXPECT_THAT(decodeFrameOne(candidates, Language::french).tokens, ElementsAre(506));
    const auto english = withTopK(token(506, 1, 0.9f), {506, 20}, {3, 2});
    EXPECT_THAT(decodeFrameOne(english, Language::english).tokens, ElementsAre(506));
    EXPECT_THAT(decodeFrameOne(english, Language::french).tokens, ElementsAre(20));
}

TEST(TdtDecoderV3LanguageTest, TheTailOfTheLastWindowAppliesNoFilter) {
    const auto answer = withTopK(token(506, 1, 0.9f), {20}, {3});
    // Frame 3 is the last of four; with duration 1 the main loop cannot emit it, the tail does.
    DecoderHarness harness(answersByFrame({{3, answer}}, blankStep()));
    TdtDecoderState state = harness.freshState();
    auto arguments = harness.window(4);
    arguments.language = Language::french;
    arguments.vocabulary = &vocabulary;
    arguments.isLastChunk = true;
    const auto hypothesis = harness.decode(arguments, state);
    // Guards front(), which is undefined on an empty vector. Only the first token is checked,
    // because the tail may query frame 3 again and get the same answer.
    ASSERT_FALSE(hypothesis.ySequence.empty());
    EXPECT_EQ(hypothesis.ySequence.front(), 506);
}

TEST(TdtDecoderV3LanguageTest, TheStaticFiltersLeaveTheLabelWhenTheyHaveNothingToGoOn) {
    int label = 5;
    float score = 0.7f;
    const std::vector<int> ids = {7};
    const std::vector<float> logits = {1.0f};
    // Label and score are changed in place, so one pair can pass through all three calls: without
    // a vocabulary, without candidate ids, and with a label for which the blocklist has nothing to
    // replace.
    TdtDecoderV3::tokenLanguageFilter(label, score, ids, logits, Language::russian, nullptr, blank);
    TdtDecoderV3::tokenLanguageFilter(label, score, {}, logits, Language::russian, &vocabulary,
                                      blank);
    TdtDecoderV3::applyEnglishBlocklist(label, score, ids, logits, &vocabulary, blank);
    EXPECT_EQ(label, 5);
    EXPECT_EQ(score, 0.7f);

    // The same label does change once vocabulary and candidates are both present. Token 7 is the
    // sole candidate, so its softmax is exactly 1.
    TdtDecoderV3::tokenLanguageFilter(label, score, ids, logits, Language::ukrainian, &vocabulary,
                                      blank);
    EXPECT_EQ(label, 7);
    EXPECT_EQ(score, 1.0f);
}

// Adding or removing an id has to be matched by a new count here; four of the ids are also checked
// by value.
TEST(TdtDecoderV3LanguageTest, TheBlocklistHoldsItsFortyFourIds) {
    const auto& ids = TdtDecoderV3::englishBlocklistIds();
    EXPECT_EQ(ids.size(), 44u);
    for (const int id : {506, 547, 4223, 7603}) {
        EXPECT_TRUE(ids.contains(id)) << id;
    }
}
