// The keyword booster end to end: the CTC spotter models published on the loopback hub and
// fetched by CanaryKeywordBooster::load, their encoder scripted to say chosen tokens at chosen
// frames, and transcripts corrected with what was heard where.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/ASR/Canary/CanaryKeywordBooster.h"
#include "SonavexTests/ASR/Parakeet/SlidingWindow/CTC/CtcHubFixture.h"

using namespace testsupport::ctc;
using sonavex::CanaryKeywordBooster;
using sonavex::CtcModelVariant;
using sonavex::CustomVocabularyContext;
using sonavex::CustomVocabularyTerm;

namespace {

constexpr int blank = defaultClasses - 1;
// The default pieces: "▁" is 1 and the letters from 2 on.
constexpr int boundary = 1;
constexpr int letter(char c) {
    return 2 + (c - 'a');
}

// Each token said at its frames, the blank everywhere else. Token 40 ("John Smith") is certain
// from frame 10, token 41 ("JOHN SMITH") only likely from frame 150, and "zed" is spelt out
// from frame 100 (8 s of the 15 s window).
std::vector<float> spokenRow(const EncoderQuery& query) {
    std::vector<float> row(defaultClasses, 0.0f);
    const auto say = [&](int token, float logit) { row[static_cast<std::size_t>(token)] = logit; };
    const int f = query.frame;
    if (f >= 10 && f <= 12) {
        say(40, 30);
    } else if (f >= 150 && f <= 152) {
        say(41, 9);
        say(blank, 6);
    } else if (f >= 100 && f <= 103) {
        const int zed[] = {boundary, letter('z'), letter('e'), letter('d')};
        say(zed[f - 100], 30);
    } else {
        say(blank, 30);
    }
    return row;
}

CustomVocabularyTerm withIds(const std::string& text, int id) {
    return CustomVocabularyTerm(text, std::nullopt, std::nullopt, std::nullopt,
                                std::vector<int>{id});
}

CustomVocabularyContext vocabulary(std::vector<CustomVocabularyTerm> terms) {
    CustomVocabularyContext context;
    context.terms = std::move(terms);
    return context;
}

class CanaryKeywordBoosterTest : public sonavex::tests::CtcHubFixture {
  protected:
    CanaryKeywordBoosterTest() {
        publish(CtcModelVariant::ctc110m, {.encoder = {.script = spokenRow}});
    }

    const std::vector<float> audio = constantAudio(240000, 0.3f);
};

}  // namespace

TEST_F(CanaryKeywordBoosterTest, SpottedTermsCorrectTheTranscriptWhereTheyWereHeard) {
    const auto booster = CanaryKeywordBooster::load(-8.0f, 0.5f, true, -8.0f);
    EXPECT_EQ(booster.thresholds().maxSimilarity, 0.97f);

    // The lower-scoring spelling comes first and still loses; "zed" gets its ids from the
    // tokenizer; a term never said is never a candidate.
    const auto terms = vocabulary({withIds("JOHN SMITH", 41), withIds("John Smith", 40),
                                   CustomVocabularyTerm("zed"), withIds("Nowhere", 50)});
    EXPECT_EQ(booster.tokenized(terms).terms[2].ctcTokenIds(),
              (std::vector<int>{boundary, letter('z'), letter('e'), letter('d')}));
    EXPECT_EQ(booster.tokenized(terms).terms[0], terms.terms[0]);

    struct Case {
        const char* name;
        std::string transcript;
        std::string text;
        std::vector<std::string> applied;
    };
    const std::vector<Case> cases = {
        {"the longer term replaces its run; zed goes in at 8 s of 15",
         "i  met john smyth today",
         "i met John zed Smith today",
         {"John Smith", "zed"}},
        {"a term already said stays; the other goes in where it was heard",
         "we saw Zed there",
         "John Smith we saw Zed there",
         {"John Smith"}},
        {"an empty transcript", "", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = booster.boost(c.transcript, audio, terms);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.detected, (std::vector<std::string>{"John Smith", "zed"}));
        EXPECT_EQ(result.applied, c.applied);
    }

    // Alone, the likely spelling is spotted under its own text.
    EXPECT_EQ(booster.boost("x", audio, vocabulary({withIds("JOHN SMITH", 41)})).detected,
              std::vector<std::string>{"JOHN SMITH"});
}

TEST_F(CanaryKeywordBoosterTest, NothingSpottedAtTheMinimumScoreLeavesTheTranscriptAsItWas) {
    const auto booster = CanaryKeywordBooster::load(1.0f, 0.5f, true, -8.0f);
    const auto result =
        booster.boost("  i met  john smyth ", audio, vocabulary({withIds("John Smith", 40)}));
    EXPECT_EQ(result.text, "  i met  john smyth ");
    EXPECT_TRUE(result.detected.empty());
    EXPECT_TRUE(result.applied.empty());
}
