// Number readings, the normalization that spells digits out, and the half-width fold.

#include <gtest/gtest.h>

#include <string>

#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseCutletNormalization.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseNumberReader.h"

using sonavex::JapaneseCutlet::foldingHalfWidthForms;
using sonavex::JapaneseCutlet::isDecimalDigit;
using sonavex::JapaneseCutlet::normalize;

TEST(JapaneseNumberReaderTest, ReadsNumbersInManAndOkuGroups) {
    const struct {
        const char* digits;
        const char* reading;
    } cases[] = {
        {"", ""},
        {"0", "ゼロ"},
        {"000", "ゼロ"},
        {"007", "なな"},
        {"10", "じゅう"},
        {"12", "じゅうに"},
        {"20", "にじゅう"},
        {"99", "きゅうじゅうきゅう"},
        {"101", "ひゃくいち"},
        {"110", "ひゃくじゅう"},
        {"300", "さんびゃく"},
        {"650", "ろっぴゃくごじゅう"},
        {"805", "はっぴゃくご"},
        {"1000", "せん"},
        {"1001", "せんいち"},
        {"1234", "せんにひゃくさんじゅうよん"},
        {"3000", "さんぜん"},
        {"8000", "はっせん"},
        {"2020", "にせんにじゅう"},
        {"10000", "いちまん"},
        {"11000", "いちまんいっせん"},
        {"12345", "いちまんにせんさんびゃくよんじゅうご"},
        {"100000", "じゅうまん"},
        {"3000000", "さんびゃくまん"},
        {"10000000", "いっせんまん"},
        {"100000000", "いちおく"},
        {"100000001", "いちおくいち"},
        {"200010000", "におくいちまん"},
        {"123456789", "いちおくにせんさんびゃくよんじゅうごまんろくせんななひゃくはちじゅうきゅう"},
        {"1234567890", "いちにさんよんごろくななはちきゅうゼロ"},
        {"0000000000", "ゼロゼロゼロゼロゼロゼロゼロゼロゼロゼロ"},
        {"1,234", "せんにひゃくさんじゅうよん"},
        {",", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sonavex::JapaneseNumberReader::hiragana(c.digits), c.reading) << c.digits;
    }
}

TEST(JapaneseCutletNormalizationTest, SpellsDigitRunsOutAfterCompatibilityForms) {
    const struct {
        const char* text;
        const char* normalized;
    } cases[] = {
        {"", ""},
        {"3〜5", " さんから ご"},
        {"3～5", " さんから ご"},
        {"～a", "~a"},
        {"〜", "〜"},
        {"１２", " じゅうに"},
        {"値段は100円", "値段は ひゃく円"},
        {"ㇰ", "ク"},
        {"ｶ", "カ"},
        {"2025年", " にせんにじゅうご年"},
        // Thousands separators and a decimal point stay inside the number they belong to.
        {"1,000", " せん"},
        {"1,234,567円", " ひゃくにじゅうさんまんよんせんごひゃくろくじゅうなな円"},
        {"3.5", " さんてんご"},
        {"0.05", " ゼロてんゼロご"},
        {"1,000.25", " せんてんにご"},
        // Anything else ends the run where the character stands.
        {"1,0000", " いち, ゼロ"},
        {"1,00", " いち, ゼロ"},
        {"1.2.3", " いちてんに. さん"},
        {"3.", " さん."},
        {".5", ". ご"},
        {"1、000", " いち、 ゼロ"},
        {"1\u0301", "1\u0301"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize(c.text), c.normalized) << c.text;
    }
}

TEST(JapaneseCutletNormalizationTest, LeavesNoDecimalDigitOfAnyScript) {
    const struct {
        const char* text;
        const char* normalized;
    } cases[] = {
        // NFKC makes full-width digits ASCII; the digits of other scripts are read alike.
        {"٣٤", " さんじゅうよん"},
        {"१,०००円", " せん円"},
        {"٣.٥", " さんてんご"},
        {"値段は١٠٠円", "値段は ひゃく円"},
        // Ten digits or more, however grouped, are read one by one.
        {"12,345,678,901", " いちにさんよんごろくななはちきゅうゼロいち"},
        // A digit carrying a mark is no digit of its own.
        {"٣́", "٣́"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize(c.text), c.normalized) << c.text;
    }
}

TEST(JapaneseCutletNormalizationTest, FoldsOnlyTheHalfWidthBlock) {
    const struct {
        const char* text;
        const char* folded;
    } cases[] = {
        {"ｶﾞｷﾞ", "ガギ"},         {"ﾊﾟﾝ｡", "パン。"},   {"～5", "〜5"},
        {"～٥", "〜٥"},           {"～", "～"},         {"～a", "～a"},
        {"ＡＢＣ１", "ＡＢＣ１"}, {"ｶ ﾞ", "カ \u3099"}, {"\xFF", "\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(foldingHalfWidthForms(c.text), c.folded) << c.text;
    }
}

TEST(JapaneseCutletNormalizationTest, CountsSingleDecimalDigitsOfAnyScript) {
    EXPECT_TRUE(isDecimalDigit("7"));
    EXPECT_TRUE(isDecimalDigit("７"));
    EXPECT_TRUE(isDecimalDigit("٣"));
    EXPECT_FALSE(isDecimalDigit("七"));
    EXPECT_FALSE(isDecimalDigit("①"));
    EXPECT_FALSE(isDecimalDigit("77"));
    EXPECT_FALSE(isDecimalDigit("7\u0301"));
    EXPECT_FALSE(isDecimalDigit(""));
}
