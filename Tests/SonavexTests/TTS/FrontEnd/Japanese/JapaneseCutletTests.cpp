// The romanizer: kana readings in context, symbols, spacing around punctuation and the glottal
// stop, and whole texts through the small dictionary with and without compound words.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_set>

#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseCutlet.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseKanaTable.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabDictionary.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseTokenizer.h"
#include "SonavexTestSupport/MecabDictionaryFiles.h"
#include "TestSupport/TemporaryDirectory.h"

namespace cutlet = sonavex::JapaneseCutlet;
using sonavex::JapaneseTokenizer;

namespace {

// Follows Japanese text from kana readings to phonemes, first through the single steps romajiWord,
// katakanaToHiragana and removingSpacesAroundGlottalStop, then through phonemize, which needs a
// tokenizer. This helper builds that tokenizer from the small dictionary plus さん and ぽ, so that
// さんぽ can be cut in two and the compound list has something to merge. The folder object ends when
// the helper returns, so the dictionary must take what it needs from the files while it is
// constructed.
JapaneseTokenizer tokenizerWithSanAndPo() {
    testsupport::TemporaryDirectory folder;
    auto tables = testsupport::mecab::smallJapaneseDictionary();
    tables.system.push_back({"さん", 0, 0, 0, "名詞,サン,サン"});
    tables.system.push_back({"ぽ", 0, 0, 0, "名詞,ポ,ポ"});
    testsupport::mecab::writeMecabDictionary(folder.path(), tables);
    return JapaneseTokenizer(
        std::make_shared<const sonavex::JapaneseMecabDictionary>(folder.path()));
}

}  // namespace

TEST(JapaneseCutletTest, ReadsKanaInTheirContext) {
    // The surface is a kanji throughout, so the sounds can only come from the kana reading. ん
    // follows the next sound: m before ぽ, ŋ before こ, ɲ before に, n before だ, and ɴ before や or at
    // the end. Small kana with nothing to attach to are dropped, so ゃく gives only kɯ, and ゝ
    // repeats the kana before it.
    const struct {
        const char* hira;
        const char* phonemes;
    } cases[] = {
        {"きって", "kʲiʔte"},
        {"がっこー", "ɡaʔkoː"},
        {"さんぽ", "sampo"},
        {"かんこく", "kaŋkokɯ"},
        {"こんにちは", "koɲɲiʨiha"},
        {"ほん", "hoɴ"},
        {"ほんや", "hoɴja"},
        {"ほんだ", "honda"},
        {"ほんじゃ", "hoɲʥa"},
        {"きゃく", "kʲakɯ"},
        {"てぇ", "te"},
        {"ゔゅ", "bʲɨ"},
        {"みゃ", "mʲa"},
        {"てゃ", "tja"},
        {"ゃく", "kɯ"},
        {"いすゞ", "isɨzɨ"},
        {"こゝ", "koko"},
        {"々", ""},
        {"ゝ", ""},
        {"あゞ", "a"},
        {"っ", "ʔ"},
        {"っゃ", ""},
        {"ヷ", "va"},
        {"か\u3099", ""},
        {"がー", "ɡaː"},
        {"ん", "ɴ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cutlet::romajiWord({"語", c.hira, 6}), c.phonemes) << c.hira;
    }
}

TEST(JapaneseCutletTest, ReadsSymbolsAsciiAndSilentWords) {
    // An ASCII surface is spoken as written even when a kana reading is given, as "abc" with あ
    // shows. A kanji left as its own reading has no sound and gives an empty string.
    const struct {
        cutlet::Word word;
        const char* phonemes;
    } cases[] = {
        {{"「！」", "", 3}, "“!”"}, {{"★・", "", 3}, "★ "},    {{"abc", "", 2}, "abc"},
        {{"", "", 2}, ""},          {{"abc", "あ", 6}, "abc"}, {{"猫", "猫", 2}, ""},
        {{"カナ", "かな", 7}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cutlet::romajiWord(c.word), c.phonemes) << c.word.surface;
    }
    // The expected consonant is U+0261, the phonetic script g, which is easily mistaken for the
    // ASCII letter; the escape keeps the two apart.
    EXPECT_EQ(*sonavex::JapaneseKanaTable::phonemes("が"), "\u0261a");
}

TEST(JapaneseCutletTest, LowersOnlyKatakanaWithHiraganaForms) {
    // ヴ and ヶ are lowered along with the common kana, but ヷ, the long mark, the middle dot and the
    // repeat mark ヽ pass through unchanged.
    EXPECT_EQ(cutlet::katakanaToHiragana("カタカナ・ヴヶヷーヽabc"), "かたかな・ゔゖヷーヽabc");
}

TEST(JapaneseCutletTest, JoinsTheGlottalStopToTheWordBefore) {
    const struct {
        const char* text;
        const char* joined;
    } cases[] = {
        {"a ʔte", "aʔte"}, {"! ʔte", "! ʔte"}, {". ʔte", ". ʔte"}, {"” ʔte", "” ʔte"},
        {" ʔte", " ʔte"},  {"aʔ b", "aʔb"},    {"aʔ “b", "aʔ “b"}, {"aʔ «b", "aʔ «b"},
        {"aʔ ", "aʔ"},     {"a b", "a b"},     {"ʔ ʔ", "ʔʔ"},      {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cutlet::removingSpacesAroundGlottalStop(c.text), c.joined) << c.text;
    }
}

TEST(JapaneseCutletTest, SpacesWordsAndPunctuation) {
    const JapaneseTokenizer tokenizer = tokenizerWithSanAndPo();
    // A silent word still parts its neighbours, but with one blank: 東京猫都 keeps a single space
    // where 猫 was. The row with って shows that the glottal stop is joined inside phonemize as well.
    // "3" is spoken through the added さん entry.
    const struct {
        const char* text;
        const char* phonemes;
    } cases[] = {
        {"", ""},
        {"東京", "toɯkʲoɯ"},
        {"東京都", "toɯkʲoɯto"},
        {"都は", "to ha"},
        {"カタカナ", "katakana"},
        {"猫", ""},
        {"東京猫都", "toɯkʲoɯ to"},
        {"「東京」", "“toɯkʲoɯ”"},
        {"東京「都」", "toɯkʲoɯ “to”"},
        {"東京。都", "toɯkʲoɯ. to"},
        {"東京、都！", "toɯkʲoɯ, to!"},
        {"東京・都", "toɯkʲoɯ to"},
        {"（東京）", "«toɯkʲoɯ»"},
        {"東京 きって", "toɯkʲoɯ kʲiʔte"},
        {"東京 って", "toɯkʲoɯʔte"},
        {"3", "saɴ"},
        {"abc", "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cutlet::phonemize(c.text, tokenizer, {}), c.phonemes) << c.text;
    }
}

TEST(JapaneseCutletTest, KeepsCompoundWordsOfTheListTogether) {
    const JapaneseTokenizer tokenizer = tokenizerWithSanAndPo();
    EXPECT_EQ(cutlet::phonemize("さんぽ", tokenizer, {}), "saɴ po");
    EXPECT_EQ(cutlet::phonemize("さんぽ", tokenizer, {"さんぽ"}), "sampo");
    EXPECT_EQ(cutlet::phonemize("都は", tokenizer, {"都は", ""}), "toha");
    // Here 都 stays with 東京, so the listed 都は does not pull it away and は remains a word of its
    // own.
    EXPECT_EQ(cutlet::phonemize("東京都は", tokenizer, {"都は"}), "toɯkʲoɯto ha");
    // Katakana counts as kana; an unknown kanji is of another kind and never merges.
    EXPECT_EQ(cutlet::phonemize("都カタカナ", tokenizer, {"都カタカナ"}), "tokatakana");
    EXPECT_EQ(cutlet::phonemize("都猫", tokenizer, {"都猫"}), "to");
}

// The text handed to the tokenizer holds the numbers read with their counters.
TEST(JapaneseCutletTest, TokenizesTheTextItsNumbersAreReadIn) {
    const JapaneseTokenizer tokenizer = tokenizerWithSanAndPo();
    // The handed text keeps the blank put before a number, while the phonemes start without it.
    // The inner blank in "ha ʦɨka" comes from the small dictionary, which cuts は off as a word.
    const struct {
        const char* text;
        const char* handed;
        const char* phonemes;
    } cases[] = {
        {"4時", " よじ", "joʥi"},
        {"20日", " はつか", "ha ʦɨka"},
        {"3本", " さんぼん", "saɴ boɴ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cutlet::textForPhonemizer(c.text), c.handed) << c.text;
        EXPECT_EQ(cutlet::phonemize(c.text, tokenizer, {}), c.phonemes) << c.text;
    }
}
