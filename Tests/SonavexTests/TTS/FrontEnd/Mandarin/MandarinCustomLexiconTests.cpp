// The custom lexicon's records: token validation with every message, the character count of
// its words, longest matches, merging, and the entries that hold the words and readings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Text/GraphemeClusters.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexicon.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinWordIndex.h"
#include "SonavexTests/TTS/FrontEnd/Mandarin/MandarinPlainSyllable.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"

using sonavex::MandarinCustomLexicon;
using sonavex::RovizeRudError;
using Token = sonavex::MandarinCustomLexicon::Token;
using Entries = sonavex::MandarinCustomLexicon::Entries;

namespace {

// Splits text into the units that the match tests count in. A start or length of 1 is one grapheme
// cluster, so an emoji joined from several scalars, or a letter with its combining accent, counts
// once.
std::vector<std::string> characters(const std::string& text) {
    return platform::text::graphemeClusters(text);
}

TEST(MandarinCustomLexiconTests, ConvertsSyllableAndBopomofoTokens) {
    // A leading "@" marks a bopomofo token, which is kept as written without the "@". Any other
    // token is pinyin, a base followed by a tone digit, and becomes a syllable.
    const MandarinCustomLexicon lexicon(MandarinCustomLexicon::TokenStrings{
        {"重庆", {"chong2", "qing4"}},
        {"绿", {"lü4"}},
        {"他", {"@ㄊㄚ1"}},
        {"大声", {"DA4", "@ㄕㄥ1", "@…"}},
    });

    EXPECT_EQ(lexicon.count(), 4u);
    EXPECT_EQ(lexicon.entries().at("重庆"),
              (std::vector<Token>{plainSyllable("chong", 2), plainSyllable("qing", 4)}));
    // The ü of the input is stored as v, so "lü4" ends up as base "lv" with tone 4.
    EXPECT_EQ(lexicon.entries().at("绿"), std::vector<Token>{plainSyllable("lv", 4)});
    EXPECT_EQ(lexicon.entries().at("他"), std::vector<Token>{Token::bopomofo("ㄊㄚ1")});
    // Capital letters fold to lower case, both kinds of token can mix in one word and keep their
    // order, and a punctuation token such as "…" needs no tone digit.
    EXPECT_EQ(lexicon.entries().at("大声"),
              (std::vector<Token>{plainSyllable("da", 4), Token::bopomofo("ㄕㄥ1"),
                                  Token::bopomofo("…")}));
    // Equality looks at the kind of a token as well as its text, so the syllable ma with tone 1
    // differs from bopomofo "ma1". Token::bopomofo builds that value although the string
    // conversion would refuse its Latin letters.
    EXPECT_NE(Token::bopomofo("ㄚ1"), Token::bopomofo("ㄚ2"));
    EXPECT_NE(plainSyllable("ma", 1), Token::bopomofo("ma1"));
}

// Every case holds a single entry with a single fault, so the message can't depend on which entry
// is checked first.
TEST(MandarinCustomLexiconTests, EachBadEntryFailsWithItsMessage) {
    struct Case {
        MandarinCustomLexicon::TokenStrings entries;
        std::string message;
    };
    const std::string prefix = "RovizeRud input processing failed: MandarinCustomLexicon: ";
    // Bopomofo is checked by grapheme cluster: "ㄗ" alone is allowed, yet with a combining accent
    // the whole cluster is reported. Tone digits run from 1 to 5, which rules out 0 and 6 for
    // pinyin. "ng2" has the right form, so it passes the parse and fails only at the later
    // encoding step, with a message of its own.
    const std::vector<Case> cases = {
        {{{"", {"ma1"}}}, "empty word"},
        {{{"字", {}}}, "'字' has no tokens"},
        {{{"字", {"zi4", ""}}}, "'字' has an empty token"},
        {{{"字", {"@"}}}, "'字' has a bare '@' token"},
        {{{"字", {"@ㄗa4"}}},
         "'字' bopomofo token contains char 'a' that is not in the v1.1-zh vocab"},
        {{{"字", {"@ㄗㄭ6"}}},
         "'字' bopomofo token contains char '6' that is not in the v1.1-zh vocab"},
        {{{"字", {"@ㄗ\u0301"}}},
         "'字' bopomofo token contains char 'ㄗ\u0301' that is not in the v1.1-zh vocab"},
        {{{"字", {"zi6"}}},
         "'字' has invalid pinyin token 'zi6' (expected base+tone-digit, e.g. 'zi4')"},
        {{{"字", {"zi0"}}},
         "'字' has invalid pinyin token 'zi0' (expected base+tone-digit, e.g. 'zi4')"},
        {{{"字", {"zi"}}},
         "'字' has invalid pinyin token 'zi' (expected base+tone-digit, e.g. 'zi4')"},
        {{{"嗯", {"ng2"}}}, "'嗯' token 'ng2' parsed but MandarinBopomofoMap can't encode it"},
    };
    for (const auto& [entries, message] : cases) {
        // The braces matter. With parentheses the statement would declare a new
        // default-constructed variable called entries, and the lexicon under test would never be
        // built from the case.
        const auto error = rovizeRudFailureOf([&] { MandarinCustomLexicon{entries}; });
        // Stops the test before the error is dereferenced below, since without a failure there is
        // nothing to read.
        ASSERT_TRUE(error) << message;
        EXPECT_EQ(error->errorCase(), RovizeRudError::Case::inputProcessingFailed);
        EXPECT_STREQ(error->what(), (prefix + message).c_str());
    }
}

TEST(MandarinCustomLexiconTests, MaxKeyCharCountCountsCharactersNotBytes) {
    struct Case {
        std::vector<std::string> words;
        std::size_t expected;
    };
    // "重庆市" takes nine bytes in UTF-8 but counts 3, so "abcd" with four bytes is the longer key.
    // "\r\n" is one cluster, which leaves "ab" as the longest in the last row.
    const std::vector<Case> cases = {
        {{}, 0},
        {{"a"}, 1},
        {{"重庆", "重庆市"}, 3},
        {{"重庆市", "abcd"}, 4},
        // a family emoji of seven scalars and a letter with a combining accent
        {{"👨‍👩‍👧", "e\u0301"}, 1},
        {{"👨‍👩‍👧字e\u0301"}, 3},
        {{"ab", "\r\n"}, 2},
    };
    for (const auto& [words, expected] : cases) {
        MandarinCustomLexicon::Entries entries;
        for (const auto& word : words) {
            // The reading plays no part in the count, so every word gets the same one.
            entries.emplace(word, std::vector<Token>{plainSyllable("ma", 1)});
        }
        EXPECT_EQ(MandarinCustomLexicon(entries).maxKeyCharCount(), expected) << words.size();
    }
    EXPECT_TRUE(MandarinCustomLexicon::empty().isEmpty());
    EXPECT_EQ(MandarinCustomLexicon::empty().maxKeyCharCount(), 0u);
}

TEST(MandarinCustomLexiconTests, LongestMatchPrefersTheLongestWordAtThePosition) {
    // The keys overlap on purpose: "重庆" begins "重庆市" and "市" ends it. In the text "重庆市", start 0
    // must therefore give 3 rather than 2, start 1 nothing because no key begins with 庆, and start
    // 2 the single 市.
    const MandarinCustomLexicon lexicon(MandarinCustomLexicon::Entries{
        {"重庆", {plainSyllable("chong", 2), plainSyllable("qing", 4)}},
        {"重庆市", {plainSyllable("chong", 2), plainSyllable("qing", 4), plainSyllable("shi", 4)}},
        {"市", {plainSyllable("shi", 4)}},
        {"👨‍👩‍👧e\u0301", {Token::bopomofo("ㄚ1")}},
    });
    struct Case {
        std::string text;
        // Counted in characters from the beginning of the text, not in bytes.
        std::size_t start;
        std::size_t expectedLength;  // 0: no match
    };
    // Starts 3 and 9 lie at and beyond the end of a three-character text and must give no match
    // instead of reading past it. "重庆人" falls back from three characters to two. In the last row
    // the plain e is a different character from the accented one in the key, so the emoji alone is
    // not enough.
    const std::vector<Case> cases = {
        {"重庆市", 0, 3},
        {"重庆市", 1, 0},
        {"重庆市", 2, 1},
        {"重庆市", 3, 0},
        {"重庆市", 9, 0},
        {"重庆人", 0, 2},
        {"我在重庆", 2, 2},
        {"重", 0, 0},
        {"", 0, 0},
        {"x👨‍👩‍👧e\u0301y", 1, 2},
        {"x👨‍👩‍👧e", 1, 0},
    };
    for (const auto& [text, start, expectedLength] : cases) {
        const auto match = lexicon.longestMatch(characters(text), start);
        if (expectedLength == 0) {
            EXPECT_FALSE(match) << text << " from " << start;
        } else {
            ASSERT_TRUE(match) << text << " from " << start;
            EXPECT_EQ(match->length, expectedLength) << text << " from " << start;
        }
    }
    const auto match = lexicon.longestMatch(characters("重庆市"), 0);
    ASSERT_TRUE(match);
    // The characters passed to longestMatch were a temporary that is gone by now, so the tokens of
    // a match must not depend on them. They are copied into a vector to compare with the stored
    // reading.
    EXPECT_EQ(std::vector<Token>(match->tokens.begin(), match->tokens.end()),
              lexicon.entries().at("重庆市"));
    EXPECT_FALSE(MandarinCustomLexicon::empty().longestMatch(characters("重庆"), 0));
}

TEST(MandarinCustomLexiconTests, MergedTakesTheOthersReadingAndRecountsKeys) {
    const MandarinCustomLexicon first(MandarinCustomLexicon::Entries{
        {"重庆", {plainSyllable("chong", 2), plainSyllable("qing", 4)}},
        {"行", {plainSyllable("xing", 2)}},
    });
    const MandarinCustomLexicon second(MandarinCustomLexicon::Entries{
        {"重庆", {plainSyllable("zhong", 4), plainSyllable("qing", 4)}},
        {"银行家们",
         {plainSyllable("yin", 2), plainSyllable("hang", 2), plainSyllable("jia", 1),
          plainSyllable("men", 5)}},
    });

    // Two words on each side with 重庆 in both make three. For the shared word the argument's
    // reading wins, so zhong4 replaces chong2, while 行 keeps the reading it had.
    const auto merged = first.merged(second);
    EXPECT_EQ(merged.count(), 3u);
    EXPECT_EQ(merged.entries().at("重庆"), second.entries().at("重庆"));
    EXPECT_EQ(merged.entries().at("行"), first.entries().at("行"));
    // The receiver's longest key has two characters; the new maximum comes from 银行家们 in the
    // argument.
    EXPECT_EQ(merged.maxKeyCharCount(), 4u);
    // Merging with an empty lexicon changes nothing, whichever side it is on.
    EXPECT_EQ(first.merged(MandarinCustomLexicon::empty()), first);
    EXPECT_EQ(MandarinCustomLexicon::empty().merged(first), first);
}

TEST(MandarinCustomLexiconTests, AllowedBopomofoCharactersAreTheMapsSymbolsDigitsAndPunctuation) {
    const auto& allowed = MandarinCustomLexicon::allowedBopomofoCharSet();
    // 十, 中 and 瓮 look like ordinary Hanzi but serve as symbols here, so being Hanzi doesn't decide
    // membership: 重 is refused below.
    for (const std::string character :
         {"ㄅ", "ㄙ", "ㄭ", "十", "中", "瓮", "ㄦ", "1", "5", "…", " ", "“"}) {
        EXPECT_TRUE(allowed.contains(character)) << character;
    }
    // "@" only marks a token as bopomofo and is no symbol itself. The digits end at 5, and a space
    // is allowed where a tab is not.
    for (const std::string character : {"0", "6", "a", "重", "@", "#", "\t"}) {
        EXPECT_FALSE(allowed.contains(character)) << character;
    }
    // 21 initials, 38 finals of which ㄦ is also the erhua symbol, 5 digits, 15 punctuation.
    EXPECT_EQ(allowed.size(), 21u + 38u + 5u + 15u);
}

TEST(MandarinCustomLexiconTests, EntriesKeepEachWordsFirstReadingInOrderAndCompareWithoutOrder) {
    const std::vector<Token> chongqing = {plainSyllable("chong", 2), plainSyllable("qing", 4)};
    const std::vector<Token> xing = {plainSyllable("xing", 2)};
    Entries entries;
    EXPECT_TRUE(entries.emplace("重庆", chongqing));
    EXPECT_TRUE(entries.emplace("行", xing));
    // A repeated word is refused with false and its first reading stays, as the lookup of 重庆 below
    // confirms.
    EXPECT_FALSE(entries.emplace("重庆", xing));
    EXPECT_TRUE(entries.emplace("空", std::vector<Token>{}));
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.at("重庆"), chongqing);
    // A word stored with no tokens is still found. The outer check tells it from an absent word,
    // the inner one shows that its reading is empty.
    ASSERT_TRUE(entries.find("空"));
    EXPECT_TRUE(entries.find("空")->empty());
    // Lookup takes whole words only: neither the beginning of a stored word nor a longer word that
    // starts with it is found.
    EXPECT_FALSE(entries.find("重"));
    EXPECT_FALSE(entries.contains("重庆市"));
    EXPECT_THROW(entries.at("重"), std::out_of_range);

    std::vector<std::string> order;
    for (const auto& [word, tokens] : entries) {
        order.emplace_back(word);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"重庆", "行", "空"}));

    // The same pairs in another order are equal. The next two comparisons change one reading and
    // drop one word, and each is enough to make the entries differ.
    EXPECT_EQ(entries, (Entries{{"空", {}}, {"行", xing}, {"重庆", chongqing}}));
    EXPECT_NE(entries, (Entries{{"空", {}}, {"行", chongqing}, {"重庆", chongqing}}));
    EXPECT_NE(entries, (Entries{{"行", xing}, {"重庆", chongqing}}));

    // A reading taken from the entries themselves survives their tokens moving as they grow.
    Entries grown = entries;
    for (int copy = 0; copy < 100; ++copy) {
        // The suffix makes every key new, so each round really adds two tokens, 200 in all, while
        // the argument still refers to tokens inside the container that is growing.
        grown.emplace("重庆" + std::to_string(copy), *grown.find("重庆"));
    }
    EXPECT_EQ(grown.at("重庆99"), chongqing);
    EXPECT_EQ(grown.at("重庆"), chongqing);

    // Readings given back to back must fit the words they are given for.
    sonavex::MandarinWordIndex oneWord;
    oneWord.insert("重庆");
    // The numbers must match the words and account for the two tokens. With no words both tokens
    // belong to nobody, 3 reaches past them, and two numbers are too many for one word. Only {2}
    // fits.
    EXPECT_THROW(Entries(sonavex::MandarinWordIndex{}, chongqing, {}), std::invalid_argument);
    EXPECT_THROW(Entries(oneWord, chongqing, {3}), std::invalid_argument);
    EXPECT_THROW(Entries(oneWord, chongqing, {1, 2}), std::invalid_argument);
    EXPECT_EQ(Entries(oneWord, chongqing, {2}), (Entries{{"重庆", chongqing}}));
}

}  // namespace
