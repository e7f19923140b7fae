// The Japanese words of every form the scanner finds: counters in kana with and without their
// sound changes, ranges, telephone numbers, dates, clock times, signs, units, currencies, sequences
// and drawn numbers, each reading set apart by the blank the Japanese front end puts before it.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"

namespace japanese_number_speller_tests {

using sonavex::Numbers::japaneseNumberSpeller;
using sonavex::Numbers::readNumbers;

struct Case {
    std::string_view text;
    std::string_view read;
};

void expectReadings(const std::vector<Case>& cases) {
    for (const auto& [text, read] : cases) {
        EXPECT_EQ(readNumbers(text, japaneseNumberSpeller()), read) << text;
    }
}

TEST(JapaneseNumberSpellerTests, ReadsANumberWithItsCounterWhereTheCountChangesASound) {
    expectReadings({
        {"4時", " よじ"},
        {"7時に", " しちじに"},
        {"0時", " れいじ"},
        {"9月", " くがつ"},
        {"4月", " しがつ"},
        {"1日", " ついたち"},
        {"20日", " はつか"},
        {"14日", " じゅうよっか"},
        {"24日", " にじゅうよっか"},
        {"17日", " じゅうしちにち"},
        {"2人", " ふたり"},
        {"1人", " ひとり"},
        {"4人", " よにん"},
        {"1本", " いっぽん"},
        {"3本", " さんぼん"},
        {"11本", " じゅういっぽん"},
        {"13本", " じゅうさんぼん"},
        {"100本", " ひゃっぽん"},
        {"300本", " さんびゃっぽん"},
        {"1,000本", " せんぼん"},
        {"1分", " いっぷん"},
        {"30分", " さんじゅっぷん"},
        {"20歳", " はたち"},
        {"8歳", " はっさい"},
        {"8個", " はっこ"},
        {"6回", " ろっかい"},
        {"3階", " さんがい"},
        {"21階", " にじゅういっかい"},
        {"4年", " よねん"},
        {"2024年", " にせんにじゅうよねん"},
        {"4円", " よえん"},
        {"¥4", " よえん"},
        {"3匹", " さんびき"},
        {"1杯", " いっぱい"},
        {"10冊", " じゅっさつ"},
        {"3–4時", " さんからよじ"},
    });
}

TEST(JapaneseNumberSpellerTests, ReadsTheCounterInKanaWhereNoSoundChanges) {
    expectReadings({
        {"5本", " ごほん"},
        {"2本", " にほん"},
        {"25分", " にじゅうごふん"},
        {"5月", " ごがつ"},
        {"11日", " じゅういちにち"},
        {"3人", " さんにん"},
        {"12個", " じゅうにこ"},
        {"2枚", " にまい"},
        {"2匹", " にひき"},
        {"2025年", " にせんにじゅうごねん"},
        {"100円", " ひゃくえん"},
        {"¥100", " ひゃくえん"},
        // A number with decimals takes the counter's usual reading; a number with a sign of a
        // unit of its own or a drawn number takes no counter.
        {"1.5本", " いちてんごほん"},
        {"50%人", " ごじゅうパーセント人"},
        {"①本", " いち本"},
    });
}

TEST(JapaneseNumberSpellerTests, ReadsRangesTelephoneNumbersDatesAndTimes) {
    expectReadings({
        {"5 -10ページ", " ごからじゅうページ"},
        {"1990 -2000", " せんきゅうひゃくきゅうじゅうからにせん"},
        {"5–10%", " ごからじゅうパーセント"},
        {"090-1234-5678", " ゼロきゅうゼロのいちにさんよんのごろくななはち"},
        {"13812345678", " いちさんはちいちにさんよんごろくななはち"},
        {"555 123 4567", " ごごごのいちにさんのよんごろくなな"},
        {"+81 3 1234 5678", " プラスはちいちのさんのいちにさんよんのごろくななはち"},
        {"2024-05-06", " にせんにじゅうよねんごがつむいか"},
        {"05/06/2024", " にせんにじゅうよねんごがつむいか"},
        {"2024/1/20", " にせんにじゅうよねんいちがつはつか"},
        {"9/11", " くがつじゅういちにち"},
        {"24:00", " にじゅうよじ"},
        {"9:00 a.m.", " ごぜんくじ"},
        {"3:30pm", " ごごさんじさんじゅっぷん"},
        {"14h30", " じゅうよじさんじゅっぷん"},
    });
}

TEST(JapaneseNumberSpellerTests, ReadsSignsUnitsCurrenciesSequencesAndDrawnNumbers) {
    expectReadings({
        {"+5", " プラスご"},
        {"±5", " プラスマイナスご"},
        {"−5 °C", " マイナスごど"},
        {"5°F", " かしごど"},
        {"180°", " ひゃくはちじゅうど"},
        {"50 %", " ごじゅうパーセント"},
        {"5 €", " ごユーロ"},
        {"-$5", " マイナスごドル"},
        {"50¢", " ごじゅうセント"},
        {"-.5", " マイナスゼロてんご"},
        {"3/4カップ", " よんぶんのさんカップ"},
        {"1 1/2", " いちとにぶんのいち"},
        {"v1.2.3", " バージョンいちてんにてんさん"},
        {"192.168.0.1", " いちきゅうにてんいちろくはちてんゼロてんいち"},
        {"24/7", " にじゅうよんスラッシュなな"},
        {"the '80s", "the  はちじゅうねんだい"},
        {"1️⃣", " いち"},
        {"①", " いち"},
        {"Ⅻ", " じゅうに"},
        {"x²", "x のにじょう"},
        {"10⁶", " じゅう のろくじょう"},
        {"H₂O", "H にO"},
        {"₂", " に"},
    });
}

// 京 and 垓 past 兆, written after a number or reached by one its writer grouped, with the sound
// changes before けい; a run its writer did not group, and 京 that starts a word, are no count.
TEST(JapaneseNumberSpellerTests, ReadsUnitsPastChouWithTheirSoundChanges) {
    expectReadings({
        {"1京2000兆円", " いっけい にせんちょうえん"},
        {"1京円", " いっけいえん"},
        {"6京", " ろっけい"},
        {"8京", " はっけい"},
        {"10京人", " じゅっけいにん"},
        {"100京", " ひゃっけい"},
        {"3京", " さんけい"},
        {"3垓", " さんがい"},
        {"1京を超える", " いっけいを超える"},
        {"1億2000万円", " いちおく にせんまんえん"},
        {"1兆円", " いっちょうえん"},
        {"12,345,678,901,234,567円",
         " いっけいにせんさんびゃくよんじゅうごちょうろくせんななひゃくはちじゅうきゅうおく"
         "ひゃくにじゅうさんまんよんせんごひゃくろくじゅうななえん"},
        {"1,000,000,000,000,000,000,000", " じゅうがい"},
        {"80,000,000,000,000,000", " はっけい"},
        // Past 垓, digit by digit, the commas passed over; a counter after them is read still.
        {"1,234,567,890,123,456,789,012,345",
         " いちにさんよんごろくななはちきゅうゼロいちにさんよんごろくななはちきゅうゼロいちにさんよ"
         "んご"},
        {"1,234,567,890,123,456,789,012,345人",
         " いちにさんよんごろくななはちきゅうゼロいちにさんよんごろくななはちきゅうゼロいちにさんよ"
         "んご"
         "にん"},
        // Traps: an ungrouped run is a code, digit by digit; 京 that starts a word is no unit.
        {"12345678901234567", " いちにさんよんごろくななはちきゅうゼロいちにさんよんごろくなな"},
        {"第1京浜", "第 いち京浜"},
        {"2京都", " に京都"},
    });
}

}  // namespace japanese_number_speller_tests
