// Numbers read as codes by what stands right before them: a noun that names a code one keys in,
// by its last characters (码 of 验证码; 暗証番号, 認証コード, ID, パスワード), after which the
// digits are said as a telephone number's are, group by group and with 幺 in Mandarin, whatever
// they would be alone (a pick-up code of three groups is no date); and a stock code alone in
// brackets after its company's name.

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace codes_named_by_the_words_before_them_tests {

using number_reading_expectations::expectRead;

TEST(CodesNamedByTheWordsBeforeThemTests, MandarinSaysACodeAfterANounEndingInMaAsDialled) {
    expectRead(
        sonavex::Numbers::mandarinNumberSpeller(),
        {
            {"验证码是825301。", "验证码是八二五三零幺。"},
            {"邀请码：480125", "邀请码：四八零幺二五"},
            {"请输入密码 123456 登录", "请输入密码 幺二三四五六 登录"},
            {"兑换码12-34-56", "兑换码幺二 三四 五六"},
            // Groups after such a noun are a code, not a date.
            {"您的取件码为5-1-2038，请尽快取件。", "您的取件码为五 幺 二零三八，请尽快取件。"},
            // A page, a size, "at least", a short number, a decimal and a count stay
            // numbers; so do groups with no noun before them, and a quantity after
            // capitals.
            {"页码123", "页码一百二十三"},
            {"尺码170的衣服", "尺码一百七十的衣服"},
            {"起码300", "起码三百"},
            {"验证码12", "验证码十二"},
            {"验证码123.5", "验证码一百二十三点五"},
            {"5-1-2038", "二零三八年一月五日"},
            {"今天PM10浓度85。", "今天PM十浓度八十五。"},
        });
}

TEST(CodesNamedByTheWordsBeforeThemTests, MandarinSaysAStockCodeInBracketsAfterANameDigitByDigit) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"贵州茅台（600519）今日上涨。", "贵州茅台（六零零五一九）今日上涨。"},
                   {"比亚迪(12345)", "比亚迪(一二三四五)"},
                   // A year, a longer number, a blank before the bracket, a unit inside it.
                   {"（2023）年", "（两千零二十三）年"},
                   {"北京（21893095）", "北京（两千一百八十九万三千零九十五）"},
                   {"总数 （12345）", "总数 （一万二千三百四十五）"},
                   {"价格（12345元）", "价格（一万二千三百四十五元）"},
               });
}

TEST(CodesNamedByTheWordsBeforeThemTests, JapaneseSaysACodeAfterANounThatNamesOneDigitByDigit) {
    expectRead(
        sonavex::Numbers::japaneseNumberSpeller(),
        {
            {"暗証番号4821を入力してください。", "暗証番号 よんはちにいちを入力してください。"},
            {"ユーザーID：12345", "ユーザーID： いちにさんよんご"},
            {"パスワードは1234です。", "パスワードは いちにさんよんです。"},
            {"認証コード 567890", "認証コード  ごろくななはちきゅうゼロ"},
            {"確認番号 12-3456", "確認番号  いちにのさんよんごろく"},
            // 番号 and コード alone name numbers; a count, a word that only ends in the
            // letters, too few digits.
            {"ポート番号 811 で待つ", "ポート番号  はっぴゃくじゅういち で待つ"},
            {"エラーコード 571 を返す", "エラーコード  ごひゃくななじゅういち を返す"},
            {"背番号100の選手", "背番号 ひゃくの選手"},
            {"パスワード100文字", "パスワード ひゃく文字"},
            {"暗証番号123回", "暗証番号 ひゃくにじゅうさんかい"},
            {"PAID 500", "PAID  ごひゃく"},
            {"パスワードは12です。", "パスワードは じゅうにです。"},
        });
}

}  // namespace codes_named_by_the_words_before_them_tests
