/*
 * Exercises filterTopK, which takes candidate ids with their logits, looks the ids up in a
 * vocabulary and returns the best one written in the wanted script, or nothing. The tests share
 * one small vocabulary and refer to its entries by id. The probability that comes back is measured
 * against the candidates of other scripts too, so choice and probability are checked separately.
 * Ties, unknown ids, lists of unequal length and non-finite logits have tests of their own.
 */
#include "Sonavex/Shared/TokenLanguageFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using sonavex::Script;
using sonavex::TokenLanguageFilter;

namespace {

// The expectations below depend on these ids, so changing a piece means checking each test that
// uses its id. Id 6 mixes Cyrillic with a Latin p and fits no script, while ids 7 and 8 hold no
// letters and fit all three.
const std::unordered_map<int, std::string> vocabulary = {
    {1, "\xE2\x96\x81the"},                        // ▁the
    {2, "\xE2\x96\x81\xD0\xBC\xD0\xB8\xD1\x80."},  // ▁мир.
    {3, "\xCE\xBA\xCE\xB1\xCE\xBB\xCE\xAC"},       // καλά
    {4, "caf\xC3\xA9"},                            // café (Latin-1)
    {5,
     "\xC5\x82\xC3\xB3"
     "d\xC5\xBA"},             // łódź (Latin Extended-A)
    {6, "\xD0\xBC\xD0\xB8p"},  // ми + ASCII p
    {7, "\xE2\x96\x81"},       // the mark alone
    {8, "123,"},               // digits and punctuation
    {9, "a\tb"},               // a control character
    {10, "\xE1\xBC\x80"},      // Greek Extended
};

}  // namespace

TEST(TokenLanguageFilterTest, PiecesQualifyOnlyInTheirScript) {
    struct Case {
        int id;
        bool latin;
        bool cyrillic;
        bool greek;
    };
    const Case cases[] = {
        {1, true, false, false},  {2, false, true, false}, {3, false, false, true},
        {4, true, false, false},  {5, true, false, false}, {6, false, false, false},
        {7, true, true, true},    {8, true, true, true},   {9, false, false, false},
        {10, false, false, true},
    };
    // With a single candidate the softmax is exp(0) / exp(0) = 1, so a qualifying piece must come
    // back with probability 1 whatever its script.
    const float logit[] = {0.0f};
    for (const Case& testCase : cases) {
        const int ids[] = {testCase.id};
        const std::pair<Script, bool> expectations[] = {{Script::latin, testCase.latin},
                                                        {Script::cyrillic, testCase.cyrillic},
                                                        {Script::greek, testCase.greek}};
        for (const auto& [script, qualifies] : expectations) {
            const auto choice = TokenLanguageFilter::filterTopK(ids, logit, vocabulary, script);
            EXPECT_EQ(choice.has_value(), qualifies)
                << "id " << testCase.id << " script " << static_cast<int>(script);
            if (choice) {
                EXPECT_EQ(choice->tokenId, testCase.id);
                EXPECT_FLOAT_EQ(choice->probability, 1.0f);
            }
        }
    }
}

TEST(TokenLanguageFilterTest, PicksTheBestInScriptWithASoftmaxOverAllCandidates) {
    // The two best candidates are Cyrillic and Greek; the third is the first Latin one.
    const std::vector<int> ids = {2, 3, 1, 4};
    const std::vector<float> logits = {5.0f, 4.0f, 3.0f, 1.0f};
    const auto choice = TokenLanguageFilter::filterTopK(ids, logits, vocabulary, Script::latin);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->tokenId, 1);
    // The exponents are the logits less their maximum of 5: 0, -1, -2 and -4. The winner gets
    // about 0.135 / 1.522 = 0.089; a softmax over the two Latin candidates alone would give it
    // about 0.88.
    const double sum = std::exp(0.0) + std::exp(-1.0) + std::exp(-2.0) + std::exp(-4.0);
    EXPECT_NEAR(choice->probability, std::exp(-2.0) / sum, 1e-6);
}

TEST(TokenLanguageFilterTest, TiesKeepTheEarlierAndUnknownIdsAreSkipped) {
    // Id 999 is not in the vocabulary, so it cannot be chosen despite its logit of 9. Ids 4 and 1
    // are both Latin and tie at 2, and the one listed first wins. Its probability is about exp(-7)
    // = 0.0009; without the unknown id it would be 0.5.
    const std::vector<int> ids = {999, 4, 1};
    const std::vector<float> logits = {9.0f, 2.0f, 2.0f};
    const auto choice = TokenLanguageFilter::filterTopK(ids, logits, vocabulary, Script::latin);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->tokenId, 4);
    EXPECT_LT(choice->probability, 0.01f);  // the unknown id still weighs in the softmax
}

TEST(TokenLanguageFilterTest, LooksOnlyAtTheCommonPrefixOfIdsAndLogits) {
    const std::vector<int> ids = {2, 1};
    // One logit for two ids leaves id 2 as the sole candidate. It is Cyrillic, so asking for Latin
    // finds nothing even though the Latin id 1 stands next in the list.
    const std::vector<float> oneLogit = {0.5f};
    const std::vector<float> none;
    EXPECT_EQ(TokenLanguageFilter::filterTopK(ids, oneLogit, vocabulary, Script::latin),
              std::nullopt);
    EXPECT_EQ(TokenLanguageFilter::filterTopK(ids, oneLogit, vocabulary, Script::cyrillic),
              (TokenLanguageFilter::Choice{2, 1.0f}));
    EXPECT_EQ(TokenLanguageFilter::filterTopK(ids, none, vocabulary, Script::latin), std::nullopt);
    EXPECT_EQ(TokenLanguageFilter::filterTopK({}, oneLogit, vocabulary, Script::latin),
              std::nullopt);
}

TEST(TokenLanguageFilterTest, NonFiniteLogitsGiveProbabilityZero) {
    const std::vector<int> ids = {1, 4};
    // Infinity still wins the choice, but a softmax over it has no finite answer, so the
    // probability is expected to be exactly 0 rather than NaN.
    const std::vector<float> infinite = {INFINITY, 1.0f};
    const auto choice = TokenLanguageFilter::filterTopK(ids, infinite, vocabulary, Script::latin);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->tokenId, 1);
    EXPECT_EQ(choice->probability, 0.0f);

    const std::vector<float> notANumber = {NAN, 1.0f};
    const auto other = TokenLanguageFilter::filterTopK(ids, notANumber, vocabulary, Script::latin);
    ASSERT_TRUE(other.has_value());
    // For NaN the test fixes that some token is returned with a probability that is a number, not
    // which token it is.
    EXPECT_FALSE(std::isnan(other->probability));
}
