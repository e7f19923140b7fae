// The custom lexicon's text format: lines, comments, fields, line numbers in messages, the
// order of errors, CR LF files, and files that are not text.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../RovizeRudFailure.h"
#include "Sonavex/TTS/RovizeRud/G2P/Mandarin/MandarinCustomLexiconFormat.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::MandarinCustomLexicon;
using sonavex::RovizeRudError;
using Token = sonavex::MandarinCustomLexicon::Token;
using Syllable = sonavex::MandarinPinyinNormalizer::Syllable;
namespace format = sonavex::MandarinCustomLexiconFormat;

namespace {

// RovizeRudError::what() puts its own words before the parser's message. Tests compare the whole
// text, so this prefix must change together with that wording.
const std::string messagePrefix = "RovizeRud input processing failed: MandarinCustomLexicon: ";

// The base is given as the parser hands it back, lower-cased and with v for ü. Both flags are
// false, as they are for each syllable read from a tone digit.
Token syllable(const std::string& base, int tone) {
    return Token::syllable(Syllable{base, tone, false, false});
}

// Gives the message of the error the parser throws. The empty string stands for no RovizeRudError;
// rovizeRudFailureOf has then already recorded a test failure, so an empty result cannot pass
// unnoticed. The check of the case is an EXPECT because a gtest ASSERT cannot be used in a
// function that returns a value.
std::string parseFailure(const std::string& text) {
    const auto error = rovizeRudFailureOf([&] { format::parse(text); });
    if (!error) {
        return "";
    }
    EXPECT_EQ(error->errorCase(), RovizeRudError::Case::inputProcessingFailed);
    return error->what();
}

TEST(MandarinCustomLexiconFormatTests, TextsWithoutEntriesGiveTheEmptyLexicon) {
    // The last text holds only U+3000 and U+00A0, so a line of non-ASCII spaces counts as blank
    // instead of giving a word without tokens. The fourth shows that a comment may be indented.
    for (const std::string text :
         {"", "\n\n", "# only a comment", "  # indented\n\t\n#x y z\r\n", "\u3000\u00A0\n"}) {
        const auto lexicon = format::parse(text);
        EXPECT_TRUE(lexicon.isEmpty()) << text;
        EXPECT_EQ(lexicon.maxKeyCharCount(), 0u) << text;
    }
}

TEST(MandarinCustomLexiconFormatTests, ReadsWordsAndTokensSeparatedByAnyWhiteSpace) {
    const auto lexicon = format::parse(
        "# Cities\n"
        "重庆 chong2 qing4\n"
        "\t银行\t\tyin2   hang2  \n"
        "\u3000他\u3000@ㄊㄚ1\u3000\n"
        "#不 bu4\n"
        "绿 LÜ4\n");

    // Six lines less the two that start with # leave four entries.
    EXPECT_EQ(lexicon.count(), 4u);
    EXPECT_EQ(lexicon.entries().at("重庆"),
              (std::vector<Token>{syllable("chong", 2), syllable("qing", 4)}));
    EXPECT_EQ(lexicon.entries().at("银行"),
              (std::vector<Token>{syllable("yin", 2), syllable("hang", 2)}));
    EXPECT_EQ(lexicon.entries().at("他"), std::vector<Token>{Token::bopomofo("ㄊㄚ1")});
    // LÜ4 is lower-cased and its ü becomes v, so it equals a token written lv4.
    EXPECT_EQ(lexicon.entries().at("绿"), std::vector<Token>{syllable("lv", 4)});
    EXPECT_FALSE(lexicon.entries().contains("#不"));
    // A # opens a comment only as the first character of a line after white space. Here C# is the
    // word, si1 is a good token, and the lone # is read as a pinyin token and refused.
    EXPECT_EQ(parseFailure("C# si1 # x\n"),
              messagePrefix +
                  "'C#' has invalid pinyin token '#' (expected base+tone-digit, "
                  "e.g. 'zi4')");
    // The longest key is counted in characters: 重庆 counts 2, though it takes 6 bytes in UTF-8.
    EXPECT_EQ(lexicon.maxKeyCharCount(), 2u);
}

TEST(MandarinCustomLexiconFormatTests, LineErrorsNameTheLineCountingEveryLine) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"重庆", "line 1 has no tokens: '重庆'"},
        {"# comment\n\n  重庆  \n", "line 3 has no tokens: '重庆'"},
        {"a ma1\r\n\r\n字\r\n", "line 3 has no tokens: '字'"},
        {"字 zi4\n# c\n字 zi4\n", "duplicate word '字' on line 3"},
        {"字 zi4\n字 zi5\n重庆\n", "duplicate word '字' on line 2"},
        {"字 zi6\n\n重庆\n", "line 3 has no tokens: '重庆'"},
        {"字 zi6\n词 ci2\n词 ci2\n", "duplicate word '词' on line 3"},
        {"\v\n", "line 1 has no tokens: '\v'"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(parseFailure(text), messagePrefix + message) << text;
    }
}

TEST(MandarinCustomLexiconFormatTests, TokenErrorsPassThrough) {
    // ng2 has the right shape, a base and a tone digit, and is refused only by the later encoding
    // step. Token messages name the word, not the line.
    EXPECT_EQ(parseFailure("\n\n嗯 ng2\n"),
              messagePrefix + "'嗯' token 'ng2' parsed but MandarinBopomofoMap can't encode it");
    EXPECT_EQ(parseFailure("字 @\n"), messagePrefix + "'字' has a bare '@' token");
    // ㄗ is accepted, so the message names x, the first character outside the vocabulary.
    EXPECT_EQ(parseFailure("字 @ㄗx\n"), messagePrefix +
                                             "'字' bopomofo token contains char 'x' that is not "
                                             "in the v1.1-zh vocab");
}

TEST(MandarinCustomLexiconFormatTests, CarriageReturnLineEndsReadAsLineFeedOnes) {
    const std::string lf = "# readings\n重庆 chong2 qing4\n银行 yin2 hang2\n";
    const std::string crlf = "# readings\r\n重庆 chong2 qing4\r\n银行 yin2 hang2\r\n";
    // The last line ends in a lone carriage return with no line feed, which has to drop off as
    // trailing white space, not stick to hang2.
    const std::string crlfWithoutLastEnd = "# readings\r\n重庆 chong2 qing4\r\n银行 yin2 hang2\r";

    const auto expected = format::parse(lf);
    EXPECT_EQ(expected.count(), 2u);
    EXPECT_EQ(format::parse(crlf), expected);
    EXPECT_EQ(format::parse(crlfWithoutLastEnd), expected);
    // A carriage return inside a line separates fields as any white space does.
    EXPECT_EQ(format::parse("重庆\rchong2\rqing4"),
              MandarinCustomLexicon(
                  MandarinCustomLexicon::Entries{{"重庆", expected.entries().at("重庆")}}));
}

TEST(MandarinCustomLexiconFormatTests, LoadsUTF8FilesAndRefusesOthers) {
    const testsupport::TemporaryDirectory folder;
    // The three bytes before 重 are the UTF-8 byte order mark. If the load kept them they would
    // become part of the first key, and the two lexicons would differ.
    const auto good = folder.write("lexicon.txt", "\xEF\xBB\xBF重庆 chong2 qing4\n");
    EXPECT_EQ(format::load(good), format::parse("重庆 chong2 qing4\n"));

    // In UTF-8 the byte E9 opens a three-byte sequence, and the space after it cannot continue
    // one, so the file is refused. The path in the message tells the user which file to convert.
    const auto latin1 = folder.write("latin1.txt", "caf\xE9 ka1 fei1\n");
    const auto error = rovizeRudFailureOf([&] { format::load(latin1); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->what(), messagePrefix + "file is not valid UTF-8 at " + latin1.string());

    // For a file that is not there only some std::exception is required; its type and text are
    // left open.
    EXPECT_THROW(format::load(folder / "missing.txt"), std::exception);
}

TEST(MandarinCustomLexiconFormatTests, HostileTextsGiveALexiconOrTheError) {
    std::string manyLines;
    for (int line = 0; line < 100'000; ++line) {
        // The running number makes each word distinct. Without it the second line would already
        // fail as a duplicate.
        manyLines += "词" + std::to_string(line) + " ci2\n";
    }
    EXPECT_EQ(format::parse(manyLines).count(), 100'000u);

    // A million letters and a tone digit still have the shape of a syllable, so the refusal comes
    // from the encoding step. Only the end of the message is compared, as it quotes the whole
    // token.
    const std::string hugeToken = "字 " + std::string(1'000'000, 'a') + "1\n";
    EXPECT_THAT(parseFailure(hugeToken),
                ::testing::EndsWith("parsed but MandarinBopomofoMap can't encode it"));

    // The length is given because a string built from the literal alone would stop at the NUL.
    // Eight bytes are 3 for 字, 1 for the space, 3 for zi4 and 1 for the NUL, which leaves the line
    // feed out. The NUL stays on the token, so its last character is no tone digit.
    const std::string withNul("字 zi4\0\n", 8);
    EXPECT_THAT(parseFailure(withNul), ::testing::HasSubstr("invalid pinyin token"));
    // Six bytes take in the NUL, the space, zi4 and the line feed. A NUL is an ordinary character
    // of a word.
    const std::string nulWord("\0 zi4\n", 6);
    EXPECT_EQ(format::parse(nulWord).count(), 1u);

    std::string comments;
    for (int line = 0; line < 100'000; ++line) {
        comments += "# note\n";
    }
    EXPECT_TRUE(format::parse(comments).isEmpty());

    // Bytes that are not UTF-8 given straight to the parser still read or fail cleanly.
    EXPECT_EQ(format::parse("\xFF\xFE zi4\n").count(), 1u);
    // An overlong or truncated form of a space is no space.
    EXPECT_TRUE(format::parse("a\xE0\x80\xA0"
                              "b zi4\n")
                    .entries()
                    .contains("a\xE0\x80\xA0"
                              "b"));
    // C0 A0 spells U+0020 in two bytes where one is enough, so it is ill-formed and stays in the
    // word. The literals are split before b because b is a hex digit and would be read into the
    // escape.
    EXPECT_TRUE(format::parse("a\xC0\xA0"
                              "b zi4\n")
                    .entries()
                    .contains("a\xC0\xA0"
                              "b"));
    // E3 80 is U+3000 without its last byte. It stays in the word, and the plain space after it
    // ends the field.
    EXPECT_TRUE(format::parse("a\xE3\x80 zi4\n").entries().contains("a\xE3\x80"));
    // E3 84 begins a bopomofo letter but lacks the third byte. The text ends right there, so
    // reading the token must not run past the end.
    EXPECT_THAT(parseFailure("字 @\xE3\x84"), ::testing::HasSubstr("bopomofo token contains"));
}

}  // namespace
