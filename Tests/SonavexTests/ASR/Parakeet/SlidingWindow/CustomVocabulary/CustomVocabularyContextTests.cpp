/*
 * Checks the vocabulary context as a plain value and the step that gives its terms their CTC ids.
 * That step hands the text of each term without ids to an encoder callback and returns a new
 * context, along with the number of terms filled and the texts of those dropped. The source
 * context stays as it was, so the tests can compare the result with it.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sonavex::CustomVocabularyContext;
using sonavex::CustomVocabularyTerm;

namespace {

// Only the CTC ids vary. The other fields are filled in so that a test can see whether they
// survive when a term is rebuilt.
CustomVocabularyTerm termWithCtcIds(std::string text, std::optional<std::vector<int>> ids) {
    return CustomVocabularyTerm(std::move(text), 2.0f, std::vector<std::string>{"alias"},
                                std::vector<int>{99}, std::move(ids), 0.4f);
}

}  // namespace

// The file tests expect the same five numbers from a file that sets none, so a change to a default
// touches both places.
TEST(CustomVocabularyContextTest, DefaultsAreTheFileLoadersThresholds) {
    const CustomVocabularyContext context;
    EXPECT_TRUE(context.terms.empty());
    EXPECT_EQ(context.alpha, 0.5f);
    EXPECT_EQ(context.minCtcScore, -12.0f);
    EXPECT_EQ(context.minSimilarity, 0.52f);
    EXPECT_EQ(context.minCombinedConfidence, 0.54f);
    EXPECT_EQ(context.minTermLength, 3);
}

// Code that uses a context cannot assume ranges: a similarity of -2 and a length of -1 are kept as
// given.
TEST(CustomVocabularyContextTest, StoresThresholdsWithoutLimits) {
    const CustomVocabularyContext context{{CustomVocabularyTerm("a")}, 7.0f, 3.0f, -2.0f, 9.0f, -1};
    EXPECT_EQ(context.minSimilarity, -2.0f);
    EXPECT_EQ(context.minCombinedConfidence, 9.0f);
    EXPECT_EQ(context.minTermLength, -1);
}

TEST(CustomVocabularyContextTest, TokenizingFillsMissingIdsAndDropsTermsWithoutAny) {
    const CustomVocabularyContext context{
        {termWithCtcIds("Kept", std::vector<int>{1, 2}), termWithCtcIds("Absent", std::nullopt),
         termWithCtcIds("Empty", std::vector<int>{}), termWithCtcIds("Silent", std::nullopt),
         termWithCtcIds("Late", std::nullopt)},
        0.25f,
        -8.0f,
        0.6f,
        0.7f,
        4};
    std::vector<std::string> encoded;
    // The first id is the length of the text, so "Absent" gives {6, 0} and ids can be traced to
    // their term.
    const auto outcome = context.tokenizingMissingCtcTokens([&](const std::string& text) {
        encoded.push_back(text);
        return text == "Silent" ? std::vector<int>{} : std::vector<int>{int(text.size()), 0};
    });

    // A term that already has ids is never handed to the encoder.
    EXPECT_EQ(encoded, (std::vector<std::string>{"Absent", "Empty", "Silent", "Late"}));
    // Absent, Empty and Late. Kept needed no encoding, and Silent was encoded to nothing, so it
    // counts as dropped only.
    EXPECT_EQ(outcome.tokenized, 3);
    EXPECT_EQ(outcome.dropped, std::vector<std::string>{"Silent"});
    ASSERT_EQ(outcome.context.terms.size(), 4u);
    EXPECT_EQ(outcome.context.terms[0], context.terms[0]);
    const CustomVocabularyTerm& filled = outcome.context.terms[1];
    EXPECT_EQ(filled.text(), "Absent");
    EXPECT_EQ(filled.ctcTokenIds(), (std::vector<int>{6, 0}));
    // Everything else, the recognizer's own token ids included, is carried over.
    EXPECT_EQ(filled.tokenIds(), std::vector<int>{99});
    EXPECT_EQ(filled.weight(), 2.0f);
    EXPECT_EQ(filled.aliases(), std::vector<std::string>{"alias"});
    EXPECT_EQ(filled.minSimilarity(), 0.4f);
    // Order is kept: with Silent gone, Late moves up from index 4 to 3.
    EXPECT_EQ(outcome.context.terms[2].text(), "Empty");
    EXPECT_EQ(outcome.context.terms[3].text(), "Late");
    // All five thresholds differ from the defaults, so a result started from a default context
    // would fail.
    EXPECT_EQ(outcome.context.alpha, 0.25f);
    EXPECT_EQ(outcome.context.minCtcScore, -8.0f);
    EXPECT_EQ(outcome.context.minSimilarity, 0.6f);
    EXPECT_EQ(outcome.context.minCombinedConfidence, 0.7f);
    EXPECT_EQ(outcome.context.minTermLength, 4);
}

TEST(CustomVocabularyContextTest, TokenizingAnEmptyVocabularyChangesNothing) {
    const CustomVocabularyContext context;
    // ADD_FAILURE rather than FAIL, which returns without a value and so cannot stand in a lambda
    // that returns ids.
    const auto outcome = context.tokenizingMissingCtcTokens([](const std::string&) {
        ADD_FAILURE() << "nothing to encode";
        return std::vector<int>{};
    });
    EXPECT_EQ(outcome.context, context);
    EXPECT_EQ(outcome.tokenized, 0);
    EXPECT_TRUE(outcome.dropped.empty());
}
