// The Chatterbox text tokenizer: reading "tokenizer.json", punctuation normalisation, added
// tokens, the scalar BPE and the check against the text-embedding table.

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Chatterbox/Tokenizer/ChatterboxTokenizer.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::ChatterboxError;
using sonavex::ChatterboxTokenizer;

namespace {

// Has no capitals, no "[UNK]" and no entry with id 1, so an id of 1 in an expected result always
// marks an unknown symbol. The ids end at 17, which the validation test relies on. The accent is a
// JSON escape here, since the raw string leaves it for the parser.
constexpr const char* tokenizerVocab = R"({"h": 2, "i": 3, "y": 4, "o": 5, "u": 6, "hi": 7,
    "you": 8, "yo": 9, "e": 10, "\u0301": 11, "[": 12, "]": 13, "n": 14, "x": 15, "!": 16,
    "ou": 17})";

// "h i" as a string, "y o" as a pair, a number skipped in place, and "y o" again at the end,
// which replaces its first rank: "you" then merges "o u" (4) before "y o" (5) and stops.
constexpr const char* tokenizerMerges = R"(["h i", ["y", "o"], 42, "yo u", "o u", ["y", "o"]])";

// The ids start above the vocabulary's, so an expected list shows which of the two a token came
// from.
constexpr const char* tokenizerAddedTokens = R"([{"content": "[en]", "id": 21},
    {"content": "[SPACE]", "id": 20}, {"content": "[UNK]", "id": 22}])";

// The rest is pasted directly after the model object, so it has to begin with a comma, as in the
// added_tokens part below.
std::string tokenizerJson(const std::string& model, const std::string& rest = "") {
    return R"({"model": )" + model + rest + "}";
}

std::string fullTokenizerJson() {
    return tokenizerJson(
        std::string(R"({"vocab": )") + tokenizerVocab + R"(, "merges": )" + tokenizerMerges + "}",
        std::string(R"(, "added_tokens": )") + tokenizerAddedTokens);
}

class ChatterboxTokenizerTests : public ::testing::Test {
  protected:
    // Writes the JSON into the fixture's own folder and loads it through the file constructor, so
    // tests exercise the same path as a real file.
    ChatterboxTokenizer load(const std::string& json) {
        return ChatterboxTokenizer(folder.write("tokenizer.json", json));
    }

    testsupport::TemporaryDirectory folder;
};

TEST_F(ChatterboxTokenizerTests, LanguageTagAndSpacesComeOutAsAddedTokens) {
    const ChatterboxTokenizer tokenizer = load(fullTokenizerJson());
    // Both the text and the language tag are lowercased. "[en]" gives 21, "hi" merges to 7 and the
    // space becomes "[SPACE]", 20. In "you", "o u" merges first, leaving "y" (4) and "ou" (17),
    // with no merge for that pair.
    EXPECT_EQ(tokenizer.encode("Hi you", "EN"), (std::vector<std::int32_t>{21, 7, 20, 4, 17}));
}

TEST_F(ChatterboxTokenizerTests, WithoutAddedTokensTheBracketsGoThroughTheBpe) {
    const ChatterboxTokenizer tokenizer = load(tokenizerJson(
        std::string(R"({"vocab": )") + tokenizerVocab + R"(, "merges": )" + tokenizerMerges + "}"));
    // "[en]hi[SPACE]you": "[", "en", "]", "hi", "[", "SPACE", "]", "you" as runs; the capitals
    // of the marker are not in the vocabulary.
    EXPECT_EQ(tokenizer.encode("hi you", "en"),
              (std::vector<std::int32_t>{12, 10, 14, 13, 7, 12, 1, 1, 1, 1, 1, 13, 4, 17}));
}

TEST_F(ChatterboxTokenizerTests, AccentedLettersEnterTheBpeDecomposed) {
    const ChatterboxTokenizer tokenizer = load(fullTokenizerJson());
    // The capital is lowercased and split into "e" (10) and the combining accent (11). The next
    // line starts from the split form and must give the same ids.
    EXPECT_EQ(tokenizer.encode("\u00C9", "en"), (std::vector<std::int32_t>{21, 10, 11}));
    EXPECT_EQ(tokenizer.encode("e\u0301", "en"), (std::vector<std::int32_t>{21, 10, 11}));
}

TEST_F(ChatterboxTokenizerTests, UnknownSymbolsBecomeTheUnknownIdAndAreNeverDropped) {
    const ChatterboxTokenizer tokenizer = load(fullTokenizerJson());
    // An added "[UNK]" is not the vocabulary's: the id stays 1.
    EXPECT_EQ(tokenizer.unkId(), 1);
    // Only "?" is missing from the vocabulary, and it keeps its place as id 1 between 15 and 16.
    EXPECT_EQ(tokenizer.encode("x?!", "en"), (std::vector<std::int32_t>{21, 15, 1, 16}));
    // "[fr]" is not an added token, so it is split into symbols: the brackets are known, "f" and
    // "r" are not.
    EXPECT_EQ(tokenizer.encode("[fr]", "en"), (std::vector<std::int32_t>{21, 12, 1, 1, 13}));
}

TEST_F(ChatterboxTokenizerTests, VocabularyUnknownTokenGivesItsId) {
    const ChatterboxTokenizer tokenizer = load(tokenizerJson(R"({"vocab": {"[UNK]": 7, "a": 0}})"));
    EXPECT_EQ(tokenizer.unkId(), 7);
    // There are no added tokens, so the tag "[x]" is split into three unknown symbols. With "a" as
    // 0 and "b" unknown, that makes 7, 7, 7, 0, 7.
    EXPECT_EQ(tokenizer.encode("ab", "x"), (std::vector<std::int32_t>{7, 7, 7, 0, 7}));
}

TEST_F(ChatterboxTokenizerTests, WithoutMergesEveryScalarStandsAlone) {
    const ChatterboxTokenizer tokenizer =
        load(tokenizerJson(std::string(R"({"vocab": )") + tokenizerVocab + "}",
                           std::string(R"(, "added_tokens": )") + tokenizerAddedTokens));
    // "hi" has its own vocabulary id, 7, but without a merge rule the pair is never joined and
    // stays 2, 3.
    EXPECT_EQ(tokenizer.encode("hi", "en"), (std::vector<std::int32_t>{21, 2, 3}));
}

TEST_F(ChatterboxTokenizerTests, ValidateStopsAtTheFirstIdWithoutAnEmbeddingRow) {
    const ChatterboxTokenizer tokenizer = load(fullTokenizerJson());
    // The largest id is 22, so 23 rows are just enough.
    EXPECT_NO_THROW(tokenizer.validate(23));
    try {
        // The vocabulary ends at 17 and "[SPACE]" is 20, so these fit. Both "[UNK]" (22) and
        // "[en]" (21) are outside; the longer one is reported, in line with the longest-first
        // order of added tokens.
        tokenizer.validate(21);
        FAIL() << "an added token past the table passed";
    } catch (const ChatterboxError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Chatterbox asset is malformed: tokenizer added-token "
                  "id 22 for '[UNK]' outside 0..<21");
    }
    try {
        // All added tokens are outside this table as well, but the error names a vocabulary entry,
        // so the vocabulary is checked first.
        tokenizer.validate(17);
        FAIL() << "a vocabulary id past the table passed";
    } catch (const ChatterboxError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Chatterbox asset is malformed: tokenizer vocab id 17 "
                  "for 'ou' outside 0..<17");
    }
    // The one vocabulary id fits a single row, but the default unknown id of 1 does not, so that
    // id needs its own check.
    const ChatterboxTokenizer small = load(tokenizerJson(R"({"vocab": {"a": 0}})"));
    try {
        small.validate(1);
        FAIL() << "an unknown id past the table passed";
    } catch (const ChatterboxError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Chatterbox asset is malformed: tokenizer [UNK] id 1 out of range");
    }
}

TEST_F(ChatterboxTokenizerTests, AddedTokensAreTriedLongestFirst) {
    const ChatterboxTokenizer tokenizer = load(
        tokenizerJson(R"({"vocab": {"a": 0}})",
                      R"(, "added_tokens": [{"content": "[a", "id": 5}, {"content": "[a]", "id": 6},
                               {"content": "[b", "id": 7}, {"content": "[c", "id": 8}])"));
    // The text becomes "[b][a]". "[b" matches as 7 and leaves "]", which is unknown. Then "[a]"
    // must win as 6; trying "[a" first would give 5 and another unknown.
    EXPECT_EQ(tokenizer.encode("[a]", "b"), (std::vector<std::int32_t>{7, 1, 6}));
}

struct BadFileCase {
    const char* name;
    const char* json;
    const char* malformedText;  // null: the parse error passes through
};

void PrintTo(const BadFileCase& testCase, std::ostream* stream) {
    *stream << testCase.name;
}

class ChatterboxTokenizerBadFileTests : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(ChatterboxTokenizerBadFileTests, FailsWithTheParseErrorOrMalformedAsset) {
    testsupport::TemporaryDirectory folder;
    const auto file = folder.write("tokenizer.json", GetParam().json);
    // Text that is not valid JSON must surface as the parser's own exception. The ChatterboxError
    // handler stands first so that a wrapped error fails the test instead of passing as a
    // std::exception.
    if (GetParam().malformedText == nullptr) {
        try {
            ChatterboxTokenizer tokenizer(file);
            FAIL() << "loaded";
        } catch (const ChatterboxError& error) {
            FAIL() << "not the parse error: " << error.what();
        } catch (const std::exception&) {
        }
        // Stops before the checks below, which would compare the message with a null pointer.
        return;
    }
    try {
        ChatterboxTokenizer tokenizer(file);
        FAIL() << "loaded";
    } catch (const ChatterboxError& error) {
        EXPECT_EQ(error.errorCase(), ChatterboxError::Case::malformedAsset);
        EXPECT_EQ(error.message(), GetParam().malformedText);
    }
}

// The first three inputs don't parse; the others are valid JSON of the wrong form. The root array
// holds a correct model one level too deep. 4294967296 is 2^32, which would become 0 if it were
// cut to 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Files, ChatterboxTokenizerBadFileTests,
    ::testing::Values(
        BadFileCase{"empty", "", nullptr},
        BadFileCase{"truncated", R"({"model": {"vocab": {)", nullptr},
        BadFileCase{"notJson", "vocab = 1", nullptr},
        BadFileCase{"rootArray", R"([{"model": {"vocab": {}}}])",
                    "tokenizer json missing model.vocab"},
        BadFileCase{"noVocab", R"({"model": {}})", "tokenizer json missing model.vocab"},
        BadFileCase{"stringId", R"({"model": {"vocab": {"a": "1"}}})",
                    "tokenizer json: non-integer id for vocab entry 'a'"},
        BadFileCase{"fractionId", R"({"model": {"vocab": {"a": 0, "b": 1.5}}})",
                    "tokenizer json: non-integer id for vocab entry 'b'"},
        BadFileCase{"idBeyond32Bits", R"({"model": {"vocab": {"a": 4294967296}}})",
                    "tokenizer json: non-integer id for vocab entry 'a'"},
        BadFileCase{"addedWithoutId",
                    R"({"model": {"vocab": {}}, "added_tokens": [{"content": "[x]"}]})",
                    "tokenizer json: malformed added_tokens entry"},
        BadFileCase{"addedContentNumber",
                    R"({"model": {"vocab": {}}, "added_tokens": [{"content": 3, "id": 1}]})",
                    "tokenizer json: malformed added_tokens entry"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ChatterboxTokenizerFileTests, MissingFileFailsWithTheFileError) {
    testsupport::TemporaryDirectory folder;
    // The folder exists but nothing was written to it. Just the base exception type is checked, so
    // the kind of file error is left open.
    EXPECT_THROW(ChatterboxTokenizer{folder / "tokenizer.json"}, std::exception);
}

TEST_F(ChatterboxTokenizerTests, HostileTextsEncodeWithoutFailing) {
    const ChatterboxTokenizer tokenizer = load(fullTokenizerJson());
    // Repeats an emoji followed by a combining accent, a control character, a literal tag, an
    // unclosed bracket and bytes that are not valid UTF-8, up to about a million bytes.
    std::string large;
    while (large.size() < 1'000'000)
        large += "hi you \xF0\x9F\x91\x8D\xCC\x81\x01\t[en] [ \xFF\xC3 you!";
    const std::vector<std::int32_t> ids = tokenizer.encode(large, "en");
    // A loose lower bound of one id per ten bytes, enough to notice text being dropped without
    // fixing the exact split.
    EXPECT_GT(ids.size(), large.size() / 10);
    EXPECT_EQ(tokenizer.encode("\xFF", "en"), (std::vector<std::int32_t>{21, 1}));
    const std::string longWord(200'000, 'y');
    // "y y" is not a merge, so each letter keeps its own id: 200,000 plus one for the tag. A
    // single long run like this also makes a BPE with quadratic cost very slow.
    EXPECT_EQ(tokenizer.encode(longWord, "en").size(), 200'001u);
}

struct PuncNormCase {
    const char* text;
    const char* normalized;
};

TEST(ChatterboxTokenizerPuncNormTests, NormalizesAsTheTableSays) {
    // Spaces are collapsed before punctuation is replaced, so "..." turning into a comma and a
    // space leaves two spaces before "what". The spaced hyphen becomes a comma, but one made from
    // a long dash stays. A final comma or ideographic full stop counts as an ending, while a full
    // stop carrying an accent does not and gets another. Capitalising can lengthen the text, as
    // U+0149 shows.
    const PuncNormCase cases[] = {
        {"hello   world", "Hello world."},
        {"wait... what", "Wait,  what."},
        {"done!", "Done!"},
        {"ok   ", "Ok."},
        {"   ", "."},
        {"", "You need to add some text for me to talk."},
        {"a - b", "A, b."},
        {"one; two: three", "One,  two, three."},
        {"\u201Chi\u201D \u2018yo\u2019", "\"hi\" 'yo'."},
        {"x \u2014 y\u2013z \u2026", "X - y-z,"},
        {"\u0149ot", "\u02BCNot."},
        {"end.\u0301", "End.\u0301."},
        {"\u3053\u3093\u3002", "\u3053\u3093\u3002"},
        {"tab\tand\nline", "Tab and line."},
        {"a ,b", "A,b."},
    };
    for (const PuncNormCase& c : cases)
        EXPECT_EQ(ChatterboxTokenizer::puncNorm(c.text), c.normalized) << c.text;
}

}  // namespace
