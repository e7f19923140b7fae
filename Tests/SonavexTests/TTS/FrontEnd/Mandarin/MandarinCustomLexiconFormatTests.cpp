// The custom lexicon's text format: lines, comments, fields, line numbers in messages, the
// order of errors, CR LF files, files that are not text, and large lexicons.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexiconFormat.h"
#include "SonavexTests/TTS/FrontEnd/Mandarin/MandarinPlainSyllable.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::MandarinCustomLexicon;
using sonavex::RovizeRudError;
using Token = sonavex::MandarinCustomLexicon::Token;
namespace format = sonavex::MandarinCustomLexiconFormat;

namespace {

// Lexicon texts are parsed, or loaded from files, and either the entries or the full error message
// is compared. A line holds a word and then its tokens, each pinyin with a tone digit or bopomofo
// after "@". Faults in lines, such as a word without tokens or a repeated word, are reported with
// their line number and ahead of faults in tokens, which name the word instead. The later tests
// put large, malformed and closely similar inputs through the same calls, to show that words,
// tokens and line numbers are not mixed up.
const std::string messagePrefix = "RovizeRud input processing failed: MandarinCustomLexicon: ";

// Parses the text and returns the message of the error it raises, after checking the error's case.
// A text that parses gives an empty string, which equals none of the expected messages, so an
// unexpected success fails the caller's comparison.
std::string parseFailure(const std::string& text) {
    const auto error = rovizeRudFailureOf([&] { format::parse(text); });
    if (!error) {
        return "";
    }
    EXPECT_EQ(error->errorCase(), RovizeRudError::Case::inputProcessingFailed);
    return error->what();
}

TEST(MandarinCustomLexiconFormatTests, TextsWithoutEntriesGiveTheEmptyLexicon) {
    // The cases cover no text, blank lines, comments with and without indentation, and a line
    // holding only spaces beyond ASCII. None counts as a word, so the longest key has length 0.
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

    EXPECT_EQ(lexicon.count(), 4u);
    EXPECT_EQ(lexicon.entries().at("重庆"),
              (std::vector<Token>{plainSyllable("chong", 2), plainSyllable("qing", 4)}));
    EXPECT_EQ(lexicon.entries().at("银行"),
              (std::vector<Token>{plainSyllable("yin", 2), plainSyllable("hang", 2)}));
    // "@" marks a token to be taken as bopomofo as it stands; the mark itself is not part of the
    // value.
    EXPECT_EQ(lexicon.entries().at("他"), std::vector<Token>{Token::bopomofo("ㄊㄚ1")});
    // Upper case is folded and ü is written v, so "LÜ4" reads as "lv" with tone 4.
    EXPECT_EQ(lexicon.entries().at("绿"), std::vector<Token>{plainSyllable("lv", 4)});
    EXPECT_FALSE(lexicon.entries().contains("#不"));
    // "#" starts a comment only at the beginning of a line. Here it belongs to the word "C#", and
    // later stands as a field of its own, which is then read as a pinyin token and refused.
    EXPECT_EQ(parseFailure("C# si1 # x\n"),
              messagePrefix +
                  "'C#' has invalid pinyin token '#' (expected base+tone-digit, "
                  "e.g. 'zi4')");
    // The length counts characters and not bytes: 重庆 is two characters but six bytes in UTF-8.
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
    // "ng2" has the form of a base and a tone digit, but the bopomofo table has no reading for it.
    // The message gives the word and the token, not the line.
    EXPECT_EQ(parseFailure("\n\n嗯 ng2\n"),
              messagePrefix + "'嗯' token 'ng2' parsed but MandarinBopomofoMap can't encode it");
    EXPECT_EQ(parseFailure("字 @\n"), messagePrefix + "'字' has a bare '@' token");
    EXPECT_EQ(parseFailure("字 @ㄗx\n"), messagePrefix +
                                             "'字' bopomofo token contains char 'x' that is not "
                                             "in the v1.1-zh vocab");
}

TEST(MandarinCustomLexiconFormatTests, CarriageReturnLineEndsReadAsLineFeedOnes) {
    const std::string lf = "# readings\n重庆 chong2 qing4\n银行 yin2 hang2\n";
    const std::string crlf = "# readings\r\n重庆 chong2 qing4\r\n银行 yin2 hang2\r\n";
    // The last line ends in a lone carriage return, which must not become part of its last token.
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
    // The file opens with the three bytes of a byte order mark. Loading drops them; otherwise they
    // would be part of the first word and the lexicons would differ.
    const auto good = folder.write("lexicon.txt", "\xEF\xBB\xBF重庆 chong2 qing4\n");
    EXPECT_EQ(format::load(good), format::parse("重庆 chong2 qing4\n"));

    const auto latin1 = folder.write("latin1.txt", "caf\xE9 ka1 fei1\n");
    const auto error = rovizeRudFailureOf([&] { format::load(latin1); });
    ASSERT_TRUE(error);
    // The message names the path, since a file that fails to decode has no line to point to.
    EXPECT_EQ(error->what(), messagePrefix + "file is not valid UTF-8 at " + latin1.string());

    EXPECT_THROW(format::load(folder / "missing.txt"), std::exception);
}

TEST(MandarinCustomLexiconFormatTests, HostileTextsGiveALexiconOrTheError) {
    std::string manyLines;
    // All the words differ, so a full count shows that none was lost or taken for a repeat.
    for (int line = 0; line < 100'000; ++line) {
        manyLines += "词" + std::to_string(line) + " ci2\n";
    }
    EXPECT_EQ(format::parse(manyLines).count(), 100'000u);

    // A million letters and a tone digit still have the form of a pinyin token, so the failure
    // comes from the encoding step. Only the end of the message is compared, because the token
    // itself may stand before it.
    const std::string hugeToken = "字 " + std::string(1'000'000, 'a') + "1\n";
    EXPECT_THAT(parseFailure(hugeToken),
                ::testing::EndsWith("parsed but MandarinBopomofoMap can't encode it"));

    // The length is given because a string built from a bare literal would stop at the NUL. Eight
    // bytes are three for 字, one space, three for "zi4" and the NUL, which leaves the line feed
    // out. The NUL is no white space, so it stays in the token and spoils it.
    const std::string withNul("字 zi4\0\n", 8);
    EXPECT_THAT(parseFailure(withNul), ::testing::HasSubstr("invalid pinyin token"));
    // Here the NUL stands alone before the space and is accepted as a word.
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
    // C0 A0 is an overlong form of the ASCII space. The literal is split after it because "b" is a
    // hexadecimal digit and would otherwise be read into the escape.
    EXPECT_TRUE(format::parse("a\xC0\xA0"
                              "b zi4\n")
                    .entries()
                    .contains("a\xC0\xA0"
                              "b"));
    // E3 80 are the first two of the three bytes of U+3000. They stay in the word, which the ASCII
    // space after them ends.
    EXPECT_TRUE(format::parse("a\xE3\x80 zi4\n").entries().contains("a\xE3\x80"));
    // The text ends two bytes into a three-byte character, so reading the token must stop at the
    // end of the text and report it.
    EXPECT_THAT(parseFailure("字 @\xE3\x84"), ::testing::HasSubstr("bopomofo token contains"));
}

TEST(MandarinCustomLexiconFormatTests, RepeatedWordsAmongManyLinesNameTheirLine) {
    // Forty words on lines 2 to 41 below a comment, each a prefix of the next or differing from
    // another in its last character, then the lines each case adds from line 42 on.
    std::string distinct = "# many\n";
    std::string word = "词";
    for (int line = 0; line < 40; ++line) {
        word += line % 2 == 0 ? "a" : "b";
        distinct += word + " ci2\n";
    }
    const auto wordOnLine = [](int line) {
        std::string written = "词";
        for (int index = 0; index < line - 1; ++index) {
            written += index % 2 == 0 ? "a" : "b";
        }
        return written;
    };
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {distinct + "\n\n" + wordOnLine(4) + " ci4\n" + wordOnLine(2) + " ci4\n",
         "duplicate word '" + wordOnLine(4) + "' on line 44"},
        {distinct + wordOnLine(40) + " ci4\n重庆\n",
         "duplicate word '" + wordOnLine(40) + "' on line 42"},
        {"字 zi4\r\n\r\n" + distinct + "字\tzi4\r\n", "duplicate word '字' on line 44"},
        {distinct + "词 ci2\n词b ci2\n重庆\n", "line 44 has no tokens: '重庆'"},
        {distinct + "重庆 zhong6\n" + wordOnLine(41) + " x\n",
         "duplicate word '" + wordOnLine(41) + "' on line 43"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(parseFailure(text), messagePrefix + message) << message;
    }
    // The forty words parse without the added lines, so the errors above come from those lines
    // alone.
    EXPECT_EQ(format::parse(distinct).count(), 40u);
}

TEST(MandarinCustomLexiconFormatTests, EveryDistinctTokenReadsAsItself) {
    // Tokens of two to eight bytes differing in one byte at the start, the middle or the end.
    struct Case {
        // The token as written in the text, beside the value it must be read as.
        std::string token;
        Token expected;
    };
    const std::vector<Case> shortTokens = {
        {"a1", plainSyllable("a", 1)},           {"a2", plainSyllable("a", 2)},
        {"e1", plainSyllable("e", 1)},           {"ai1", plainSyllable("ai", 1)},
        {"ao1", plainSyllable("ao", 1)},         {"ei1", plainSyllable("ei", 1)},
        {"ai2", plainSyllable("ai", 2)},         {"ang1", plainSyllable("ang", 1)},
        {"ang3", plainSyllable("ang", 3)},       {"eng1", plainSyllable("eng", 1)},
        {"bang1", plainSyllable("bang", 1)},     {"beng1", plainSyllable("beng", 1)},
        {"bang2", plainSyllable("bang", 2)},     {"pang1", plainSyllable("pang", 1)},
        {"zhang1", plainSyllable("zhang", 1)},   {"zheng1", plainSyllable("zheng", 1)},
        {"chang1", plainSyllable("chang", 1)},   {"zhang5", plainSyllable("zhang", 5)},
        {"zhuang1", plainSyllable("zhuang", 1)}, {"chuang1", plainSyllable("chuang", 1)},
        {"zhuang4", plainSyllable("zhuang", 4)}, {"@ㄓㄨ1", Token::bopomofo("ㄓㄨ1")},
        {"@ㄓㄨ2", Token::bopomofo("ㄓㄨ2")},    {"@ㄔㄨ1", Token::bopomofo("ㄔㄨ1")},
        {"@ㄓㄚ1", Token::bopomofo("ㄓㄚ1")},
    };
    // And far more distinct syllables than a lexicon's reader keeps at hand.
    std::vector<Case> cases = shortTokens;
    // Eighteen initials, ten finals and five tones give 900 tokens on top of the short ones. Some,
    // such as "bang1", occur in both lists, which does no harm because words are numbered by index
    // and not made from tokens.
    for (const std::string initial : {"b", "p", "m", "f", "d", "t", "n", "l", "g", "k", "h", "zh",
                                      "ch", "sh", "z", "c", "s", "r"}) {
        for (const std::string final :
             {"a", "ai", "an", "ang", "ao", "e", "en", "eng", "ou", "u"}) {
            for (int tone = 1; tone <= 5; ++tone) {
                cases.push_back(
                    {initial + final + std::to_string(tone), plainSyllable(initial + final, tone)});
            }
        }
    }
    std::string text;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        // Each word reads as its own token, then as the next one and the one before.
        const std::size_t next = (index + 1) % cases.size();
        // The size is added before 1 is taken away because the index is unsigned: for index 0 this
        // gives the last case instead of wrapping round.
        const std::size_t before = (index + cases.size() - 1) % cases.size();
        text += "词" + std::to_string(index) + " " + cases[index].token + " " + cases[next].token +
                " " + cases[before].token + "\n";
    }
    const auto lexicon = format::parse(text);
    // The count must match before the loop, which looks every word up with at().
    ASSERT_EQ(lexicon.count(), cases.size());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const std::size_t next = (index + 1) % cases.size();
        const std::size_t before = (index + cases.size() - 1) % cases.size();
        // Each token is read three times, in each of the three places and on three neighbouring
        // lines. A value carried over from a similar token read earlier would show up here.
        EXPECT_EQ(lexicon.entries().at("词" + std::to_string(index)),
                  (std::vector<Token>{cases[index].expected, cases[next].expected,
                                      cases[before].expected}))
            << cases[index].token;
    }
}

TEST(MandarinCustomLexiconFormatTests, OnlyWhiteSpaceBeyondASCIISeparatesFields) {
    // Characters whose first byte also begins some space character stay inside their field:
    // "。" and "あ" (as U+3000), "©" (as U+00A0), "—" and "…" (as U+2003), an emoji and an
    // ideograph past the Basic Multilingual Plane.
    const auto kept = format::parse("あ。©—…😀𠀀 a1\n");
    // All the characters form one word, so none of them was split at a byte it shares with a
    // space.
    EXPECT_TRUE(kept.entries().contains("あ。©—…😀𠀀"));
    // Spaces and line breaks past ASCII separate fields wherever they stand; only the spaces
    // among them are trimmed from the ends of a line.
    const auto split = format::parse("重庆\u1680chong2\u2028qing4\u0085\u3000\u00A0\n");
    // U+1680 and U+2028 separate the word and its two tokens. U+0085 is left at the end once the
    // spaces after it are trimmed, and it adds no empty token.
    EXPECT_EQ(split.count(), 1u);
    EXPECT_EQ(split.entries().at("重庆"),
              (std::vector<Token>{plainSyllable("chong", 2), plainSyllable("qing", 4)}));
    // The spaces at both ends are trimmed but U+0085 is not, so it appears in the quoted line. It
    // still separates fields, with nothing behind it, so the word has no tokens.
    EXPECT_EQ(parseFailure("\u3000重庆\u0085\u2003\n"),
              messagePrefix + "line 1 has no tokens: '重庆\u0085'");
}

}  // namespace
