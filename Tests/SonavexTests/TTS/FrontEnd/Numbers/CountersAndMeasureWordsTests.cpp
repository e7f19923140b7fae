// Japanese counters and Mandarin measure words: every Japanese counter read in kana with its
// sound changes, fractions written denominator first, large units and a day of the week after a
// date; Mandarin 两 before the measure words and 二 where a number names or ranks, the zeros a
// decimal is written with, and numbers parted by middle dots read digit by digit.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"

namespace counters_and_measure_words_tests {

using sonavex::Numbers::japaneseNumberSpeller;
using sonavex::Numbers::mandarinNumberSpeller;
using sonavex::Numbers::NumberSpeller;
using sonavex::Numbers::readNumbers;

// A row pairs an input with its whole expected output. Both members are views that own nothing, so
// the characters must outlive the table. The string literals used in the rows do; a row built from
// a temporary std::string would leave a dangling view. Rows are filled by position, and since both
// members have the same type, a swapped pair would still compile.
struct Case {
    // Handed to the reader whole, so words around the number belong in it. 豆腐1丁 and 第2届 carry the
    // context that decides or surrounds the reading.
    std::string_view text;
    // The full text after reading, not just the number's words. Japanese rows therefore hold the
    // blank that comes before a spelled number, as in " いっけん", while Mandarin rows hold no added
    // blank. Text that is not a number must reappear unchanged, down to brackets and wide blanks.
    std::string_view read;
};

// Serves both languages, since the speller passed in is the one thing that changes how a row is
// read. The braced tables in the tests become a temporary vector that lives until this call
// returns, so binding it by reference is enough.
void expectReadings(const NumberSpeller& speller, const std::vector<Case>& cases) {
    for (const auto& [text, read] : cases) {
        // EXPECT_EQ records a failure and lets the loop go on, so one run shows all the broken
        // rows. The input is streamed because a whole table shares this one source line, which
        // alone would not tell which row failed. The comparison is exact: a missing or doubled
        // blank fails.
        EXPECT_EQ(readNumbers(text, speller), read) << text;
    }
}

// The sound change depends on the last word of the number together with the counter. With 6, 件
// doubles (ろっけん) but 点 does not (ろくてん), though 8 doubles before 点 (はってん). With 3, 軒 is voiced
// (さんげん) and 件 is not (さんけん). A rule taken from one counter therefore can't be carried over to
// another that looks alike.
TEST(CountersAndMeasureWordsTests, JapaneseReadsEveryCounterInKanaWithItsSoundChanges) {
    // In longer numbers just the final word changes: 11件 is じゅう and then いっけん, while 1万歩 keeps いち
    // because まん is what meets the counter, giving いちまんぽ. In the range 1–2週間 the first number
    // stays a plain いち, not いっ, since the counter joins the 2. For 10つ the reading とお takes the
    // place of the counter as well, so no つ is left over.
    expectReadings(japaneseNumberSpeller(),
                   {
                       // つ counts to ten with the native numbers.
                       {"1つ", " ひとつ"},
                       {"2つ", " ふたつ"},
                       {"3つ", " みっつ"},
                       {"4つ", " よっつ"},
                       {"5つ", " いつつ"},
                       {"6つ", " むっつ"},
                       {"7つ", " ななつ"},
                       {"8つ", " やっつ"},
                       {"9つ", " ここのつ"},
                       {"10つ", " とお"},
                       {"2つ目", " ふたつめ"},
                       // Weeks, months (written every way), blocks, cases, nights, houses.
                       {"1週間", " いっしゅうかん"},
                       {"2週間", " にしゅうかん"},
                       {"8週間", " はっしゅうかん"},
                       {"10週間", " じゅっしゅうかん"},
                       {"1ヶ月", " いっかげつ"},
                       {"1か月", " いっかげつ"},
                       {"1カ月", " いっかげつ"},
                       {"1ヵ月", " いっかげつ"},
                       {"1ケ月", " いっかげつ"},
                       {"6か月", " ろっかげつ"},
                       {"3ヶ月", " さんかげつ"},
                       {"10カ月", " じゅっかげつ"},
                       {"3ヶ月間", " さんかげつかん"},
                       {"1丁目", " いっちょうめ"},
                       {"2丁目", " にちょうめ"},
                       {"8丁目", " はっちょうめ"},
                       {"1件", " いっけん"},
                       {"6件", " ろっけん"},
                       {"3件", " さんけん"},
                       {"100件", " ひゃっけん"},
                       {"1泊", " いっぱく"},
                       {"2泊", " にはく"},
                       {"3泊", " さんぱく"},
                       {"6泊", " ろっぱく"},
                       {"1軒", " いっけん"},
                       {"3軒", " さんげん"},
                       {"6軒", " ろっけん"},
                       {"1,000軒", " せんげん"},
                       // Animals, points, pairs, clothes and places, letters, tunes, steps, shots.
                       {"1頭", " いっとう"},
                       {"3頭", " さんとう"},
                       {"10頭", " じゅっとう"},
                       {"1点", " いってん"},
                       {"6点", " ろくてん"},
                       {"8点", " はってん"},
                       {"100点", " ひゃくてん"},
                       {"1足", " いっそく"},
                       {"2足", " にそく"},
                       {"3足", " さんぞく"},
                       {"8足", " はっそく"},
                       {"1着", " いっちゃく"},
                       {"2着", " にちゃく"},
                       {"8着", " はっちゃく"},
                       {"1通", " いっつう"},
                       {"3通", " さんつう"},
                       {"10通", " じゅっつう"},
                       {"1曲", " いっきょく"},
                       {"3曲", " さんきょく"},
                       {"6曲", " ろっきょく"},
                       {"1歩", " いっぽ"},
                       {"2歩", " にほ"},
                       {"3歩", " さんぽ"},
                       {"6歩", " ろっぽ"},
                       {"10歩", " じゅっぽ"},
                       {"1発", " いっぱつ"},
                       {"2発", " にはつ"},
                       {"3発", " さんぱつ"},
                       {"8発", " はっぱつ"},
                       {"3着", " さんちゃく"},
                       {"11件", " じゅういっけん"},
                       {"3000歩", " さんぜんぽ"},
                       {"1万歩", " いちまんぽ"},
                       {"1000発", " せんぱつ"},
                       // Months, hours, people, years and ages.
                       {"3月", " さんがつ"},
                       {"6時", " ろくじ"},
                       {"3人", " さんにん"},
                       {"2025年", " にせんにじゅうごねん"},
                       {"9年", " きゅうねん"},
                       {"1歳", " いっさい"},
                       {"5歳", " ごさい"},
                       // A range takes the counter after its second number.
                       {"1–2週間", " いちからにしゅうかん"},
                   });
}

// A mark after a counter is added to that counter's own irregular reading: 3日 is みっか, so 3日間 is
// みっかかん, and 3軒目 keeps the voiced さんげん. The mark can also change the base. 1日 before 間, 目 or 分 is
// いちにち and not ついたち, and 1人目 is ひとりめ where 1人前 is いちにんまえ.
TEST(CountersAndMeasureWordsTests, JapaneseReadsCountersTheListDoesNotName) {
    // Longer counters must win over shorter ones they begin with: 1通り is ひととおり, though 1通目 is
    // いっつうめ. Decimals change sound by their last digit, so 2.1本 ends in いっぽん. After a large unit
    // the counter follows the unit: 100万本 ends in まんぼん and 2000万人 in まんにん. 1兆 doubles to いっちょう
    // while 1億 stays いちおく. In 1億2000万人 each unit's part gets a blank of its own.
    expectReadings(japaneseNumberSpeller(),
                   {
                       // Spans, with 間.
                       {"1時間", " いちじかん"},
                       {"4時間", " よじかん"},
                       {"9時間", " くじかん"},
                       {"1分間", " いっぷんかん"},
                       {"30秒間", " さんじゅうびょうかん"},
                       {"1日間", " いちにちかん"},
                       {"3日間", " みっかかん"},
                       {"20日間", " はつかかん"},
                       {"1年間", " いちねんかん"},
                       {"4年間", " よねんかん"},
                       // Places in a row, with 目, and school years.
                       {"1日目", " いちにちめ"},
                       {"2日目", " ふつかめ"},
                       {"1回目", " いっかいめ"},
                       {"1人目", " ひとりめ"},
                       {"2人目", " ふたりめ"},
                       {"3番目", " さんばんめ"},
                       {"1本目", " いっぽんめ"},
                       {"3軒目", " さんげんめ"},
                       {"2時間目", " にじかんめ"},
                       {"4年生", " よねんせい"},
                       {"2024年度", " にせんにじゅうよねんど"},
                       {"1990年代", " せんきゅうひゃくきゅうじゅうねんだい"},
                       {"20歳代", " にじゅっさいだい"},
                       {"30代", " さんじゅうだい"},
                       // Other counters.
                       {"1週", " いっしゅう"},
                       {"3度", " さんど"},
                       {"4台", " よんだい"},
                       {"1番", " いちばん"},
                       {"2倍", " にばい"},
                       {"5名", " ごめい"},
                       {"1位", " いちい"},
                       {"1か所", " いっかしょ"},
                       {"6ヶ所", " ろっかしょ"},
                       {"1社", " いっしゃ"},
                       {"豆腐1丁", "豆腐 いっちょう"},
                       {"1通り", " ひととおり"},
                       {"3通り", " さんとおり"},
                       {"2勝1敗", " にしょう いっぱい"},
                       {"1戦", " いっせん"},
                       {"2戦目", " にせんめ"},
                       {"1通目", " いっつうめ"},
                       {"3話目", " さんわめ"},
                       {"2泊目", " にはくめ"},
                       {"3試合", " さんしあい"},
                       {"21世紀", " にじゅういっせいき"},
                       {"1周", " いっしゅう"},
                       {"10周年", " じゅっしゅうねん"},
                       {"1隻", " いっせき"},
                       {"3羽", " さんわ"},
                       {"2錠", " にじょう"},
                       {"3割", " さんわり"},
                       {"2割引", " にわりびき"},
                       {"1等", " いっとう"},
                       {"3等分", " さんとうぶん"},
                       {"1級", " いっきゅう"},
                       {"6級", " ろっきゅう"},
                       {"1巻", " いっかん"},
                       {"10巻", " じゅっかん"},
                       {"1章", " いっしょう"},
                       {"3話", " さんわ"},
                       {"1席", " いっせき"},
                       {"100校", " ひゃっこう"},
                       {"1ヶ国", " いっかこく"},
                       {"8か国", " はっかこく"},
                       {"20カ国", " にじゅっかこく"},
                       // A counter and another mark.
                       {"4時限", " よじげん"},
                       {"2人分", " ふたりぶん"},
                       {"1人前", " いちにんまえ"},
                       {"3人前", " さんにんまえ"},
                       {"1日分", " いちにちぶん"},
                       {"3日分", " みっかぶん"},
                       {"3階建て", " さんがいだて"},
                       {"1号", " いちごう"},
                       {"3号室", " さんごうしつ"},
                       {"1号車", " いちごうしゃ"},
                       {"2号線", " にごうせん"},
                       {"1号機", " いちごうき"},
                       {"1番線", " いちばんせん"},
                       {"2番地", " にばんち"},
                       // A number with decimals, the sound change of its last word made.
                       {"2.1本", " にてんいっぽん"},
                       {"1.5倍", " いちてんごばい"},
                       {"2.5ヶ月", " にてんごかげつ"},
                       {"1.5時間", " いちてんごじかん"},
                       {"0.5秒", " ゼロてんごびょう"},
                       // 万, 億 and 兆 read with the number, and the counter after them.
                       {"2000万人", " にせんまんにん"},
                       {"12万円", " じゅうにまんえん"},
                       {"1億円", " いちおくえん"},
                       {"3兆円", " さんちょうえん"},
                       {"5000万円", " ごせんまんえん"},
                       {"1兆円", " いっちょうえん"},
                       {"1億人", " いちおくにん"},
                       {"1兆", " いっちょう"},
                       {"100万本", " ひゃくまんぼん"},
                       {"1.5億", " いちてんごおく"},
                       {"人口は1億2000万人", "人口は いちおく にせんまんにん"},
                   });
}

// 分 is either minutes or a fraction's bar, and the number after の decides. 10分の1 gives じゅうぶんのいち,
// with a plain じゅう and ぶん, whereas 10分の休憩 gives じゅっぷん with the minute's sound change. The digits
// before 分 can't be spelled until what follows の is known.
TEST(CountersAndMeasureWordsTests, JapaneseReadsFractionsDenominatorFirst) {
    // A counter after the fraction joins the numerator and changes its sound, so 2分の1個 ends in
    // いっこ. A zero denominator makes no fraction: 0分の1 falls back to zero minutes, then の, then a
    // separate 1 with its own blank. Full-width digits and a grouping comma in the denominator
    // read like plain digits.
    expectReadings(japaneseNumberSpeller(),
                   {
                       {"3分の1", " さんぶんのいち"},
                       {"4分の3", " よんぶんのさん"},
                       {"10分の1", " じゅうぶんのいち"},
                       {"100分の1", " ひゃくぶんのいち"},
                       {"1分の1", " いちぶんのいち"},
                       {"３分の１", " さんぶんのいち"},
                       {"2分の1個", " にぶんのいっこ"},
                       {"3分の2", " さんぶんのに"},
                       {"5分の4", " ごぶんのよん"},
                       {"1,000分の1", " せんぶんのいち"},
                       // Minutes and の with no number after them make no fraction.
                       {"3分の遅れ", " さんぷんの遅れ"},
                       {"10分の休憩", " じゅっぷんの休憩"},
                       {"0分の1", " ゼロふんの いち"},
                   });
}

// The bracket decides what the slash means. Alone, 3/4 is the fraction よんぶんのさん; followed by （火） it
// becomes the date さんがつよっか, month first. The bracket must be closed and hold a day of the week, so
// （祝） or a missing closing bracket leaves the fraction in place.
TEST(CountersAndMeasureWordsTests, JapaneseReadsADayOfTheWeekInBracketsAfterADate) {
    // Short and long forms come out alike: 土, 土曜 and 土曜日 would all end in ようび, as どようび does for
    // the first two here. Brackets keep their width, and a blank before them stays. A slash date
    // is spelled as one piece with one blank in front, but 5月1日 is two numbers with a blank each.
    // After a time, as in 4時（日）, the day is left as written. With two dates in one line, each is
    // settled by its own bracket.
    expectReadings(
        japaneseNumberSpeller(),
        {
            {"3/4（火）", " さんがつよっか（かようび）"},
            {"3/4(火)", " さんがつよっか(かようび)"},
            {"12/25 (水)", " じゅうにがつにじゅうごにち (すいようび)"},
            {"5/1（金曜日）", " ごがつついたち（きんようび）"},
            {"1/2（土曜）", " いちがつふつか（どようび）"},
            {"2024-05-06（月）", " にせんにじゅうよねんごがつむいか（げつようび）"},
            {"5月1日(水)", " ごがつ ついたち(すいようび)"},
            {"4日（日）", " よっか（にちようび）"},
            {"10/10（土）", " じゅうがつとおか（どようび）"},
            {"12/31(木曜日)", " じゅうにがつさんじゅういちにち(もくようび)"},
            {"3/4（木）と5/6（金）", " さんがつよっか（もくようび）と ごがつむいか（きんようび）"},
            // No day of the week: a fraction, and brackets that hold something else.
            {"3/4", " よんぶんのさん"},
            {"3/4（祝）", " よんぶんのさん（祝）"},
            {"3/4（火", " よんぶんのさん（火"},
            {"4時（日）", " よじ（日）"},
        });
}

TEST(CountersAndMeasureWordsTests, MandarinSaysTwoAsLiangBeforeAMeasureWord) {
    // The same word can fall on either side: 2排座位 counts rows and takes 两, while 第2排 ranks one and
    // takes 二. In 2点2分 both digits are 2, yet the hour is 两 and the minutes are 二. The row 2 2
    // shows that a following number is no measure word.
    expectReadings(mandarinNumberSpeller(),
                   {
                       {"2例", "两例"},
                       {"2起", "两起"},
                       {"2项", "两项"},
                       {"2届", "两届"},
                       {"2盒", "两盒"},
                       {"2 个", "两 个"},
                       {"2　个", "两　个"},
                       {"2包", "两包"},
                       {"2箱", "两箱"},
                       {"2轮", "两轮"},
                       {"2局", "两局"},
                       {"2笔", "两笔"},
                       {"2顿", "两顿"},
                       {"2步", "两步"},
                       {"2圈", "两圈"},
                       {"2页", "两页"},
                       {"2节", "两节"},
                       {"2晚", "两晚"},
                       {"2英尺", "两英尺"},
                       {"2亩", "两亩"},
                       {"2毛", "两毛"},
                       {"2宗", "两宗"},
                       {"2袋", "两袋"},
                       {"2桶", "两桶"},
                       {"2束", "两束"},
                       {"2串", "两串"},
                       {"2排座位", "两排座位"},
                       {"2声", "两声"},
                       {"2番", "两番"},
                       {"2户", "两户"},
                       {"2道题", "两道题"},
                       {"2夜", "两夜"},
                       {"2磅", "两磅"},
                       {"2公顷", "两公顷"},
                       // 二 where the number ranks or names, or is no plain 2.
                       {"第2届", "第二届"},
                       {"第 2 个", "第 二 个"},
                       {"2月", "二月"},
                       {"2号", "二号"},
                       {"2楼", "二楼"},
                       {"2班", "二班"},
                       {"2季度", "二季度"},
                       {"2号线", "二号线"},
                       {"2路公交", "二路公交"},
                       {"第2排", "第二排"},
                       {"2点2分", "两点二分"},
                       {"2.5个", "二点五个"},
                       {"12个", "十二个"},
                       {"22例", "二十二例"},
                       {"2分之1", "二分之一"},
                       {"2 2", "二 二"},
                       {"A2 个", "A二 个"},
                   });
}

TEST(CountersAndMeasureWordsTests, MandarinReadsDigitsAsWrittenWhereTheyAre) {
    // Between whole numbers the middle dot vanishes and digits are named one by one, so 12·9 is
    // 一二九 and not 十二 followed by 九. Where the first part has a sign or a decimal, the dot stays
    // and both sides are ordinary numbers: -3·15 becomes 负三·十五. Both forms of the dot used here, ·
    // and ・, behave alike.
    expectReadings(mandarinNumberSpeller(),
                   {
                       // The zeros a decimal is written with, save in money and percentages.
                       {"工业4.0", "工业四点零"},
                       {"版本2.0", "版本二点零"},
                       {"8.0级地震", "八点零级地震"},
                       {"版本3.10", "版本三点一零"},
                       {"评分9.0", "评分九点零"},
                       {"2.50", "二点五零"},
                       {"0.50", "零点五零"},
                       {".50", "零点五零"},
                       {"2000.0", "两千点零"},
                       {"$3.50", "三点五美元"},
                       {"¥2.0", "二元"},
                       {"100.00%", "百分之一百"},
                       // The full-width full stop is a point.
                       {"３．１４", "三点一四"},
                       {"工业4．0", "工业四点零"},
                       // Numbers parted by middle dots name a day or an event.
                       {"3·15", "三一五"},
                       {"3·15晚会", "三一五晚会"},
                       {"9·11事件", "九一一事件"},
                       {"5·12地震", "五一二地震"},
                       {"2·28事件", "二二八事件"},
                       {"5·1劳动节", "五一劳动节"},
                       {"12·9运动", "一二九运动"},
                       {"7・21暴雨", "七二一暴雨"},
                       {"３·１５", "三一五"},
                       {"1·2·3", "一二三"},
                       // A middle dot with no number after it, or after more than a whole number.
                       {"3·", "三·"},
                       {"约翰·2", "约翰·二"},
                       {"3.5·2", "三点五·二"},
                       {"-3·15", "负三·十五"},
                       // A fraction written denominator first.
                       {"3分之1", "三分之一"},
                   });
}

}  // namespace counters_and_measure_words_tests
