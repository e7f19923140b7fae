// The lattice tokenizer over a small dictionary written from tables: the cheapest path with
// connection costs read at the right index, unknown words by character category, white space
// that joins paths, a dearer word kept where what follows makes it the cheapest, text it cannot
// read, and text longer than one lattice holds, cut into pieces on one tokenizer whose lattice is
// kept from call to call and thread to thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabDictionary.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseTokenizer.h"
#include "SonavexTestSupport/MecabDictionaryFiles.h"
#include "TestSupport/RepeatedText.h"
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
constexpr int alpha = 5;
constexpr int hiragana = 6;
constexpr int katakana = 7;

using testsupport::repeated;

std::vector<Word> repeated(const Word& word, std::size_t count) {
    return std::vector<Word>(count, word);
}

std::vector<Word> joined(std::initializer_list<std::vector<Word>> parts) {
    std::vector<Word> words;
    for (const auto& part : parts) {
        words.insert(words.end(), part.begin(), part.end());
    }
    return words;
}

std::string surfaces(const std::vector<Word>& words) {
    std::string text;
    for (const Word& word : words) {
        text += word.surface;
    }
    return text;
}

const Word tokyoTo{"東京都", "トウキョウト", "トーキョート", kanji, false};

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

TEST(JapaneseTokenizerTest, JoinsAWordWhoseContextIdLiesOutsideTheMatrixAtNoCost) {
    auto tables = testsupport::mecab::smallJapaneseDictionary();
    // Two words of 猫, one with a right id far past the 3 × 4 matrix; ね after either costs 50
    // where the matrix holds the pair, nothing where it does not.
    tables.system.push_back({"猫", 0, 65000, 100, "名詞,ネコ,ネコ"});
    tables.system.push_back({"猫", 0, 1, 60, "名詞,ビョウ,ビョウ"});
    const JapaneseTokenizer tokenizer = tokenizerOver(tables);
    // 100 + 0 + 50 against 60 + 50 + 50, and so with the other words ending there alike.
    const Word neko{"猫", "ネコ", "ネコ", kanji, false};
    const Word ne{"ね", "", "ネ", hiragana, false};
    EXPECT_EQ(tokenizer.tokenize("猫ね"), (std::vector<Word>{neko, ne}));
    EXPECT_EQ(tokenizer.tokenize("猫猫ね"), (std::vector<Word>{neko, neko, ne}));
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

TEST(JapaneseTokenizerTest, KeepsADearerWordThatWhatFollowsItMakesTheCheapest) {
    // A word of 猫 (200, right id 1) beside a cheaper one of the same span that connects at 1000
    // to what follows it, a word or the text's end; everything else connects at 0. The dearer
    // word is the cheapest path, and is lost to another if it is taken for beaten.
    using testsupport::mecab::MecabWord;
    const Word unknownCat{"猫", "", "", kanji, true};
    const Word byou{"猫", "ビョウ", "ビョウ", kanji, false};
    const struct {
        const char* dearer;
        std::vector<MecabWord> words;
        std::vector<MecabWord> kanjiTemplates;  // none: the dictionary's own
        int cheaperRight;
        Word expected;
    } setups[] = {
        {"an unknown word beside another template's (and a known word of 250)",
         {{"猫", 0, 2, 250, "名詞,ネコ,ネコ"}},
         {{"KANJI", 0, 0, 100, "名詞,*,*"}, {"KANJI", 0, 1, 200, "名詞,*,*"}},
         0,
         unknownCat},
        {"an unknown word beside a known one",
         {{"猫", 0, 2, 150, "名詞,ネコ,ネコ"}},
         {{"KANJI", 0, 1, 200, "名詞,*,*"}},
         2,
         unknownCat},
        {"a known word beside another",
         {{"猫", 0, 0, 100, "名詞,ネコ,ネコ"}, {"猫", 0, 1, 200, "名詞,ビョウ,ビョウ"}},
         {},
         0,
         byou},
    };
    const struct {
        std::string text;
        std::vector<int> dearAfter;  // left context ids
        std::vector<Word> after;
    } cases[] = {
        {"猫は", {1, 2}, {{"は", "ハ", "ワ", hiragana, false}}},
        {"猫", {0}, {}},
    };
    for (const auto& setup : setups) {
        for (const auto& c : cases) {
            auto tables = testsupport::mecab::smallJapaneseDictionary();
            tables.system.insert(tables.system.end(), setup.words.begin(), setup.words.end());
            if (!setup.kanjiTemplates.empty()) {
                std::erase_if(tables.unknown, [](const auto& word) { return word.key == "KANJI"; });
                tables.unknown.insert(tables.unknown.end(), setup.kanjiTemplates.begin(),
                                      setup.kanjiTemplates.end());
                tables.categories[kanji].invoke = true;
            }
            tables.cost = [&setup, dear = c.dearAfter](int right, int left) {
                return right == setup.cheaperRight && std::ranges::count(dear, left) > 0 ? 1000 : 0;
            };
            EXPECT_EQ(tokenizerOver(tables).tokenize(c.text), joined({{setup.expected}, c.after}))
                << c.text << ": " << setup.dearer;
        }
    }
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

TEST(JapaneseTokenizerTest, SearchesTextUpToTheBoundWholeWithTheLatticeKeptFromCallToCall) {
    const JapaneseTokenizer tokenizer = smallTokenizer();
    const std::string katakanaRun = repeated("カ", 1365);
    const struct {
        std::string text;
        std::vector<Word> expected;
    } cases[] = {
        {"東京都は東京",
         {tokyoTo,
          {"は", "ハ", "ワ", hiragana, false},
          {"東京", "トウキョウ", "トーキョー", kanji, false}}},
        {" 東京\u3000都 \n",
         {{"東京", "トウキョウ", "トーキョー", kanji, false}, {"都", "ト", "ト", kanji, false}}},
        {"カタカナ！？ね",
         {{"カタカナ", "", "", katakana, true},
          {"！？", "", "", symbol, true},
          {"ね", "", "ネ", hiragana, false}}},
        // Exactly the bound long: a bound a byte shorter would cut this run of kanji inside a
        // word.
        {"a" + repeated("東京都", 455),
         joined({{{"a", "", "", alpha, true}}, repeated(tokyoTo, 455)})},
        {katakanaRun + "a", {{katakanaRun, "", "", katakana, true}, {"a", "", "", alpha, true}}},
        {"カタ", {{"カタ", "", "", katakana, true}}},
    };
    ASSERT_EQ(cases[3].text.size(), JapaneseTokenizer::pieceBound);
    ASSERT_EQ(cases[4].text.size(), JapaneseTokenizer::pieceBound);
    // The same tokenizer in both orders: what one call leaves in the lattice never reaches the
    // next, a longer or a shorter one.
    for (const bool backwards : {false, true}) {
        for (std::size_t index = 0; index < std::size(cases); ++index) {
            const auto& c = cases[backwards ? std::size(cases) - 1 - index : index];
            EXPECT_EQ(tokenizer.tokenize(c.text), c.expected) << c.text.substr(0, 30);
        }
    }
}

TEST(JapaneseTokenizerTest, CutsALineOverTheBoundNextToWhiteSpaceAndKeepsEveryCharacter) {
    // は reads ワ before 犬 and ハ at the end of a text, so the reading shows whether the
    // connection across the space was taken or the line was cut at the space.
    auto tables = testsupport::mecab::smallJapaneseDictionary();
    tables.system.push_back({"犬", 2, 0, 100, "名詞,イヌ,イヌ"});
    tables.cost = [](int right, int left) {
        return (right == 2 && left == 0) || (right == 1 && left == 2) ? 200 : 0;
    };
    const JapaneseTokenizer tokenizer = tokenizerOver(tables);
    const Word dog{"犬", "イヌ", "イヌ", kanji, false};
    const std::string before = repeated("東京都", 300) + "は 犬";

    const std::string underBound = before + repeated("東京都", 150);
    ASSERT_LE(underBound.size(), JapaneseTokenizer::pieceBound);
    EXPECT_EQ(tokenizer.tokenize(underBound), joined({repeated(tokyoTo, 300),
                                                      {{"は", "ハ", "ワ", hiragana, false}, dog},
                                                      repeated(tokyoTo, 150)}));

    const std::string overBound = before + repeated("東京都", 200);
    ASSERT_GT(overBound.size(), JapaneseTokenizer::pieceBound);
    EXPECT_EQ(tokenizer.tokenize(overBound), joined({repeated(tokyoTo, 300),
                                                     {{"は", "ハ", "ハ", hiragana, false}, dog},
                                                     repeated(tokyoTo, 200)}));
}

TEST(JapaneseTokenizerTest, CutsARunWithNoBetterPlaceAtTheBoundWithoutLosingOrDoublingCharacters) {
    const JapaneseTokenizer tokenizer = smallTokenizer();
    // Kanji only after "ab": no white space and no change of category, so the cut falls at the
    // last character within the bound, between 東京 and 都.
    const std::string kanjiLine = "ab" + repeated("東京都", 600);
    const std::vector<Word> kanjiWords = tokenizer.tokenize(kanjiLine);
    EXPECT_EQ(kanjiWords, joined({{{"ab", "", "", alpha, true}},
                                  repeated(tokyoTo, 454),
                                  {{"東京", "トウキョウ", "トーキョー", kanji, false},
                                   {"都", "ト", "ト", kanji, false}},
                                  repeated(tokyoTo, 145)}));
    EXPECT_EQ(surfaces(kanjiWords), kanjiLine);

    // An unknown word over a whole run of a grouping category stays whole across the cuts.
    const std::string katakanaRun = repeated("カ", 3000);
    EXPECT_EQ(tokenizer.tokenize(katakanaRun + "ね東京"),
              (std::vector<Word>{{katakanaRun, "", "", katakana, true},
                                 {"ね", "", "ネ", hiragana, false},
                                 {"東京", "トウキョウ", "トーキョー", kanji, false}}));

    // A piece that no path crosses leaves nothing, as a text that no path crosses does.
    EXPECT_TRUE(tokenizer.tokenize(kanjiLine + "\U0001F600").empty());
}

TEST(JapaneseTokenizerTest, ReadsATextOfManyThousandWordsWholeAndTheCallsAfterItAlike) {
    const JapaneseTokenizer tokenizer = smallTokenizer();
    // Forty thousand words over some sixty pieces, more than a text of ordinary length holds:
    // each word once, in order, and the same again after a short text read in between.
    const std::string unit = "東京都は ";
    const std::string text = repeated(unit, 20'000);
    const std::vector<Word> words = tokenizer.tokenize(text);
    ASSERT_EQ(words.size(), 40'000U);
    EXPECT_EQ(surfaces(words), repeated("東京都は", 20'000));
    EXPECT_EQ(words.front(), tokyoTo);
    EXPECT_EQ(tokenizer.tokenize("東京都"), std::vector<Word>{tokyoTo});
    EXPECT_EQ(tokenizer.tokenize(text), words);
}

TEST(JapaneseTokenizerTest, GivesEveryThreadTheWordsOfItsOwnText) {
    const JapaneseTokenizer tokenizer = smallTokenizer();
    const std::vector<std::string> texts = {"東京都は東京", "カタカナ！？ね",
                                            "ab" + repeated("東京都", 600),
                                            repeated("カ", 3000) + "ね"};
    std::vector<std::vector<Word>> expected;
    for (const std::string& text : texts) {
        expected.push_back(tokenizer.tokenize(text));
    }
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t thread = 0; thread < mismatches.size(); ++thread) {
        threads.emplace_back([&, thread] {
            for (std::size_t call = 0; call < 40; ++call) {
                const std::size_t which = (call + thread) % texts.size();
                mismatches[thread] += tokenizer.tokenize(texts[which]) != expected[which];
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(JapaneseTokenizerTest, GivesEveryThreadTheWordsOfItsOwnTextOnATokenizerNoCallHasWarmed) {
    // The small dictionary with a word of 猫 (200, right id 1) beside a cheaper one (100, right id
    // 0) after which every word connects at 1000 more: the dearer word is the cheapest path, kept
    // only where the margin between the two ids is read as drawn.
    auto tables = testsupport::mecab::smallJapaneseDictionary();
    tables.system.push_back({"猫", 0, 0, 100, "名詞,ネコ,ネコ"});
    tables.system.push_back({"猫", 0, 1, 200, "名詞,ビョウ,ビョウ"});
    tables.cost = [small = tables.cost](int right, int left) {
        return small(right, left) + (right == 0 ? 1000 : 0);
    };
    testsupport::TemporaryDirectory folder;
    testsupport::mecab::writeMecabDictionary(folder.path(), tables);
    const auto dictionary = std::make_shared<const JapaneseMecabDictionary>(folder.path());

    const std::vector<std::string> texts = {"猫は",    "東京都は東京", "カタカナ！？ね",
                                            "都 は猫", "猫",           "ab東京都"};
    const JapaneseTokenizer reference(dictionary);
    std::vector<std::vector<Word>> expected;
    for (const std::string& text : texts) {
        expected.push_back(reference.tokenize(text));
    }
    ASSERT_EQ(expected.front(), (std::vector<Word>{{"猫", "ビョウ", "ビョウ", kanji, false},
                                                   {"は", "ハ", "ワ", hiragana, false}}));

    // Each round a new tokenizer, whose margins no call has drawn yet, and threads held at one
    // gate so that their first calls draw the same pairs at once; two threads of each pair start
    // on the same text.
    constexpr std::size_t rounds = 200;
    constexpr std::size_t threadCount = 4;
    std::vector<int> mismatches(threadCount, 0);
    for (std::size_t round = 0; round < rounds; ++round) {
        const JapaneseTokenizer cold(dictionary);
        std::latch gate(threadCount);
        std::vector<std::thread> threads;
        for (std::size_t thread = 0; thread < threadCount; ++thread) {
            threads.emplace_back([&, thread] {
                gate.arrive_and_wait();
                for (std::size_t call = 0; call < texts.size(); ++call) {
                    const std::size_t which = (call + thread / 2) % texts.size();
                    mismatches[thread] += cold.tokenize(texts[which]) != expected[which];
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    EXPECT_EQ(mismatches, std::vector<int>(threadCount, 0));
}
