// The Nano byte-level tokenizer: reading its three files (and their faults), encoding with
// added tokens and merges, the vocabulary check, and the punctuation normalisation.

#include "Sonavex/TTS/Chatterbox/Nano/Tokenizer/ChatterboxNanoTokenizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"
#include "Sonavex/TTS/Chatterbox/Nano/Pipeline/ChatterboxNanoPunctuation.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

using NanoIds = std::vector<std::int64_t>;

// "Ġ" is the byte table's stand-in for a space; "el" is deliberately missing.
constexpr const char* nanoVocab =
    R"({"h": 0, "e": 1, "l": 2, "o": 3, "he": 4, "ll": 5, "hell": 6, "\u0120": 7,
        "\u0120w": 8, "w": 9, "aa": 10, "a": 11})";
// "h e" comes again last, so it ranks below "e l": "hell" merges e l first and stops there.
constexpr const char* nanoMerges = "#version: 0.2\nh e\ne l\nl l\nhe ll\n\u0120 w\na a\nh e\n";
constexpr const char* nanoAddedTokens = R"({"<t>": 60, "<t>!": 61})";

class ChatterboxNanoTokenizerTest : public ::testing::Test {
  protected:
    ChatterboxNanoTokenizer tokenizerOf(const std::string& vocab, const std::string& merges,
                                        const std::string& added) const {
        return ChatterboxNanoTokenizer(folder.write("vocab.json", vocab),
                                       folder.write("merges.txt", merges),
                                       folder.write("added_tokens.json", added));
    }
    ChatterboxNanoTokenizer fixture() const {
        return tokenizerOf(nanoVocab, nanoMerges, nanoAddedTokens);
    }
    std::string malformedMessage(const std::string& vocab, const std::string& added) const {
        try {
            tokenizerOf(vocab, nanoMerges, added);
        } catch (const ChatterboxError& error) {
            EXPECT_EQ(error.errorCase(), ChatterboxError::Case::malformedAsset);
            return error.message();
        }
        return "(no error)";
    }

    testsupport::TemporaryDirectory folder;
};

struct ChatterboxNanoEncodeCase {
    const char* text;
    NanoIds ids;
};

TEST_F(ChatterboxNanoTokenizerTest, EncodesAddedTokensAndMergedBytePieces) {
    const auto tokenizer = fixture();
    const ChatterboxNanoEncodeCase cases[] = {
        {"", {}},
        {"<t>", {60}},
        {"<t><t>", {60, 60}},
        // The longer added token wins where the shorter is its prefix.
        {"<t>!", {61}},
        // e l merges first (the repeated "h e" took the later rank); "el" is not in the
        // vocabulary and is dropped.
        {"hell", {0, 2}},
        {"hell<t>hell", {0, 2, 60, 0, 2}},
        // Four a symbols end as two aa, leftmost first.
        {"aaaa", {10, 10}},
        {"aaa", {10, 11}},
        {"a w", {11, 8}},
        // Bytes outside the vocabulary are dropped: emoji, combining marks, ill-formed UTF-8.
        {"\U0001F600", {}},
        {"a\u0301", {11}},
        {"a\xFF\xFE", {11}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokenizer.encode(c.text), c.ids) << c.text;
}

TEST_F(ChatterboxNanoTokenizerTest, CarriageReturnLineEndsMergeLikePlainOnes) {
    const auto tokenizer =
        tokenizerOf(nanoVocab, "#version: 0.2\r\nl l\r\nh e\r\nhe ll\r\n", nanoAddedTokens);
    EXPECT_EQ(tokenizer.encode("hell"), NanoIds{6});
}

TEST_F(ChatterboxNanoTokenizerTest, LargeInputsLoadAndEncodeWithoutHanging) {
    std::string merges = "#version: 0.2\n";
    while (merges.size() < 1'000'000)
        merges += "a" + std::to_string(merges.size()) + " b\n";
    const auto tokenizer = tokenizerOf(nanoVocab, merges, nanoAddedTokens);
    std::string text;
    std::size_t repeats = 0;
    for (; text.size() < 1'000'000; ++repeats)
        text += "aa a<t>\u00E9\U0001F600 ";
    const NanoIds ids = tokenizer.encode(text);
    // These merges have no "a a": each repeat gives a, a, Ġ, a, <t>, and the space before the
    // next repeat (or the final space) Ġ; the accented letter's and the emoji's bytes are
    // dropped.
    ASSERT_EQ(ids.size(), 6 * repeats);
    EXPECT_EQ(NanoIds(ids.begin(), ids.begin() + 7), (NanoIds{11, 11, 7, 11, 60, 7, 11}));
}

struct ChatterboxNanoMalformedCase {
    const char* vocab;
    const char* added;
    const char* message;
};

TEST_F(ChatterboxNanoTokenizerTest, RefusesMalformedIdFilesNamingTheFileAndKey) {
    const ChatterboxNanoMalformedCase cases[] = {
        {"[1, 2]", nanoAddedTokens, "vocab.json: not an object"},
        {R"({"h": "0"})", nanoAddedTokens, "vocab.json: non-integer id for 'h'"},
        {R"({"h": 0.5})", nanoAddedTokens, "vocab.json: non-integer id for 'h'"},
        {R"({"h": 18446744073709551616})", nanoAddedTokens, "vocab.json: non-integer id for 'h'"},
        {R"({"h": 9223372036854775808})", nanoAddedTokens, "vocab.json: non-integer id for 'h'"},
        {nanoVocab, "7", "added_tokens.json: not an object"},
        {nanoVocab, R"({"<t>": null})", "added_tokens.json: non-integer id for '<t>'"},
        {nanoVocab, R"({"<t>": 60, "": 7})", "added_tokens.json: empty content for id 7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(malformedMessage(c.vocab, c.added), c.message) << c.vocab << " " << c.added;
    EXPECT_NO_THROW(tokenizerOf(R"({"h": 3.0, "e": -1})", nanoMerges, "{}"));
}

TEST_F(ChatterboxNanoTokenizerTest, PassesOnUnreadableFilesAndText) {
    EXPECT_THROW(tokenizerOf("{", nanoMerges, nanoAddedTokens), std::exception);
    EXPECT_THROW(tokenizerOf(nanoVocab, "h e\n\xFF\xFE\n", nanoAddedTokens), std::exception);
    EXPECT_THROW(ChatterboxNanoTokenizer(folder / "absent.json", folder / "absent.txt",
                                         folder / "absent_tokens.json"),
                 std::exception);
}

struct ChatterboxNanoValidateCase {
    const char* vocab;
    const char* added;
    const char* message;  // empty when the check passes
};

TEST_F(ChatterboxNanoTokenizerTest, ValidateNamesTheFirstIdWithoutAnEmbeddingRow) {
    const ChatterboxNanoValidateCase cases[] = {
        {R"({"a": 0, "b": 50275})", R"({"<t>": 50275})", ""},
        {R"({"a": 0, "b": 50276})", "{}", "vocab id 50276 for 'b' outside 0..<50276"},
        {R"({"a": -1})", "{}", "vocab id -1 for 'a' outside 0..<50276"},
        {R"({"a": 0})", R"({"<t>": 50276})", "added-token id 50276 for '<t>' outside 0..<50276"},
    };
    for (const auto& c : cases) {
        const auto tokenizer = tokenizerOf(c.vocab, nanoMerges, c.added);
        std::string message;
        try {
            tokenizer.validate(50276);
        } catch (const ChatterboxError& error) {
            EXPECT_EQ(error.errorCase(), ChatterboxError::Case::malformedAsset);
            message = error.message();
        }
        EXPECT_EQ(message, c.message) << c.vocab << " " << c.added;
    }
}

struct ChatterboxNanoPuncNormCase {
    const char* text;
    const char* normalised;
};

TEST(ChatterboxNanoPunctuationTest, NormalisesInTheDocumentedOrder) {
    const ChatterboxNanoPuncNormCase cases[] = {
        {"", "You need to add some text for me to talk."},
        {"hello world", "Hello world."},
        {"wait\u2026", "Wait,"},
        {"note: this", "Note, this."},
        {"yes , no", "Yes, no."},
        {"  lower start", "lower start."},
        {"   ", ""},
        {"a\t\n b\u3000c", "A b c."},
        {"\u201Cquoted\u201D \u2018it\u2019", "\"quoted\" 'it'."},
        {"en\u2013dash em\u2014dash", "En-dash em-dash."},
        {"done!", "Done!"},
        {"why?", "Why?"},
        {"trail-", "Trail-"},
        {"\u00DFtra\u00DFe", "SStra\u00DFe."},
        {"e\u0301t\u00E9", "E\u0301t\u00E9."},
        {"ends in a.\u0301", "Ends in a.\u0301."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatterboxNanoPunctuation::puncNorm(c.text), c.normalised) << c.text;
}

}  // namespace
}  // namespace sonavex::tests
