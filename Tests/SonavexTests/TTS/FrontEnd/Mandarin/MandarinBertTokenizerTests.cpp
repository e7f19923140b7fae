// The g2pW tokenizer: reading "vocab.txt" (line ends, empty lines, duplicates, the special
// tokens) and encoding sentences at the lengths the model takes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinBertTokenizer.h"
#include "TestSupport/Failures.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::MandarinBertTokenizer;
using LoadError = sonavex::MandarinBertTokenizer::LoadError;

namespace {

// Vocabulary texts are written to a file in a temporary folder and loaded as a tokenizer, whose
// ids, vocabulary and encoded sentences are then checked. A token's id is the index of its line,
// so the expected numbers follow from the order of lines in each text. Loading fails on an empty
// file, a missing special token or bytes that are not UTF-8, and encoding refuses a length with no
// room for the two tokens around the sentence. The folder object lives only for the call that
// loads, so the tokenizer it returns has to stand without it.
MandarinBertTokenizer tokenizerFrom(const std::string& text) {
    const testsupport::TemporaryDirectory folder;
    return MandarinBertTokenizer::load(folder.write("vocab.txt", text));
}

// The load error of a vocabulary file, or a recorded failure.
std::optional<LoadError> loadFailureOf(const std::string& text) {
    // The tokenizer is dropped, since only what loading throws matters here.
    return testsupport::recordedFailureOf<LoadError>([&] { tokenizerFrom(text); });
}

// These four lines take ids 0 to 3, so the first line a test appends has id 4. The last line feed
// matters: without it the appended text would run on from "[SEP]".
const std::string specialTokens = "[PAD]\n[UNK]\n[CLS]\n[SEP]\n";

TEST(MandarinBertTokenizerTests, IdsAreLineIndicesWhateverTheLineEnds) {
    // The last two texts end without a line feed, one of them in a lone carriage return. Five
    // entries in each case show that no empty line is added at the end and that no carriage return
    // stays in a key.
    for (const std::string text :
         {"[PAD]\n[UNK]\n[CLS]\n[SEP]\n我\n", "[PAD]\r\n[UNK]\r\n[CLS]\r\n[SEP]\r\n我\r\n",
          "[PAD]\n[UNK]\r\n[CLS]\n[SEP]\r\n我", "[PAD]\n[UNK]\n[CLS]\n[SEP]\n我\r"}) {
        const auto tokenizer = tokenizerFrom(text);
        EXPECT_EQ(tokenizer.padId(), 0) << text;
        EXPECT_EQ(tokenizer.unkId(), 1) << text;
        EXPECT_EQ(tokenizer.clsId(), 2) << text;
        EXPECT_EQ(tokenizer.sepId(), 3) << text;
        EXPECT_EQ(tokenizer.vocab().at("我"), 4) << text;
        EXPECT_EQ(tokenizer.vocab().size(), 5u) << text;
    }
}

TEST(MandarinBertTokenizerTests, InnerEmptyLinesAndDuplicatesKeepTheirIndices) {
    // After the special tokens come 我 (4), an empty line (5), 你 (6), 我 (7), a lone carriage return
    // (8) and an empty line (9). A repeated line takes the later index, and only one carriage
    // return is dropped before a line feed. Ten lines with two repeats leave eight entries.
    const auto tokenizer = tokenizerFrom(specialTokens + "我\n\n你\n我\n\r\r\n\n");
    EXPECT_EQ(tokenizer.vocab().at("我"), 7);
    EXPECT_EQ(tokenizer.vocab().at(""), 9);
    EXPECT_EQ(tokenizer.vocab().at("你"), 6);
    EXPECT_EQ(tokenizer.vocab().at("\r"), 8);
    EXPECT_EQ(tokenizer.vocab().size(), 8u);
}

TEST(MandarinBertTokenizerTests, TheFirstMissingSpecialTokenIsNamed) {
    struct Case {
        std::string text;
        std::string missing;
    };
    // Where several tokens are missing, "[CLS]" is named ahead of the rest and "[PAD]" ahead of
    // "[UNK]", wherever the others stand in the file. A lone line feed counts as one empty line,
    // so it fails for a missing token and not as an empty vocabulary.
    const std::vector<Case> cases = {
        {"[PAD]\n[UNK]\n[SEP]\n", "[CLS]"},
        {"[PAD]\n[UNK]\n[CLS]\n", "[SEP]"},
        {"[CLS]\n[SEP]\n", "[PAD]"},
        {"[CLS]\n[SEP]\n[PAD]\n", "[UNK]"},
        {"[cls]\n[SEP]\n[PAD]\n[UNK]\n", "[CLS]"},
        {"\n", "[CLS]"},
    };
    for (const auto& [text, missing] : cases) {
        const auto error = loadFailureOf(text);
        // Stops the test here when loading succeeded, as the lines below read the optional's
        // value.
        ASSERT_TRUE(error) << text;
        EXPECT_EQ(error->errorCase(), LoadError::Case::missingSpecialToken);
        EXPECT_EQ(error->value(), missing);
        EXPECT_STREQ(error->what(),
                     ("BERT vocab is missing required special token '" + missing + "'").c_str());
    }
}

TEST(MandarinBertTokenizerTests, FilesWithoutTextOrNotUTF8Fail) {
    const testsupport::TemporaryDirectory folder;
    const auto empty = folder.write("vocab.txt", "");
    try {
        MandarinBertTokenizer::load(empty);
        ADD_FAILURE() << "an empty vocabulary loaded";
    } catch (const LoadError& error) {
        EXPECT_EQ(error.errorCase(), LoadError::Case::emptyVocab);
        // With a std::string on one side the texts are compared, not the addresses of two
        // character arrays.
        EXPECT_EQ(error.what(), "BERT vocab at " + empty.string() + " is empty");
    }
    // The byte E9 opens a three-byte sequence in UTF-8, and a line feed cannot continue it.
    const auto latin1 = folder.write("latin1.txt", specialTokens + "caf\xE9\n");
    EXPECT_THROW(MandarinBertTokenizer::load(latin1), std::exception);
    EXPECT_THROW(MandarinBertTokenizer::load(folder / "missing.txt"), std::exception);

    const auto longLines = folder.write("long.txt", specialTokens + std::string(1'000'000, 'x') +
                                                        "\n" + std::string(1'000'000, 'y'));
    // Four special tokens and two lines of a million bytes each, the second without a line end.
    EXPECT_EQ(MandarinBertTokenizer::load(longLines).vocab().size(), 6u);
}

TEST(MandarinBertTokenizerTests, EncodesCharactersBetweenClsAndSepThenPads) {
    const auto tokenizer = tokenizerFrom(specialTokens + "我\n们\n");
    // Two characters in six places: 2 for "[CLS]", 4 and 5 for the characters, 3 for "[SEP]", then
    // two of padding that the mask marks 0. Characters sit at positions 1 and 2 because "[CLS]"
    // holds position 0.
    const auto encoded = tokenizer.encode({"我", "们"}, 6);
    EXPECT_EQ(encoded.inputIds, (std::vector<std::int32_t>{2, 4, 5, 3, 0, 0}));
    EXPECT_EQ(encoded.attentionMask, (std::vector<std::int32_t>{1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(encoded.tokenTypeIds, std::vector<std::int32_t>(6, 0));
    EXPECT_EQ(encoded.tokenPositionForChar, (std::vector<int>{1, 2}));

    // Lookups are exact: no case folding, no normalization.
    const auto unknown = tokenizer.encode({"你", "[cls]", "我 "}, 5);
    // Three unknown characters and the two tokens around them fill the five places, so there is no
    // padding.
    EXPECT_EQ(unknown.inputIds, (std::vector<std::int32_t>{2, 1, 1, 1, 3}));
}

TEST(MandarinBertTokenizerTests, KeepsTheFirstMaxLengthMinusTwoCharacters) {
    const auto tokenizer = tokenizerFrom(specialTokens + "字\n");
    struct Case {
        std::size_t characters;
        int maxLength;
    };
    const std::vector<Case> cases = {
        {0, 2}, {0, 512}, {510, 512}, {600, 512}, {10'000, 512}, {3, 4}, {1, 3}, {5, 2},
    };
    for (const auto& [characterCount, maxLength] : cases) {
        const auto encoded =
            tokenizer.encode(std::vector<std::string>(characterCount, "字"), maxLength);
        const auto length = static_cast<std::size_t>(maxLength);
        // Two places go to "[CLS]" and "[SEP]": 600 characters at 512 keep 510, and 5 characters
        // at 2 keep none. The subtraction is unsigned, so a case with a maxLength below 2 would
        // wrap round to a huge number.
        const std::size_t kept = std::min(characterCount, length - 2);
        SCOPED_TRACE(std::to_string(characterCount) + " characters, maxLength " +
                     std::to_string(maxLength));
        EXPECT_EQ(encoded.inputIds.size(), length);
        EXPECT_EQ(encoded.attentionMask.size(), length);
        EXPECT_EQ(encoded.tokenTypeIds, std::vector<std::int32_t>(length, 0));
        // Only kept characters have a position, counted from 1, so the vector is shorter than the
        // input once characters are cut.
        std::vector<int> positions(kept);
        std::iota(positions.begin(), positions.end(), 1);
        EXPECT_EQ(encoded.tokenPositionForChar, positions);
        EXPECT_EQ(encoded.inputIds.front(), tokenizer.clsId());
        EXPECT_EQ(encoded.inputIds[kept + 1], tokenizer.sepId());
        // 字 is the fifth line of the vocabulary, hence id 4, which none of the special tokens
        // shares.
        EXPECT_EQ(std::count(encoded.inputIds.begin(), encoded.inputIds.end(), 4), kept);
        EXPECT_EQ(std::count(encoded.attentionMask.begin(), encoded.attentionMask.end(), 1),
                  kept + 2);
        EXPECT_EQ(std::count(encoded.inputIds.begin(), encoded.inputIds.end(), tokenizer.padId()),
                  length - kept - 2);
    }
}

TEST(MandarinBertTokenizerTests, AMaxLengthBelowTwoIsRefusedNamingIt) {
    const auto tokenizer = tokenizerFrom(specialTokens);
    // Two is the smallest length taken, as "[CLS]" and "[SEP]" alone fill it.
    for (const int maxLength : {1, 0, -5}) {
        try {
            tokenizer.encode({"我"}, maxLength);
            ADD_FAILURE() << "maxLength " << maxLength << " was accepted";
        } catch (const std::invalid_argument& error) {
            // The space before the number makes the whole number match, so a message ending in 11
            // would not pass for 1.
            EXPECT_THAT(error.what(), ::testing::EndsWith(" " + std::to_string(maxLength)));
        }
    }
}

}  // namespace
