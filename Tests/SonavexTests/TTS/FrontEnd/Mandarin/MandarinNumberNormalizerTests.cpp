// Arabic numerals in Mandarin text rewritten as Hanzi numerals: the fourteen rewrites in their
// order, the group rules of the cardinal reader, decimals and digit strings.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinNumberNormalizer.h"
#include "TestSupport/RepeatedText.h"

namespace mandarin = sonavex::MandarinNumberNormalizer;

namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

void expectEach(const std::vector<TextCase>& cases, std::string (*function)(std::string_view)) {
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(function(input), expected) << input;
    }
}

using testsupport::repeated;

TEST(MandarinNumberNormalizerTests, CompilesAllFourteenPatternsWithTheirGroups) {
    const std::vector<std::size_t> groupCounts = {3, 2, 3, 1, 3, 2, 1, 1, 1, 1, 1, 2, 0, 0};
    ASSERT_EQ(mandarin::pipeline().size(), groupCounts.size());
    for (std::size_t index = 0; index < groupCounts.size(); ++index) {
        const auto& entry = mandarin::pipeline()[index];
        EXPECT_EQ(mandarin::compiledPattern(entry.pattern).captureGroupCount(), groupCounts[index])
            << entry.pattern;
        EXPECT_NE(entry.transform, nullptr);
    }
}

TEST(MandarinNumberNormalizerDeathTest, APatternThatDoesNotCompileStopsTheProgram) {
    EXPECT_DEATH(mandarin::compiledPattern("(\\d+"),
                 "MandarinNumberNormalizer: invalid regex \\(\\\\d\\+");
}

TEST(MandarinNumberNormalizerTests, WritesDatesTimesMoneyAndPercentages) {
    expectEach(
        {
            {"2024年5月1日", "二零二四年五月一日"},
            {"2024年5月1号", "二零二四年五月一日"},
            {"2024-05-01", "二零二四年五月一日"},
            {"2024/5/1。", "二零二四年五月一日。"},
            {"2024年5月", "二零二四年五月"},
            {"2024年", "二零二四年"},
            {"12:30:45", "十二点三十分四十五秒"},
            {"8:05", "八点零五分"},
            {"12:00", "十二点"},
            {"¥100", "一百元"},
            {"￥100", "一百元"},
            {"$3.50", "三点五美元"},
            {"€2.0", "二欧元"},
            {"£7", "七英镑"},
            {"50%", "百分之五十"},
            {"12.5%", "百分之十二点五"},
            {"100.00%", "百分之一百"},
            {"3/4", "四分之三"},
            {"3.14", "三点一四"},
            {"0.05", "零点零五"},
        },
        &mandarin::normalize);
}

TEST(MandarinNumberNormalizerTests, RunsTheRewritesInOrderEachOverThePreviousOutput) {
    expectEach(
        {
            // A date followed by a Hanzi is a date; with a day of three digits the groups are
            // a telephone number's.
            {"2024-05-01是", "二零二四年五月一日是"},
            {"2024-05-012", "二零二四 零五 零幺二"},
            // A time of three parts is taken before the one of two.
            {"在12:30:45和8:05", "在十二点三十分四十五秒和八点零五分"},
            // A decimal before a slash makes no fraction.
            {"1.5/2", "一点五/二"},
            {"价格$12和50%和3/4和3.14和10", "价格十二美元和百分之五十和四分之三和三点一四和十"},
            {"12.3.45%", "百分之十二点三点四十五"},
            {"1/2/3", "一杠二杠三"},
            {"1.2.3", "一点二点三"},
            {"没有数字", "没有数字"},
        },
        &mandarin::normalize);
}

TEST(MandarinNumberNormalizerTests, ReadsDigitGroupsInAmountsDecimalsAndIntegers) {
    expectEach(
        {
            {"1,000", "一千"},
            {"10,000,000", "一千万"},
            {"共1,234,567人", "共一百二十三万四千五百六十七人"},
            {"1,000.5", "一千点五"},
            {"¥1,000", "一千元"},
            {"$1,000.50", "一千点五美元"},
            {"€12,345.67", "一万二千三百四十五点六七欧元"},
            {"£1,000,000", "一百万英镑"},
            {"12,345%", "百分之一万二千三百四十五"},
            // Not digit groups: each run is read on its own, as before.
            {"1,0000", "一,零零零零"},
            {"1,00", "一,零零"},
            {"3,4", "三,四"},
        },
        &mandarin::normalize);
}

TEST(MandarinNumberNormalizerTests, LeavesNoDigitForThePhonemizer) {
    const std::string twentyDigits = "一二三四五六七八九零一二三四五六七八九零";
    expectEach(
        {
            // What normalize reads stays as it reads it.
            {"在2024年5月1日12:30花了¥100.5，共10086人",
             "在二零二四年五月一日十二点三十分花了一百点五元，共一万零八十六人"},
            // Beyond the largest group, digit by digit, however the number was grouped.
            {"12345678901234567890", twentyDigits},
            {"12,345,678,901,234,567,890", twentyDigits},
            {"有12345678901234567890个", "有" + twentyDigits + "个"},
            // Digits of other scripts outside a year.
            {"１２", "十二"},
            {"٣٤", "三十四"},
            {"１２.５", "十二点五"},
            {"没有数字", "没有数字"},
        },
        &mandarin::normalize);
}

// Searched again from each of its groups, a grouped number this long would take hours.
TEST(MandarinNumberNormalizerTests, AMegabyteGroupedNumberIsReadDigitByDigit) {
    const std::string grouped = "1" + repeated(",000", 250'000);
    EXPECT_EQ(mandarin::normalize(grouped), "一" + repeated("零", 750'000));
    EXPECT_EQ(mandarin::normalize(grouped + "%"), "百分之一" + repeated("零", 750'000));
    EXPECT_EQ(mandarin::normalize(grouped + ".5"), "一" + repeated("零", 750'000) + "点五");
}

// Each row: the text, then exactly what the phonemizer is handed.
TEST(MandarinNumberNormalizerTests, ReadsSignsTimesMoneyFractionsAndDigitsOfEveryScript) {
    expectEach(
        {
            // Full-width digits, percent, yen and digit-group commas.
            {"１０%", "百分之十"},
            {"１０％", "百分之十"},
            {"占50％", "占百分之五十"},
            {"１２.５", "十二点五"},
            {"￥１００", "一百元"},
            {"100，000元", "十万元"},
            {"1，000，000人", "一百万人"},
            // A full-width comma that is no digit-group separator stays as it was.
            {"1，2，3", "一，二，三"},
            {"1234，567", "一千二百三十四，五百六十七"},
            {"1，0000", "一，零零零零"},
            // A minus sign that starts a number; a dash between numbers (a range) or after a
            // letter of an alphabet is none.
            {"-5度", "负五度"},
            {"气温-5度", "气温负五度"},
            {"气温\u22123.5度", "气温负三点五度"},
            {"(-12)", "(负十二)"},
            {"-.5", "负零点五"},
            {"-12.5%", "负百分之十二点五"},
            {"3-5天", "三到五天"},
            {"COVID-19", "COVID-十九"},
            {"2024-05-01", "二零二四年五月一日"},
            // Decimals without an integer part.
            {".5", "零点五"},
            {"占.5%", "占百分之零点五"},
            {"1.2.3", "一点二点三"},
            {"v.5", "v.五"},
            // Clock times without am or pm.
            {"9:00", "九点"},
            {"10:05", "十点零五分"},
            {"10:30", "十点三十分"},
            {"会议9:00开始", "会议九点开始"},
            // Currency signs before or after the amount, minor units after 点.
            {"¥100", "一百元"},
            {"100¥", "一百元"},
            {"100￥", "一百元"},
            {"100元", "一百元"},
            {"$5", "五美元"},
            {"5$", "五美元"},
            {"€5", "五欧元"},
            {"5€", "五欧元"},
            {"£3.20", "三点二英镑"},
            {"3.20£", "三点二英镑"},
            {"1,000€", "一千欧元"},
            {"$1,000.50", "一千点五美元"},
            {"100€和€100", "一百欧元和一百欧元"},
            {"-5€", "负五欧元"},
            {"-€5", "负五欧元"},
            // Vulgar fractions, after a whole number with 又.
            {"½", "二分之一"},
            {"1½杯", "一又二分之一杯"},
            {"¼", "四分之一"},
            {"¾", "四分之三"},
            {"⅓", "三分之一"},
            {"2⅔", "二又三分之二"},
            {"⅒", "十分之一"},
            {"-½", "负二分之一"},
            // Digits of every script read as their value.
            {"١٢", "十二"},
            {"१२३", "一百二十三"},
            {"১০%", "百分之十"},
            {"１２", "十二"},
        },
        &mandarin::normalize);
}

// Each rewrite looks at a number from where it starts: a megabyte of signed, fractional and
// full-width amounts reads as its pieces do.
TEST(MandarinNumberNormalizerTests, AMegabyteOfSignsAndAmountsReadsAsItsPiecesDo) {
    const std::string piece = "-5度，.5，９:05，5€，￥１２、100，000元，1½杯，50％。";
    const std::string text = repeated(piece, 1'000'000 / piece.size() + 1);
    const std::string normalizedPiece = mandarin::normalize(piece);
    EXPECT_EQ(normalizedPiece,
              "负五度，零点五，九点零五分，五欧元，十二元、十万元，一又二分之一杯，百分之五十。");
    EXPECT_EQ(mandarin::normalize(text), repeated(normalizedPiece, text.size() / piece.size()));
}

TEST(MandarinNumberNormalizerTests, ReadsIntegersInGroupsOfFour) {
    expectEach(
        {
            {"10", "十"},
            {"15", "十五"},
            {"110", "一百一十"},
            {"1001", "一千零一"},
            {"1010", "一千零一十"},
            {"10086", "一万零八十六"},
            {"100010", "十万零一十"},
            {"100000005", "一亿零五"},
            {"100001000", "一亿零一千"},
            {"10000", "一万"},
            {"1000000000000", "一兆"},
            {"007", "零零七"},
            {"0", "零"},
            {"12345678901234567", "一二三四五六七八九零一二三四五六七"},
            {"12345678901234567890", "一二三四五六七八九零一二三四五六七八九零"},
        },
        &mandarin::normalize);
}

TEST(MandarinNumberNormalizerTests, CardinalSkipsZeroGroupsAndWritesZeroOnlyAfterAHigherGroup) {
    struct Case {
        std::int64_t value;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {0, "零"},
        {9, "九"},
        {19, "十九"},
        {200000000, "二亿"},
        {2000000000001, "二兆零一"},
        {1000010000, "十亿零一万"},
        {100100100, "一亿零一十万零一百"},
        {9999999999999999, "九千九百九十九兆九千九百九十九亿九千九百九十九万九千九百九十九"},
        {10000000000000000, "一" + repeated("零", 16)},
        {-12, "负十二"},
        {std::numeric_limits<std::int64_t>::min(), "负九二二三三七二零三六八五四七七五八零八"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(mandarin::cardinal(value), expected) << value;
    }
}

TEST(MandarinNumberNormalizerTests, FourDigitChunkCoversEveryPlace) {
    struct Case {
        int value;
        bool isHighest;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {0, true, ""},
        {7, true, "七"},
        {10, true, "十"},
        {10, false, "一十"},
        {16, false, "一十六"},
        {40, true, "四十"},
        {100, true, "一百"},
        {105, true, "一百零五"},
        {150, true, "一百五十"},
        {1000, true, "一千"},
        {1005, true, "一千零五"},
        {1050, true, "一千零五十"},
        {1500, true, "一千五百"},
        {1234, false, "一千二百三十四"},
        {9999, true, "九千九百九十九"},
    };
    for (const auto& [value, isHighest, expected] : cases) {
        EXPECT_EQ(mandarin::fourDigitChunk(value, isHighest), expected) << value;
    }
}

TEST(MandarinNumberNormalizerTests, DecimalStripsTrailingZerosAndDropsAZeroFraction) {
    expectEach(
        {
            {"3.50", "三点五"},
            {"3.500", "三点五"},
            {"2.0", "二"},
            {"2.00", "二"},
            {"2.", "二"},
            {"1.01", "一点零一"},
            {"0.05", "零点零五"},
            {".5", "点五"},
            {"12", "十二"},
            {"12345678901234567890.5", "一二三四五六七八九零一二三四五六七八九零点五"},
            {"１２.５", "一二点五"},
        },
        &mandarin::decimal);
}

TEST(MandarinNumberNormalizerTests, IntToHanziReadsOnlyASCIIIntegersWithAnOptionalSign) {
    expectEach(
        {
            {"+12", "十二"},
            {"-5", "负五"},
            {"007", "七"},
            {"１２", "１２"},
            {"١٢", "١٢"},
            {"1a", "1a"},
            {"", ""},
            {"+-1", "+-1"},
            {"99999999999999999999", "99999999999999999999"},
        },
        &mandarin::intToHanzi);
}

TEST(MandarinNumberNormalizerTests, DigitStringReadsDigitsOfEveryScriptSignsAndPoints) {
    expectEach(
        {
            {"2024", "二零二四"},
            {"-3.5", "负三点五"},
            {"a1b", "一"},
            {"٣۴५９", "三四五九"},
            {"", ""},
        },
        &mandarin::digitString);
}

TEST(MandarinNumberNormalizerTests, DigitsOfOtherScriptsAreReadAsNumbersAndInAYearOneByOne) {
    expectEach(
        {
            {"１２", "十二"},
            {"２０２４年", "二零二四年"},
            {"٢٠٢٤年٥月", "二零二四年五月"},
            {"１２.５", "十二点五"},
        },
        &mandarin::normalize);
}

TEST(MandarinNumberNormalizerTests, BadInputNeverFails) {
    const std::string thousandDigits = repeated("7", 1000);
    expectEach(
        {
            {"", ""},
            {" \t\n", " \t\n"},
            {"\xff"
             "3\xc3",
             "\uFFFD三\uFFFD"},
            {"\x01\x7f"
             "5",
             "\x01\x7f五"},
            {"😀3👍🏽", "😀三👍🏽"},
            {"%", "%"},
            {"/3/", "/三/"},
            {"3.", "三."},
            {thousandDigits, repeated("七", 1000)},
            {"$" + thousandDigits, repeated("七", 1000) + "美元"},
        },
        &mandarin::normalize);
}

// Searched from each of its digits, a run this long would take hours.
TEST(MandarinNumberNormalizerTests, AMegabyteRunOfDigitsIsReadDigitByDigit) {
    const std::string digits(1'000'000, '7');
    EXPECT_EQ(mandarin::normalize(digits), repeated("七", digits.size()));
}

TEST(MandarinNumberNormalizerTests, AMegabyteOfTextReadsAsItsPiecesDo) {
    const std::string piece = "在2024年5月1日12:30，他花了¥100.5，占50%，约3/4，共10086人。";
    const std::string text = repeated(piece, 1'000'000 / piece.size() + 1);
    const std::string normalizedPiece = mandarin::normalize(piece);
    EXPECT_EQ(mandarin::normalize(text), repeated(normalizedPiece, text.size() / piece.size()));
}

}  // namespace
