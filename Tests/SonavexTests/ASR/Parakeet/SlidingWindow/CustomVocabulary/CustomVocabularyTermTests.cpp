/*
 * Pins down how a custom vocabulary term is built, limited and carried through JSON. Terms are
 * made in two ways, by the constructor and by decoding JSON text, and the same rules are checked
 * on both paths: the lowercased text is derived, the similarity is held to 0 through 1, and the
 * weight is left as given. Throughout, an absent optional field stays distinct from an empty list,
 * because the choice of ids for spotting depends on that difference.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyTerm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "Platform/Coding/JSON.h"

using platform::json::OrderedValue;
using platform::json::Value;
using sonavex::CustomVocabularyTerm;

namespace {

// Goes through the JSON conversion rather than the constructor. Malformed JSON or a failed
// conversion surfaces here as an exception, which the refusal test relies on.
CustomVocabularyTerm decoded(const char* json) {
    return Value::parse(json).get<CustomVocabularyTerm>();
}

}  // namespace

TEST(CustomVocabularyTermTest, StoresItsValuesAndLowercasesTheText) {
    const CustomVocabularyTerm term("Ödön NVIDIA", -2.5f, std::vector<std::string>{"oh done"},
                                    std::vector<int>{4, 5}, std::vector<int>{1, 2, 3}, 0.7f);
    EXPECT_EQ(term.text(), "Ödön NVIDIA");
    // "Ö" takes two bytes in UTF-8, so lowercasing byte by byte for ASCII alone would leave it
    // unchanged and fail here.
    EXPECT_EQ(term.textLowercased(), "ödön nvidia");
    EXPECT_EQ(term.weight(), -2.5f);  // a weight is never limited
    EXPECT_EQ(term.aliases(), std::vector<std::string>{"oh done"});
    EXPECT_EQ(term.tokenIds(), (std::vector<int>{4, 5}));
    EXPECT_EQ(term.ctcTokenIds(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(term.minSimilarity(), 0.7f);

    const CustomVocabularyTerm bare("x");
    EXPECT_EQ(bare.weight(), std::nullopt);
    EXPECT_EQ(bare.aliases(), std::nullopt);
    EXPECT_EQ(bare.tokenIds(), std::nullopt);
    EXPECT_EQ(bare.ctcTokenIds(), std::nullopt);
    EXPECT_EQ(bare.minSimilarity(), std::nullopt);
}

TEST(CustomVocabularyTermTest, IsSpottedByItsCtcIdsElseItsRecognizerIds) {
    using Ids = std::optional<std::vector<int>>;
    struct Case {
        Ids recognizer;
        Ids ctc;
        Ids spotted;
    };
    const Case cases[] = {
        {std::vector<int>{4, 5}, std::vector<int>{1, 2}, std::vector<int>{1, 2}},
        {std::vector<int>{4, 5}, std::nullopt, std::vector<int>{4, 5}},
        // An empty list of CTC ids is kept: it does not fall back.
        {std::vector<int>{4, 5}, std::vector<int>{}, std::vector<int>{}},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const CustomVocabularyTerm term("t", std::nullopt, std::nullopt, c.recognizer, c.ctc);
        EXPECT_EQ(term.spottingTokenIds(), c.spotted);
    }
}

TEST(CustomVocabularyTermTest, LimitsThePerTermSimilarityToTheUnitRange) {
    struct Case {
        float given;
        float stored;
    };
    // NaN needs its own rule: it compares false with both bounds, so an ordinary clamp would let
    // it through. The expected 0 also keeps terms comparable, since NaN never equals itself.
    const Case cases[] = {{-0.5f, 0.0f},
                          {0.0f, 0.0f},
                          {0.42f, 0.42f},
                          {1.0f, 1.0f},
                          {1.5f, 1.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                          {std::numeric_limits<float>::infinity(), 1.0f},
                          {-std::numeric_limits<float>::infinity(), 0.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(CustomVocabularyTerm("t", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                       c.given)
                      .minSimilarity(),
                  c.stored)
            << c.given;
    }
}

TEST(CustomVocabularyTermTest, WritesPresentKeysInOrderAndNeverTheLowercasedText) {
    const CustomVocabularyTerm full("Kubernetes", 0.1f, std::vector<std::string>{"cube"},
                                    std::vector<int>{7}, std::vector<int>{8, 9}, 0.6f);
    // The numbers must be written in their short float form: 0.1f widened to double would print as
    // 0.10000000149011612.
    EXPECT_EQ(OrderedValue(full).dump(),
              R"({"text":"Kubernetes","weight":0.1,"aliases":["cube"],"tokenIds":[7],)"
              R"("ctcTokenIds":[8,9],"minSimilarity":0.6})");
    // Absent fields are left out altogether, not written as null, although null is accepted when
    // reading.
    EXPECT_EQ(OrderedValue(CustomVocabularyTerm("x")).dump(), R"({"text":"x"})");
    // Written and read back, a term is the same term.
    EXPECT_EQ(Value::parse(OrderedValue(full).dump()).get<CustomVocabularyTerm>(), full);
}

TEST(CustomVocabularyTermTest, ReadsNullAsAbsentAndLimitsTheSimilarity) {
    // The integer 3 is accepted for a float field and then limited to 1, while the unknown key
    // "extra" is ignored.
    const auto term = decoded(
        R"({"text": "Añejo", "weight": null, "aliases": null, "minSimilarity": 3, "extra": [1]})");
    EXPECT_EQ(term.text(), "Añejo");
    EXPECT_EQ(term.textLowercased(), "añejo");
    EXPECT_EQ(term.weight(), std::nullopt);
    EXPECT_EQ(term.aliases(), std::nullopt);
    EXPECT_EQ(term.minSimilarity(), 1.0f);
    EXPECT_EQ(decoded(R"({"text": "a", "minSimilarity": -1})").minSimilarity(), 0.0f);
    EXPECT_EQ(decoded(R"({"text": "a", "weight": -4})").weight(), -4.0f);
    // An empty list must not collapse into an absent one, unlike null.
    EXPECT_EQ(decoded(R"({"text": "a", "tokenIds": []})").tokenIds(), std::vector<int>{});
}

TEST(CustomVocabularyTermTest, RefusesValuesOfTheWrongKind) {
    // Every entry is well-formed JSON, so the refusal must come from the conversion, not the
    // parser. The large numbers guard against silent narrowing: 1e39 exceeds the float maximum of
    // about 3.4e38, 4294967296 is 2^32 and would wrap to 0 in 32 bits, and 18446744073709551615
    // would wrap to -1.
    for (const char* json : {
             R"({})",
             R"({"text": null})",
             R"({"text": 5})",
             R"({"text": "a", "weight": "1"})",
             R"({"text": "a", "weight": 1e39})",
             R"({"text": "a", "aliases": "b"})",
             R"({"text": "a", "aliases": ["b", 1]})",
             R"({"text": "a", "aliases": [null]})",
             R"({"text": "a", "tokenIds": [1.5]})",
             R"({"text": "a", "tokenIds": {"0": 1}})",
             R"({"text": "a", "ctcTokenIds": [1, "2"]})",
             R"({"text": "a", "ctcTokenIds": [4294967296]})",
             R"({"text": "a", "ctcTokenIds": [18446744073709551615]})",
             R"({"text": "a", "minSimilarity": true})",
             R"(["a"])",
             R"("a")",
         }) {
        EXPECT_THROW(decoded(json), platform::json::Error) << json;
    }
}
