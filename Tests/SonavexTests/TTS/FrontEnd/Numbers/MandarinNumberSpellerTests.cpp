// What Mandarin text reads its numbers as: 两 where the standard reading says it and 二
// everywhere else, telephone numbers, ranges, dates, sequences, signs, units and look-alike
// numbers; and that a number reads the same wherever it stands in a long text.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "TestSupport/RepeatedText.h"

namespace mandarin_number_speller_tests {

using sonavex::Numbers::mandarinNumberSpeller;
using sonavex::Numbers::readNumbers;

struct ReadingCase {
    std::string_view text;
    std::string_view read;
};

std::string read(std::string_view text) {
    return readNumbers(text, mandarinNumberSpeller());
}

void expectReadings(const std::vector<ReadingCase>& cases) {
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(read(text), expected) << text;
    }
}

using testsupport::repeated;

const std::vector<ReadingCase>& twoCases() {
    static const std::vector<ReadingCase> cases = {
        // 两 before a measure word, with a currency, for the hours of a clock time, and as a
        // leading 2 before 千, 万 and 亿.
        {"2个", "两个"},
        {"下午2点", "下午两点"},
        {"2天", "两天"},
        {"２本书", "两本书"},
        {"2公斤", "两公斤"},
        {"2小时", "两小时"},
        {"2万人", "两万人"},
        {"$2", "两美元"},
        {"2:00", "两点"},
        {"2:30 pm", "下午两点三十分"},
        {"2000", "两千"},
        {"20000元", "两万元"},
        {"200000000", "两亿"},
        {"2200", "两千二百"},
        {"22000", "两万二千"},
        {"2000.5", "两千点五"},
        {"2–3天", "两到三天"},
        // 二 where the standard reading keeps it: counting, ranks, decimals, years, names,
        // telephone numbers, and a 2 that leads no 千, 万 or 亿.
        {"2", "二"},
        {"12", "十二"},
        {"22", "二十二"},
        {"2.5", "二点五"},
        {"200", "二百"},
        {"12000", "一万二千"},
        {"2000000000", "二十亿"},
        {"第2", "第二"},
        {"第2个", "第二个"},
        {"第2000名", "第二千名"},
        {"2年级", "二年级"},
        {"2月", "二月"},
        {"2号", "二号"},
        {"2%", "百分之二"},
        {"¥2.5", "二点五元"},
        {"12:00", "十二点"},
        {"22:00", "二十二点"},
        {"2024年", "二零二四年"},
        {"2000年", "二零零零年"},
        {"A2纸", "A二纸"},
        {"CO₂排放", "CO二排放"},
        // A circled number is a list mark: "②个人信息" is item two, 个人信息.
        {"②个人信息", "二个人信息"},
        {"13822222222", "幺三八二二二二二二二二"},
    };
    return cases;
}

TEST(MandarinNumberSpellerTests, ReadsTwoAsLiangWhereTheStandardReadingDoes) {
    expectReadings(twoCases());
}

TEST(MandarinNumberSpellerTests, ReadsTelephoneNumbersRangesDatesAndSequences) {
    expectReadings({
        // Telephone numbers digit by digit, 1 as 幺, a blank between the groups.
        {"13812345678", "幺三八幺二三四五六七八"},
        {"555 123 4567", "五五五 幺二三 四五六七"},
        {"01 23 45 67 89", "零幺 二三 四五 六七 八九"},
        {"090-1234-5678", "零九零 幺二三四 五六七八"},
        {"+86 138 1234 5678", "加八六 幺三八 幺二三四 五六七八"},
        {"(555) 123-4567", "五五五 幺二三 四五六七"},
        // Ranges with 到; a currency, percent or degrees written once stands for both ends.
        {"5 -10页", "五到十页"},
        {"1990 -2000", "一千九百九十到两千"},
        {"5–10%", "百分之五到百分之十"},
        {"$5–10", "五到十美元"},
        {"-5–10°C", "零下五到十摄氏度"},
        // Dates, the year digit by digit; two numbers before a year are the day and month.
        {"2024-05-06", "二零二四年五月六日"},
        {"05/06/2024", "二零二四年六月五日"},
        {"2024年5月1号", "二零二四年五月一日"},
        {"2024年12月", "二零二四年十二月"},
        // Numbers joined by points or slashes.
        {"24/7", "二十四杠七"},
        {"9/11", "九杠十一"},
        {"v1.2.3", "版本一点二点三"},
        {"1.2.3", "一点二点三"},
        {"192.168.0.1", "一九二点一六八点零点一"},
        // Clock times.
        {"24:00", "二十四点"},
        {"9:00 a.m.", "上午九点"},
        {"3:30pm", "下午三点三十分"},
        {"10:05:30", "十点零五分三十秒"},
        {"10:00:30", "十点零分三十秒"},
        {"9h05", "九点零五分"},
    });
}

TEST(MandarinNumberSpellerTests, ReadsSignsUnitsFractionsAndLookAlikeNumbers) {
    expectReadings({
        {"+5", "正五"},
        {"±5", "正负五"},
        {"−5 °C", "零下五摄氏度"},
        {"-5°F", "零下五华氏度"},
        {"20℃", "二十摄氏度"},
        {"-5°", "负五度"},
        {"180°", "一百八十度"},
        {"50 %", "百分之五十"},
        {"5 €", "五欧元"},
        {"-$5", "负五美元"},
        {"50¢", "五十美分"},
        {"₩1000", "一千韩元"},
        {"3/4杯", "四分之三杯"},
        {"1 1/2杯", "一又二分之一杯"},
        {"1 ½杯", "一又二分之一杯"},
        {"x²", "x的平方"},
        {"x³", "x的立方"},
        {"10⁶", "十的六次方"},
        {"H₂O", "H二O"},
        {"₂", "二"},
        {"①", "一"},
        {"Ⅻ", "十二"},
        {"1️⃣", "一"},
        {"'80s", "八十年代"},
        {"3D", "三D"},
    });
}

// "w" written informally for 万 right after a number, where nothing that may make it a word or a
// unit's symbol follows it.
TEST(MandarinNumberSpellerTests, ReadsAnInformalWAsTenThousand) {
    expectReadings({
        {"粉丝300w", "粉丝三百万"},
        {"月薪2w，", "月薪两万，"},
        {"播放量100w+", "播放量一百万+"},
        {"估值1.5w。", "估值一点五万。"},
        {"¥2w", "两万元"},
        {"赚了 8w 多", "赚了 八万 多"},
        {"粉丝破300w了。", "粉丝破三百万了。"},
        {"赚了8w多", "赚了八万多"},
        // Traps: a glued ideograph may make it watts, and so does a capital; a letter after it
        // makes a word.
        {"300w电源", "三百w电源"},
        {"65W快充", "六十五瓦快充"},
        {"300W", "三百瓦"},
        {"3wx", "三wx"},
    });
}

// A number's reading depends on what stands right around it only: the same at the start of a
// text, after ten thousand characters of prose, and at its end.
TEST(MandarinNumberSpellerTests, ANumberReadsTheSameWhereverItStandsInALongText) {
    const std::string prose = repeated("今天早上很安静，", 1'250);
    for (const auto& [text, expected] : twoCases()) {
        const std::string sentence = "。" + std::string(text) + "。";
        const std::string readSentence = "。" + std::string(expected) + "。";
        EXPECT_EQ(read(sentence + prose), readSentence + prose) << text;
        EXPECT_EQ(read(prose + sentence + prose), prose + readSentence + prose) << text;
        EXPECT_EQ(read(prose + sentence), prose + readSentence) << text;
    }
}

// A megabyte of the forms whose reading looks past the number (a measure word, a month and day
// after a year, a range's second number, a telephone number's groups) reads as its pieces do.
TEST(MandarinNumberSpellerTests, AMegabyteOfDenseNumbersReadsAsItsPiecesDo) {
    const std::string piece =
        "2个，2024年5月1号，5 -10页，13812345678，555 123 4567，20000元，第2名，24/7，x²。";
    const std::string text = repeated(piece, 1'000'000 / piece.size() + 1);
    const std::string readPiece = read(piece);
    EXPECT_EQ(readPiece,
              "两个，二零二四年五月一日，五到十页，幺三八幺二三四五六七八，五五五 幺二三 "
              "四五六七，两万元，第二名，二十四杠七，x的平方。");
    EXPECT_EQ(read(text), repeated(readPiece, text.size() / piece.size()));
}

}  // namespace mandarin_number_speller_tests
