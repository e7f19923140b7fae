// The NeuTTS byte-level BPE tokenizer: the byte table, reading "tokenizer.json" (its errors, the
// entries it skips, the split pattern it finds), and encoding (merges, added tokens, text the
// split pattern or the vocabulary does not cover, large and ill-formed input).

#include "Sonavex/TTS/NeuTts/Tokenizer/NeuTtsBpeTokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Errors/Error.h"
#include "SonavexTestSupport/NeuTtsStandIns.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

using Ids = std::vector<std::int32_t>;
using TokenizerError = NeuTtsBpeTokenizer::TokenizerError;

class NeuTtsBpeTokenizerTest : public ::testing::Test {
  protected:
    NeuTtsBpeTokenizer tokenizerOf(const std::string& json) const {
        return NeuTtsBpeTokenizer(folder.write("tokenizer.json", json));
    }
    NeuTtsBpeTokenizer fixture(const std::string& splitRegex = {}) const {
        return tokenizerOf(testsupport::neutts::tokenizerJson(splitRegex));
    }

    testsupport::TemporaryDirectory folder;
};

TEST(NeuTtsByteTableTest, PrintableBytesStandForThemselvesAndTheOthersForU0100Onwards) {
    const auto& table = NeuTtsBpeTokenizer::byteChars();
    const std::pair<int, const char*> cases[] = {
        {'!', "!"},       {'~', "~"},       {0xA1, "\u00A1"}, {0xAC, "\u00AC"}, {0xAE, "\u00AE"},
        {0xFF, "\u00FF"}, {0, "\u0100"},    {' ', "\u0120"},  {'\n', "\u010A"}, {0x7F, "\u0121"},
        {0x80, "\u0122"}, {0xA0, "\u0142"}, {0xAD, "\u0143"},
    };
    for (const auto& [byte, character] : cases)
        EXPECT_EQ(table[byte], character) << byte;
    std::set<std::string> distinct(table.begin(), table.end());
    EXPECT_EQ(distinct.size(), 256u);
}

TEST_F(NeuTtsBpeTokenizerTest, EncodesMatchesAsMergedByteSymbols) {
    const auto tokenizer = fixture();
    // "hello" merges h e, then l l, then he ll; " world" merges its leading Ġ w.
    EXPECT_EQ(tokenizer.encode("hello world"), (Ids{259, 111, 258, 111, 114, 108, 100}));
    EXPECT_EQ(tokenizer.encode(""), Ids{});
    // Emoji and accented letters: one symbol per UTF-8 byte, each in the vocabulary.
    EXPECT_EQ(tokenizer.encode("\U0001F600"), (Ids{0xF0, 0x9F, 0x98, 0x80}));
    // Ill-formed UTF-8 is encoded byte by byte as well.
    EXPECT_EQ(tokenizer.encode("a\xFF\xFE"), (Ids{'a', 0xFF, 0xFE}));
}

TEST_F(NeuTtsBpeTokenizerTest, AddedTokensAreFoundByIdButNeverByEncoding) {
    const auto tokenizer = fixture();
    EXPECT_EQ(tokenizer.tokenId("<|speech_0|>"), testsupport::neutts::speechZero);
    EXPECT_EQ(tokenizer.tokenId("hell"), 259);
    EXPECT_EQ(tokenizer.tokenId("<|speech_1|>"), std::nullopt);
    const Ids ids = tokenizer.encode("<|speech_0|>");
    EXPECT_FALSE(ids.empty());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), testsupport::neutts::speechZero), 0);
}

TEST_F(NeuTtsBpeTokenizerTest, AddedTokensComeBeforeTheVocabulary) {
    const auto tokenizer = tokenizerOf(
        R"({"model": {"vocab": {"x": 1}, "merges": []},
            "added_tokens": [{"content": "x", "id": 9}, {"content": "y"}, {"id": 4}]})");
    EXPECT_EQ(tokenizer.tokenId("x"), 9);
    EXPECT_EQ(tokenizer.encode("x"), Ids{1});
    EXPECT_EQ(tokenizer.tokenId("y"), std::nullopt);
}

TEST_F(NeuTtsBpeTokenizerTest, AddedTokensAreReadOnlyFromAnArrayOfObjects) {
    const auto tokenizer = tokenizerOf(
        R"({"model": {"vocab": {}, "merges": []},
            "added_tokens": [{"content": "x", "id": 9}, "stray"]})");
    EXPECT_EQ(tokenizer.tokenId("x"), std::nullopt);
}

TEST_F(NeuTtsBpeTokenizerTest, VocabEntriesThatAreNoIdsAreSkipped) {
    const auto tokenizer = tokenizerOf(
        R"({"model": {"merges": [], "vocab": {"a": 1, "b": "2", "c": 2.5, "d": -1,
            "e": 4294967296, "f": 2147483647}}})");
    EXPECT_EQ(tokenizer.encode("abcdef"), (Ids{1, 2147483647}));
}

TEST_F(NeuTtsBpeTokenizerTest, SymbolsOutsideTheVocabularyAreDropped) {
    const auto tokenizer = tokenizerOf(R"({"model": {"vocab": {"a": 1}, "merges": []}})");
    EXPECT_EQ(tokenizer.encode("a b"), Ids{1});
}

TEST_F(NeuTtsBpeTokenizerTest, TheSplitPatternComesFromTheFileOrTheDefault) {
    const std::string model = R"("model": {"vocab": {"a": 1, "\u0120": 2, ",": 3}, "merges": []})";
    struct Case {
        const char* preTokenizer;
        Ids ids;
    };
    // "a, a" under the default pattern is "a", ",", " a"; under "a|," the space falls away.
    const Case cases[] = {
        {R"({"type": "Split", "pattern": {"Regex": "a|,"}})", {1, 3, 1}},
        {R"({"type": "Sequence", "pretokenizers": [{"type": "ByteLevel"},
            {"type": "Split", "pattern": {"Regex": "a|,"}}, {"type": "Split",
            "pattern": {"Regex": "a"}}]})",
         {1, 3, 1}},
        {R"({"type": "Split", "pattern": "a|,"})", {1, 3, 2, 1}},
        {R"({"type": "Split", "pattern": {"String": "a"}})", {1, 3, 2, 1}},
        {R"({"type": "ByteLevel"})", {1, 3, 2, 1}},
        {R"("a|,")", {1, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        const auto tokenizer =
            tokenizerOf("{" + model + R"(, "pre_tokenizer": )" + c.preTokenizer + "}");
        EXPECT_EQ(tokenizer.encode("a, a"), c.ids) << c.preTokenizer;
    }
    // A pattern that matches nothing of the text encodes nothing.
    EXPECT_EQ(fixture("z").encode("hello"), Ids{});
}

TEST_F(NeuTtsBpeTokenizerTest, MalformedFilesFailWithTheirReasons) {
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "root is not an object"},
        {"{}", "missing model.vocab"},
        {R"({"model": []})", "missing model.vocab"},
        {R"({"model": {"vocab": []}})", "missing model.vocab"},
        {R"({"model": {"vocab": {}}})", "missing model.merges"},
        {R"({"model": {"vocab": {}, "merges": {}}})", "missing model.merges"},
    };
    for (const auto& [json, reason] : cases) {
        try {
            tokenizerOf(json);
            ADD_FAILURE() << json;
        } catch (const TokenizerError& error) {
            EXPECT_EQ(error.reason(), reason);
            EXPECT_EQ(std::string(error.what()),
                      std::string("Malformed tokenizer.json: ") + reason);
        }
    }
}

TEST_F(NeuTtsBpeTokenizerTest, ReadParseAndPatternErrorsPassThrough) {
    EXPECT_THROW(NeuTtsBpeTokenizer(folder.path() / "absent.json"), platform::Error);
    EXPECT_THROW(tokenizerOf("{\"model\": "), platform::json::Error);
    EXPECT_THROW(fixture("(unclosed"), std::invalid_argument);
}

TEST_F(NeuTtsBpeTokenizerTest, AMegabyteOfTextEncodes) {
    const auto tokenizer = fixture();
    std::string text;
    while (text.size() < 1'000'000)
        text += "hello world \U0001F600 ";
    const Ids ids = tokenizer.encode(text);
    // "hello" then, each time, " hello" (Ġ hell o), " world" (Ġw o r l d), " 😀" (Ġ and four
    // bytes), and the last space: 13 ids a repetition.
    EXPECT_EQ(ids.size(), text.size() / 17 * 13);
}

}  // namespace
}  // namespace sonavex::tests
