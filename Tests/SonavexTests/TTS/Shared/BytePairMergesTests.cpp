// The merge ranks of a "tokenizer.json" in both element forms, and merging by smallest rank
// one pair at a time.

#include "Sonavex/TTS/Shared/BytePairMerges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"

namespace sonavex::tests {
namespace {

using platform::json::Value;

TEST(BytePairMergesTest, BothElementFormsGiveTheSameRanksAndSkippedElementsKeepTheirPlace) {
    const BytePairMerges::Ranks fromStrings =
        BytePairMerges::ranks(Value::parse(R"(["a b", 7, "c d", ["x"], "e f"])"));
    const BytePairMerges::Ranks fromArrays = BytePairMerges::ranks(
        Value::parse(R"([["a", "b"], null, ["c", "d"], ["x", 1], ["e", "f"]])"));
    const BytePairMerges::Ranks expected{{"a b", 0}, {"c d", 2}, {"e f", 4}};
    EXPECT_EQ(fromStrings, expected);
    EXPECT_EQ(fromArrays, expected);
}

TEST(BytePairMergesTest, ALaterDuplicateTakesItsPositionAndNonArraysGiveNoRanks) {
    EXPECT_EQ(BytePairMerges::ranks(Value::parse(R"(["a b", "c d", ["a", "b"]])")),
              (BytePairMerges::Ranks{{"a b", 2}, {"c d", 1}}));
    EXPECT_TRUE(BytePairMerges::ranks(Value::parse(R"({"a b": 0})")).empty());
}

TEST(BytePairMergesTest, MergesTheSmallestRankLeftmostFirstOneOccurrenceAtATime) {
    using Symbols = std::vector<std::string>;
    struct Case {
        BytePairMerges::Ranks ranks;
        Symbols symbols;
        Symbols merged;
    };
    const Case cases[] = {
        // Only "a a" ranked: the leftmost pair joins, then "aa a" is looked up and has no rank.
        {{{"a a", 0}}, {"a", "a", "a"}, {"aa", "a"}},
        {{{"a a", 0}, {"aa a", 1}}, {"a", "a", "a"}, {"aaa"}},
        // The smaller rank wins wherever it stands.
        {{{"a b", 1}, {"b c", 0}}, {"a", "b", "c"}, {"a", "bc"}},
        {{{"a b", 0}, {"b c", 1}}, {"a", "b", "c"}, {"ab", "c"}},
        {{{"a b", 0}}, {"a", "b", "a", "b"}, {"ab", "ab"}},
        {{}, {"a", "b"}, {"a", "b"}},
        {{{"a b", 0}}, {"a"}, {"a"}},
        {{{"a b", 0}}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BytePairMerges::merged(c.symbols, c.ranks), c.merged)
            << testing::PrintToString(c.symbols);
    }
}

}  // namespace
}  // namespace sonavex::tests
