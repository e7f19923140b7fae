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
        {"1234567890",
         "じゅうにおくさんぜんよんひゃくごじゅうろくまんななせんはっぴゃくきゅうじゅう"},
        {"0000000000", "ゼロゼロゼロゼロゼロゼロゼロゼロゼロゼロ"},
        {"1,234", "せんにひゃくさんじゅうよん"},
        {",", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sonavex::JapaneseNumberReader::hiragana(c.digits), c.reading) << c.digits;
    }
}

TEST(JapaneseNumberReaderTest, ReadsUpToSixteenDigitsInChouGroupsThenDigitByDigit) {
    const std::string nines = "きゅうせんきゅうひゃくきゅうじゅうきゅう";
    const struct {
        std::string digits;
        std::string reading;
    } cases[] = {
        {"1000000000", "じゅうおく"},
        {"1,000,000,000", "じゅうおく"},
        {"100000000000", "いっせんおく"},
        {"1000000000000", "いっちょう"},
        {"8000000000000", "はっちょう"},
        {"10000000000000", "じゅっちょう"},
        {"18000000000000", "じゅうはっちょう"},
        {"600000000000000", "ろっぴゃくちょう"},
        {"1000000000000000", "いっせんちょう"},
        {"2000000010000", "にちょういちまん"},
        {"3000200000000", "さんちょうにおく"},
        {"9999999999999999", nines + "ちょう" + nines + "おく" + nines + "まん" + nines},
        // Beyond the chou groups, and a long string that starts with a zero, one by one.
        {"12345678901234567", "いちにさんよんごろくななはちきゅうゼロいちにさんよんごろくなな"},
        {"09012345678", "ゼロきゅうゼロいちにさんよんごろくななはち"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sonavex::JapaneseNumberReader::hiragana(c.digits), c.reading) << c.digits;
    }
}

TEST(JapaneseNumberReaderTest, ReadsClockTimesWithTheirCounters) {
    const struct {
        const char* hours;
        const char* minutes;
        const char* seconds;
        const char* reading;
    } cases[] = {
        {"9", "00", "", "くじ"},
        {"10", "05", "", "じゅうじごふん"},
        {"10", "30", "", "じゅうじさんじゅっぷん"},
        {"4", "01", "", "よじいっぷん"},
        {"7", "16", "", "しちじじゅうろっぷん"},
        {"19", "43", "", "じゅうくじよんじゅうさんぷん"},
        {"24", "08", "", "にじゅうよじはっぷん"},
        {"00", "10", "", "れいじじゅっぷん"},
        {"12", "30", "45", "じゅうにじさんじゅっぷんよんじゅうごびょう"},
        {"12", "00", "05", "じゅうにじごびょう"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sonavex::JapaneseNumberReader::clockTime(c.hours, c.minutes, c.seconds),
                  c.reading)
            << c.hours << ":" << c.minutes << ":" << c.seconds;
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
        {"値段は100円", "値段は ひゃくえん"},
        {"ㇰ", "ク"},
        {"ｶ", "カ"},
        {"2025年", " にせんにじゅうごねん"},
        // Thousands separators and a decimal point stay inside the number they belong to.
        {"1,000", " せん"},
        {"1,234,567円", " ひゃくにじゅうさんまんよんせんごひゃくろくじゅうななえん"},
        {"3.5", " さんてんご"},
        {"0.05", " ゼロてんゼロご"},
        {"1,000.25", " せんてんにご"},
        // Anything else ends the run where the character stands.
        {"1,0000", " いち, ゼロゼロゼロゼロ"},
        {"1,00", " いち, ゼロゼロ"},
        {"1.2.3", " いちてんにてんさん"},
        {"3.", " さん."},
        {".5", " ゼロてんご"},
        {"1、000", " いち、 ゼロゼロゼロ"},
        // A mark on a digit is read with it and dropped.
        {"1\u0301", " いち"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize(c.text), c.normalized) << c.text;
    }
}

// Each row: the text, then exactly what the tokenizer, and so the phonemizer, is handed.
TEST(JapaneseCutletNormalizationTest, ReadsSignsTimesMoneyFractionsAndLargeNumbers) {
    const struct {
        const char* text;
        const char* normalized;
    } cases[] = {
        // The named powers before any digit-by-digit reading.
        {"1,000,000,000円", " じゅうおくえん"},
        {"人口は1億2000万人", "人口は いちおく にせんまんにん"},
        {"3,000,000,000,000円", " さんちょうえん"},
        // A minus sign that starts a number; a dash between numbers (a range) or after a letter
        // of an alphabet is none.
        {"-5度", " マイナスごど"},
        {"気温は\u22123.5度", "気温は マイナスさんてんごど"},
        {"気温は－２度", "気温は マイナスにど"},
        {"(-12)", "( マイナスじゅうに)"},
        {"3-5", " さんからご"},
        {"COVID-19", "COVID- じゅうきゅう"},
        // Percent.
        {"50%", " ごじゅうパーセント"},
        {"５０％オフ", " ごじゅうパーセントオフ"},
        {"-2.5%", " マイナスにてんごパーセント"},
        // Currency before or after the amount.
        {"$5", " ごドル"},
        {"5$", " ごドル"},
        {"€5", " ごユーロ"},
        {"5€", " ごユーロ"},
        {"£3", " さんポンド"},
        {"¥100", " ひゃくえん"},
        {"￥１００", " ひゃくえん"},
        {"100¥", " ひゃくえん"},
        {"$1,000.50", " せんてんごゼロドル"},
        {"-$5", " マイナスごドル"},
        {"値段は$20です", "値段は にじゅうドルです"},
        // Decimals with or without an integer part.
        {"3.14", " さんてんいちよん"},
        {".5", " ゼロてんご"},
        {"-.5", " マイナスゼロてんご"},
        {"v.5", "v. ご"},
        // Clock times without am or pm.
        {"9:00", " くじ"},
        {"10:05", " じゅうじごふん"},
        {"朝9:00から", "朝 くじから"},
        {"１０：３０", " じゅうじさんじゅっぷん"},
        {"12:30:45", " じゅうにじさんじゅっぷんよんじゅうごびょう"},
        // Not clock times: read as the numbers they are.
        {"25:00", " にじゅうご: ゼロゼロ"},
        {"16:9", " じゅうろく: きゅう"},
        {"1:23.45", " いち: にじゅうさんてんよんご"},
        // Vulgar fractions, after a whole number with と.
        {"½", " にぶんのいち"},
        {"1½カップ", " いちとにぶんのいちカップ"},
        {"¼", " よんぶんのいち"},
        {"¾", " よんぶんのさん"},
        {"⅓", " さんぶんのいち"},
        {"-½", " マイナスにぶんのいち"},
        {"a-½", "a- にぶんのいち"},
        // Digits of every script.
        {"١٢", " じゅうに"},
        {"१२३円", " ひゃくにじゅうさんえん"},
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
        {"१,०००円", " せんえん"},
        {"٣.٥", " さんてんご"},
        {"値段は١٠٠円", "値段は ひゃくえん"},
        // Up to sixteen digits, however grouped, are read in man, oku and chou groups.
        {"12,345,678,901",
         " ひゃくにじゅうさんおくよんせんごひゃくろくじゅうななまんはっせんきゅうひゃくいち"},
        // A digit carrying a mark is read as if unmarked.
        {"٣́", " さん"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize(c.text), c.normalized) << c.text;
    }
}

TEST(JapaneseCutletNormalizationTest, ReadsALongTextAsItsSentencesOneByOne) {
    // Each sentence ends in a character after which nothing reads differently, so a long text
    // of them, read in whatever pieces, reads as its sentences do on their own.
    const std::string sentences[] = {
        "気温は-5度。",        "会議は9:00に始まります。", "1,000,000円 ", "-$5\n",
        "外は−3.5度。",        "小麦粉を1½カップ。",       "5%引き。",     "ｶﾞｷﾞと\xFFと٣٤。",
        "ㇰと～5と10:05:30。", "¼茶匙.5と1.2.3 ",          "価格は¥500。", "朝は静かで、床を掃き。",
    };
    std::string text;
    std::string expected;
    for (std::size_t index = 0; text.size() < 40'000; ++index) {
        const std::string& sentence = sentences[index % std::size(sentences)];
        text += sentence;
        expected += normalize(sentence);
    }
    EXPECT_EQ(normalize(text), expected);

    // Nowhere to part a long number: it is read whole, digit by digit.
    std::string digits(10'000, '1');
    std::string ones = " ";
    for (std::size_t index = 0; index < digits.size(); ++index) {
        ones += "いち";
    }
    EXPECT_EQ(normalize(digits), ones);
}

TEST(JapaneseCutletNormalizationTest, ReadsDrawnNumbersAndTheDigitsNFKCMakes) {
    const struct {
        const char* text;
        const char* normalized;
    } cases[] = {
        // Drawn numbers are read as drawn, not as the digits or letters NFKC makes of them.
        {"Ⅻ", " じゅうに"},
        {"ⅱ", " に"},
        {"x²", "x のにじょう"},
        {"H₂O", "H にO"},
        {"₂", " に"},
        {"①と⑴", " いちと いち"},
        {"1½", " いちとにぶんのいち"},
        {"1️⃣", " いち"},
        // Digits NFKC makes are read with the rest.
        {"㏠", " ついたち"},
        {"３．５", " さんてんご"},
        {"２人で4時に", " ふたりで よじに"},
        {"０９０-１２３４-５６７８", " ゼロきゅうゼロのいちにさんよんのごろくななはち"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize(c.text), c.normalized) << c.text;
    }
}

// A number that holds blanks reads the same wherever it stands in a long text, however the
// text is walked in pieces.
TEST(JapaneseCutletNormalizationTest, ReadsANumberAlikeWhereverItStands) {
    const std::string numbers[] = {"555 123 4567", "5 -10ページ", "50 %",
                                   "1 000 000円",  "9:00 a.m.",   "1 ½"};
    const std::string fillers[] = {"a ", "あ ", "。", "\n"};
    for (const std::string& number : numbers) {
        for (const std::string& filler : fillers) {
            for (const std::size_t repeats : {2047U, 2048U, 4095U, 4096U, 4097U}) {
                std::string before;
                for (std::size_t index = 0; index < repeats; ++index) {
                    before += filler;
                }
                EXPECT_EQ(normalize(before + number), normalize(before) + normalize(number))
                    << number << " after " << repeats << " of \"" << filler << "\"";
            }
        }
    }
}

// A long text is read in pieces of a few kilobytes cut at a line feed; a word that announces a
// telephone number ends with its line, so a number on the next line reads the same whether the
// text is cut at that line feed or elsewhere.
TEST(JapaneseCutletNormalizationTest, ReadsANumberAfterAnAnnouncingLineAlikeWhereverTheTextIsCut) {
    const struct {
        std::string lines;
        std::string normalized;
    } cases[] = {
        {"お問い合わせ電話\n110", "お問い合わせ電話\n ひゃくじゅう"},
        {"電話番号は\n5551234",
         "電話番号は\n ごひゃくごじゅうごまんいっせんにひゃくさんじゅうよん"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize(c.lines), c.normalized) << c.lines;
        // The line feed from well before the first piece's end to well after it.
        for (std::size_t kana = 1340; kana < 1372; ++kana) {
            std::string before;
            for (std::size_t index = 0; index < kana; ++index) {
                before += "あ";
            }
            // The kana are read as they are; what follows them is compared alone.
            const std::string read = normalize(before + c.lines);
            ASSERT_TRUE(read.starts_with(before)) << c.lines << " after " << kana << " kana";
            EXPECT_EQ(read.substr(before.size()), c.normalized)
                << c.lines << " after " << kana << " kana";
        }
    }
}

// A long text is composed in pieces that may end after a blank that kana or an ideograph follow,
// inside a sentence. Each sentence of a long text reads as it reads alone wherever that end
// falls: the first piece's least size is slid over every byte of sentences whose numbers the
// words around them decide, with blanks where a piece may end between the number and its words.
TEST(JapaneseCutletNormalizationTest, ReadsEachSentenceAsAloneWhereverALongTextIsCut) {
    const std::string sentences[] = {
        // A score set between blanks, and its result word after it.
        "日本は 1-2 で敗れた。",
        "巨人が 4-3 で勝利した。",
        "試合は 2:1 で 終わった。",
        // A word that announces a telephone or service number, parted by a blank.
        "電話 番号は 110 です。",
        "電話番号は 03 1234 5678 です。",
        "お問い合わせ 電話 0120 123 456 まで。",
        // A counter or a unit after a blank.
        "子供が 5 人 いる。",
        "りんごを 3 個 買った。",
        "重さは 250 g です。",
        // A year and its 年, a date with its marks.
        "2024 年に 始まった。",
        "2024年 5月 1日 に 開く。",
        // Ranges, with a wave dash, a hyphen or a dash between blanks.
        "10 〜 20 人 が来た。",
        "参加者は 10 - 20 人 です。",
        "9:00 - 18:00 まで 営業。",
        // A day counted, a time, grouping with blanks, a percent and a sign.
        "1日 3回 飲む。",
        "午後 3 時 に 会う。",
        "人口は 1 000 000 人 です。",
        "50 % 引き です。",
        "気温は -5 度 です。",
        "3/4 の 人 が 賛成。",
    };
    for (const std::string& sentence : sentences) {
        const std::string alone = normalize(sentence);
        for (std::size_t into = 0; into <= sentence.size(); ++into) {
            // A sentence of letters before it, as long as brings the piece's least size `into`
            // bytes into it.
            const std::string before =
                std::string(sonavex::JapaneseCutlet::composedPieceBytes - into - 3, 'x') + "。";
            EXPECT_EQ(normalize(before + sentence), before + alone)
                << sentence << " cut from byte " << into;
        }
    }
    // The sentences read by their own words when alone.
    EXPECT_EQ(normalize("日本は 1-2 で敗れた。"), "日本は  いちたいに で敗れた。");
}

// The old reader searched the whole number again at every comma; a number of a megabyte,
// grouped in thousands, is read in one walk.
TEST(JapaneseCutletNormalizationTest, ReadsAMegabyteGroupedNumberDigitByDigit) {
    std::string grouped = "1";
    std::string expected = " いち";
    while (grouped.size() < (1U << 20)) {
        grouped += ",000";
        expected += "ゼロゼロゼロ";
    }
    EXPECT_EQ(normalize(grouped), expected);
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

// A full-width full stop after a word ends the sentence, as the ideographic one does: the number
// after it is read whole, not as its decimals, and the stop is composed as NFKC composes it.
// Between digits it stays their decimal point.
TEST(JapaneseCutletNormalizationTest, ReadsAFullWidthStopAfterAWordAsTheSentencesEnd) {
    const struct {
        const char* text;
        const char* normalized;
    } cases[] = {
        {"好．110人", "好. ひゃくじゅうにん"},
        {"好．１１０人", "好. ひゃくじゅうにん"},
        {"です．3人です．", "です. さんにんです."},
        {"Ver．2", "Ver. に"},
        {"好。110人", "好。 ひゃくじゅうにん"},
        {"３．５人", " さんてんごにん"},
        {"約．5", "約. ご"},
        {"．5と½", " ゼロてんごと にぶんのいち"},
        {"好．", "好."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize(c.text), c.normalized) << c.text;
    }
}

// A text with no digit is handed to the number reader where it may yet hold a form: days of the
// week in brackets, letters compared by a sign only mathematics writes. Brackets and signs of
// prose stay as they are.
TEST(JapaneseCutletNormalizationTest, ReadsFormsWithoutDigits) {
    const struct {
        const char* text;
        const char* normalized;
    } cases[] = {
        {"定休日は(日・月)です。", "定休日は(にちようび げつようび)です。"},
        {"定休日は（土日祝）です。", "定休日は(どようび にちようび しゅくじつ)です。"},
        {"x≦yを示せ。", "x しょうなりイコールyを示せ。"},
        {"定休日は(日)です。", "定休日は(日)です。"},
        {"注意(重要)", "注意(重要)"},
        {"x≠yを示せ。", "x≠yを示せ。"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize(c.text), c.normalized) << c.text;
    }
}
