/*
 * Pins down how a tokenizer reads a JSON vocabulary file and turns ids back into text. A test
 * hands JSON text to the fixture, which writes it into a temporary folder and builds a tokenizer
 * from that file, so parsing is exercised through the real file path. Two views of the result are
 * compared: the object as read, and the narrower map keyed by integer ids. Decoding and piece
 * lookup are then checked against small vocabularies, and unusable files against the error type
 * they raise.
 */
#include "Sonavex/ASR/Shared/Tokenizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Errors/Error.h"
#include "Platform/Files/FileError.h"
#include "Sonavex/ASR/Shared/TokenizerError.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/WordMark.h"

namespace {

using sonavex::Tokenizer;
using sonavex::TokenizerError;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

using testsupport::wordMark;

class TokenizerTest : public ::testing::Test {
  protected:
    // Writes to one fixed file name, so a second call in the same test would replace the first
    // vocabulary on disk.
    Tokenizer load(const std::string& json) { return Tokenizer(folder.write("vocab.json", json)); }

    testsupport::TemporaryDirectory folder;
};

TEST_F(TokenizerTest, MemberNamesAreReadAsStrictDecimalIds) {
    // The first six names are ids: a single sign and leading zeros are accepted, so "+5" gives 5
    // and "007" gives 7, and both ends of the 64-bit range fit. The other eleven are left out of
    // the id map without an error, among them a non-ASCII digit and a value one below the minimum.
    const Tokenizer tokenizer = load(R"({
        "+5": "five", "007": "seven", "-1": "minus one", "12": "twelve",
        "9223372036854775807": "largest", "-9223372036854775808": "smallest",
        "3a": "letter after", " 4": "leading space", "4 ": "trailing space", "": "empty",
        "+": "sign only", "+-6": "two signs", "0x10": "hexadecimal", "1.0": "fraction",
        "٣": "arabic digit", "99999999999999999999": "twenty digits",
        "-9223372036854775809": "below the range"
    })");

    EXPECT_THAT(tokenizer.vocabulary(),
                UnorderedElementsAre(Pair(5, "five"), Pair(7, "seven"), Pair(-1, "minus one"),
                                     Pair(12, "twelve"), Pair(INT64_MAX, "largest"),
                                     Pair(INT64_MIN, "smallest")));
    // The object itself is kept exactly as read, names that are no id included.
    EXPECT_EQ(tokenizer.vocab().size(), 17u);
    EXPECT_EQ(tokenizer.vocab().at(" 4"), "leading space");
    EXPECT_EQ(tokenizer.vocab().at(""), "empty");
}

TEST_F(TokenizerTest, DecodingJoinsPiecesAndTrimsOnlySpacesAndTabsAtTheEnds) {
    const Tokenizer tokenizer = load(R"({
        "1": ")" + wordMark + R"(hello", "2": ")" +
                                     wordMark + R"(wor", "3": "ld", "4": ")" + wordMark + R"(",
        "5": "\t", "6": "\n", "7": ")" +
                                     wordMark + wordMark + R"(", "8": "\u3000", "9": "\u00a0",
        "10": ")" + wordMark + R"(caf\u00e9"
    })");

    struct Case {
        std::vector<std::int64_t> ids;
        std::string text;
    };
    // A mark becomes a space before trimming: ids 1, 7, 2 hold one, two and one marks, which
    // leaves three inner spaces once the leading one is gone. Ids without a piece, such as 42 and
    // -3, add nothing. A newline is not trimmed and also stops the trimming, so the space behind
    // it survives in "\n hello".
    const Case cases[] = {
        {{1, 2, 3}, "hello world"},
        {{}, ""},
        {{4}, ""},
        {{42, -3}, ""},
        {{1, 42, 2, 3}, "hello world"},
        {{5, 1, 5}, "hello"},
        {{6, 1, 6}, "\n hello\n"},
        {{1, 7, 2}, "hello   wor"},
        // Unicode space separators are trimmed, as the tab is.
        {{8, 10, 9}, "caf\u00e9"},
        {{8, 6, 1}, "\n hello"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokenizer.decode(c.ids), c.text) << ::testing::PrintToString(c.ids);
    }
}

TEST_F(TokenizerTest, PieceLookupAnswersThePieceAsStoredOrNothing) {
    const Tokenizer tokenizer = load(R"({"3": ")" + wordMark + R"(word", "4": "<eou>"})");

    // Unlike decode, lookup keeps the mark in the piece, and an id without an entry gives nullopt
    // instead of an error.
    EXPECT_EQ(tokenizer.piece(3), wordMark + "word");
    EXPECT_EQ(tokenizer.rawToken(4), "<eou>");
    EXPECT_EQ(tokenizer.piece(5), std::nullopt);
    EXPECT_EQ(tokenizer.rawToken(5), std::nullopt);
}

TEST_F(TokenizerTest, FilesThatHoldNoVocabularyFailWithTheirOwnErrors) {
    enum class Failure { file, json, notAnObject, nonStringPiece };
    struct Case {
        std::string name;
        std::optional<std::string> contents;  // none: no file at all
        Failure failure;
    };
    // Far too long to be an id, yet its number value must still be refused: values are checked
    // even under names that the id map leaves out.
    const std::string thousandsOfDigits(5000, '7');
    const Case cases[] = {
        {"missing", std::nullopt, Failure::file},
        {"empty", "", Failure::json},
        {"truncated", R"({"1": "a", "2": "b)", Failure::json},
        {"not UTF-8", "{\"1\": \"\xC3\x28\"}", Failure::json},
        {"array", R"(["a", "b"])", Failure::notAnObject},
        {"string", R"("vocab")", Failure::notAnObject},
        {"number value", R"({"1": "a", "2": 3})", Failure::nonStringPiece},
        {"null value", R"({"1": null})", Failure::nonStringPiece},
        {"object value", R"({"1": {"piece": "a"}})", Failure::nonStringPiece},
        {"long name, number value", "{\"" + thousandsOfDigits + "\": 1}", Failure::nonStringPiece},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case without contents points at a name that is not written in this folder, so
        // opening it fails as a missing file.
        const auto file =
            c.contents ? folder.write(c.name + ".json", *c.contents) : folder / "absent.json";
        try {
            Tokenizer tokenizer(file);
            ADD_FAILURE() << "a file that holds no vocabulary loaded";
        } catch (const platform::Error& error) {
            EXPECT_EQ(c.failure, Failure::file);
            EXPECT_TRUE(platform::files::isMissingFileError(error));
        } catch (const platform::json::Error&) {
            EXPECT_EQ(c.failure, Failure::json);
        } catch (const TokenizerError& error) {
            EXPECT_EQ(error.file(), file);
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos);
            EXPECT_EQ(error.errorCase(), c.failure == Failure::notAnObject
                                             ? TokenizerError::Case::notAnObject
                                             : TokenizerError::Case::nonStringPiece);
            // The conditional above maps everything but notAnObject to nonStringPiece, so this
            // makes sure that a file or JSON case did not end up in this handler.
            EXPECT_TRUE(c.failure == Failure::notAnObject || c.failure == Failure::nonStringPiece);
        }
    }
}

TEST_F(TokenizerTest, AMemberNameOfThousandsOfDigitsIsNoId) {
    // The value is a valid string here, so the overlong name is dropped quietly and the rest of
    // the vocabulary still loads.
    const Tokenizer tokenizer = load("{\"" + std::string(5000, '9') + "\": \"big\", \"1\": \"a\"}");
    EXPECT_THAT(tokenizer.vocabulary(), UnorderedElementsAre(Pair(1, "a")));
}

}  // namespace
