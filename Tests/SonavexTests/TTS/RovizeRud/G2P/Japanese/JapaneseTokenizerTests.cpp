// The lattice tokenizer over a small dictionary written from tables: the cheapest path with
// connection costs read at the right index, unknown words by character category, white space
// that joins paths, and text it cannot read.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Sonavex/TTS/RovizeRud/G2P/Japanese/JapaneseMecabDictionary.h"
#include "Sonavex/TTS/RovizeRud/G2P/Japanese/JapaneseTokenizer.h"
#include "SonavexTestSupport/MecabDictionaryFiles.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::JapaneseMecabDictionary;
using sonavex::JapaneseTokenizer;
using Word = JapaneseTokenizer::Word;

namespace sonavex {
void PrintTo(const JapaneseTokenizer::Word& word, std::ostream* out) {
    *out << "{" << word.surface << ", " << word.pron << ", " << word.kana << ", " << word.charType
         << (word.isUnknown ? ", unknown}" : "}");
}
}  // namespace sonavex

namespace {

JapaneseTokenizer tokenizerOver(const testsupport::mecab::MecabDictionaryTables& tables) {
    testsupport::TemporaryDirectory folder;
    testsupport::mecab::writeMecabDictionary(folder.path(), tables);
    return JapaneseTokenizer(std::make_shared<const JapaneseMecabDictionary>(folder.path()));
}

JapaneseTokenizer smallTokenizer() {
    return tokenizerOver(testsupport::mecab::smallJapaneseDictionary());
}

constexpr int kanji = 2;
constexpr int symbol = 3;
constexpr int hiragana = 6;
constexpr int katakana = 7;

}  // namespace

TEST(JapaneseTokenizerTest, ChoosesTheCheapestPathWithItsReadings) {
    const JapaneseTokenizer tokenizer = smallTokenizer();
    const struct {
        std::string text;
        std::vector<Word> expected;
    } cases[] = {
        {"東京都", {{"東京都", "トウキョウト", "トーキョート", kanji, false}}},
        // Only costs read at right + 3 × left make the first token of は the cheaper one.
        {"都は", {{"都", "ト", "ト", kanji, false}, {"は", "ハ", "ワ", hiragana, false}}},
        {"東京はカタカナ！？",
         {{"東京", "トウキョウ", "トーキョー", kanji, false},
          {"は", "ハ", "ワ", hiragana, false},
          {"カタカナ", "", "", katakana, true},
          {"！？", "", "", symbol, true}}},
        {"ね", {{"ね", "", "ネ", hiragana, false}}},
        {"猫", {{"猫", "", "", kanji, true}}},
        {"ぬぬぬ", {{"ぬぬぬ", "", "", hiragana, true}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tokenizer.tokenize(c.text), c.expected) << c.text;
    }
}

TEST(JapaneseTokenizerTest, LetPathsPassThroughWhiteSpaceWithoutJoiningWordsAcrossIt) {
    const JapaneseTokenizer tokenizer = smallTokenizer();
    const std::vector<Word> apart = {{"東京", "トウキョウ", "トーキョー", kanji, false},
                                     {"都", "ト", "ト", kanji, false}};
    EXPECT_EQ(tokenizer.tokenize(" 東京\u3000都 \n"), apart);
    EXPECT_EQ(tokenizer.tokenize("東京 \t 都"), apart);
    // The connection across the space is taken between the words on either side of it.
    EXPECT_EQ(
        tokenizer.tokenize("都 は"),
        (std::vector<Word>{{"都", "ト", "ト", kanji, false}, {"は", "ハ", "ワ", hiragana, false}}));
    for (const std::string blank : {"", " ", "\u3000\n\t", "\u2028"}) {
        EXPECT_TRUE(tokenizer.tokenize(blank).empty());
    }
}

TEST(JapaneseTokenizerTest, OffersUnknownWordsByCategoryLengthAndGroup) {
    auto tables = testsupport::mecab::smallJapaneseDictionary();
    // Hiragana words of one and two characters, cheaper per character than the whole run.
    tables.unknown = {{"HIRAGANA", 0, 0, 10, "x,y,z"}, {"KATAKANA", 0, 0, 10, "x,y,z"}};
    tables.categories[6].group = true;
    tables.categories[6].length = 2;
    const JapaneseTokenizer tokenizer = tokenizerOver(tables);
    // Whole run (10) against 2 + 2 + 1 characters (30) against pairs: the run wins.
    EXPECT_EQ(tokenizer.tokenize("ぬぬぬぬぬ"),
              (std::vector<Word>{{"ぬぬぬぬぬ", "", "", hiragana, true}}));
    // A category without the group flag offers only its fixed lengths; of the two paths of
    // equal cost, the one whose last word was made first wins.
    tables.categories[6].group = false;
    const JapaneseTokenizer fixed = tokenizerOver(tables);
    EXPECT_EQ(fixed.tokenize("ぬぬぬ"), (std::vector<Word>{{"ぬ", "", "", hiragana, true},
                                                           {"ぬぬ", "", "", hiragana, true}}));
    // Katakana has invoke set: its unknown run competes with the known word inside it.
    tables.system.push_back({"カタ", 0, 0, 1000, "名詞,カタ,カタ"});
    const JapaneseTokenizer invoked = tokenizerOver(tables);
    EXPECT_EQ(invoked.tokenize("カタカナ"),
              (std::vector<Word>{{"カタカナ", "", "", katakana, true}}));
}

TEST(JapaneseTokenizerTest, GivesNothingWhereNoWordCanStartAndNeverFailsOnOddText) {
    const JapaneseTokenizer tokenizer = smallTokenizer();
    // "unk.dic" holds no "DEFAULT" entry, the category of emoji and of code points above U+FFFF.
    EXPECT_TRUE(tokenizer.tokenize("\U0001F600").empty());
    EXPECT_TRUE(tokenizer.tokenize("東京\U0001F600").empty());
    EXPECT_TRUE(tokenizer.tokenize("\xFF\xFE").empty());
    const std::string oddTexts[] = {
        "\x01\x02\x7F",
        "e\u0301\u0308",
        "\xE3\x81",
        "東京\xC0\xAF都",
        std::string(1'000'000, 'a'),
        std::string(3000, '\xFF'),
    };
    for (const std::string& text : oddTexts) {
        for (const Word& word : tokenizer.tokenize(text)) {
            EXPECT_FALSE(word.surface.empty());
        }
    }
    EXPECT_EQ(tokenizer.tokenize(std::string(1'000'000, 'a')).size(), 1U);
}
