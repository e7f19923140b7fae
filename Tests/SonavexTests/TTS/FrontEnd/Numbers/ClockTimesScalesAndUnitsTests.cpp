// Clock times written with their meridiem or hour mark alone ("9am", «18 h», «17 h 30», «a la
// 1»), the offsets of time zones after "UTC" or "GMT" («18:30 GMT-5», "UTC+5:30"), the letters of
// a scale after money ("£1.5m", "$85k", «3 M€») and the symbols of units after a number ("6 ft",
// «250 g», "120 m²", a second's lone "s" in «Tardó 4 s») in every language that writes them: each
// read as a newsreader says it, and the words that only look like them left as written.

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace clock_times_scales_and_units_tests {

using number_reading_expectations::expectRead;

using namespace sonavex::Numbers;

// Where the scanner ends a form at the offset, and what it found: a clock time, an amount's
// scale, or the symbol of a unit after it as written (which is no part of the form).
TEST(ClockTimesScalesAndUnitsTests, TheScannerTakesAMeridiemOrAScaleAndMarksAUnitAfterTheForm) {
    struct Scan {
        std::string_view text;
        std::size_t offset;
        std::size_t end;
        bool clockTime;
        std::optional<Scale> scale;
        std::string_view unitWritten;
    };
    const std::vector<Scan> scans = {
        {"9am", 0, 3, true, std::nullopt, ""},
        {"9 p.m. x", 0, 6, true, std::nullopt, ""},
        {"9.30am", 0, 6, true, std::nullopt, ""},
        {"17 h 30", 0, 7, true, std::nullopt, ""},
        {"21:00 h.", 0, 7, true, std::nullopt, ""},
        {"21:00 hours", 0, 5, true, std::nullopt, ""},
        {"9.75am", 0, 4, false, std::nullopt, ""},
        {"13pm", 0, 2, false, std::nullopt, ""},
        {"2 h 30 min", 0, 1, false, std::nullopt, " h"},
        {"$85k", 0, 4, false, Scale::thousand, ""},
        {"3 M€", 0, 6, false, Scale::million, ""},
        {"€3.2 bn", 0, 9, false, Scale::billion, ""},
        {"5m", 0, 1, false, std::nullopt, "m"},
        {"250g", 0, 3, false, std::nullopt, "g"},
        {"120 m²", 0, 3, false, std::nullopt, " m²"},
        {"60 W bulb", 0, 2, false, std::nullopt, " W"},
        {"5 km-long", 0, 1, false, std::nullopt, ""},
        {"6 in a row", 0, 1, false, std::nullopt, ""},
        {"5 ft 10 in", 5, 7, false, std::nullopt, " in"},
        {"101 W Main", 0, 3, false, std::nullopt, ""},
        {"A4 m", 1, 2, false, std::nullopt, ""},
        {"$5 m", 0, 4, false, Scale::million, ""},
    };
    const NumberWriting writing{DecimalMark::point, DateOrder::monthFirst, nullptr, {}};
    for (const Scan& scan : scans) {
        const auto form = formAt(scan.text, scan.offset, writing);
        ASSERT_TRUE(form.has_value()) << scan.text;
        EXPECT_EQ(form->end, scan.end) << scan.text;
        EXPECT_EQ(std::holds_alternative<ClockTime>(form->value), scan.clockTime) << scan.text;
        const auto* amount = std::get_if<Amount>(&form->value);
        EXPECT_EQ(amount ? amount->scale : std::nullopt, scan.scale) << scan.text;
        const bool hasUnit = amount != nullptr && amount->unitSymbol.has_value();
        EXPECT_EQ(hasUnit ? amount->unitSymbol->written : "", scan.unitWritten) << scan.text;
    }
}

TEST(ClockTimesScalesAndUnitsTests, English) {
    expectRead(englishNumberSpeller(),
               {
                   // An hour with its meridiem alone, glued or spaced, in any case, with or without
                   // points; only hours a twelve-hour clock has.
                   {"9am", "nine a m"},
                   {"8am and 8pm", "eight a m and eight p m"},
                   {"at 10 pm.", "at ten p m."},
                   {"at 7 a.m. sharp", "at seven a m sharp"},
                   {"11 PM", "eleven p m"},
                   {"12pm", "twelve p m"},
                   {"9:30am", "nine thirty a m"},
                   {"9.30am and 10.15 pm", "nine thirty a m and ten fifteen p m"},
                   {"9.75am, 2.50 left", "nine point seven five am, two point five zero left"},
                   // An hour's symbol after a clock time adds nothing to it.
                   {"at 9:00 h.", "at nine o'clock."},
                   {"13pm", "thirteen pm"},
                   {"9 apples, Route 9 amended", "nine apples, Route nine amended"},
                   // The letters of a scale after money, said before the currency.
                   {"£1.5m", "one point five million pounds"},
                   {"$85k", "eighty five thousand dollars"},
                   {"£500K", "five hundred thousand pounds"},
                   {"$2bn and €3.2 bn", "two billion dollars and three point two billion euros"},
                   {"$3B", "three billion dollars"},
                   {"$1.2tn", "one point two trillion dollars"},
                   {"3 M€", "three million euros"},
                   {"$5–10m", "five to ten million dollars"},
                   {"a 2bn deal", "a two billion deal"},
                   // Letters that name no scale where they stand.
                   {"I am 5m away", "I am five meters away"},
                   {"the 10k race", "the ten k race"},
                   {"$5 more", "five dollars more"},
                   // Units by their names, one for one and for what "a" counts.
                   {"6 ft", "six feet"},
                   {"1 ft", "one foot"},
                   {"250 g", "two hundred fifty grams"},
                   {"120 m²", "one hundred twenty square meters"},
                   {"130 km/h and 60 mph",
                    "one hundred thirty kilometers per hour and sixty miles per hour"},
                   {"500 ml of water, 2 lb of flour",
                    "five hundred milliliters of water, two pounds of flour"},
                   {"5 ft 10 in", "five feet ten inches"},
                   {"1.5 kg", "one point five kilograms"},
                   {"¾ mi", "three quarters of a mile"},
                   {"a 100 m sprint, a 60 W bulb", "a one hundred meter sprint, a sixty watt bulb"},
                   {"64 GB and 2.4 GHz", "sixty four gigabytes and two point four gigahertz"},
                   {"5–10 km", "five to ten kilometers"},
                   {"20 min", "twenty minutes"},
                   // Words that only look like units, and units English leaves as written.
                   {"6 in a row", "six in a row"},
                   {"101 W Main Street", "one hundred one W Main Street"},
                   {"a 5 km-long road", "a five km-long road"},
                   {"A4 m", "A four m"},
                   {"5 h", "five h"},
               });
}

TEST(ClockTimesScalesAndUnitsTests, LuxTts) {
    expectRead(
        luxTtsNumberSpeller(),
        {
            // "am" without points is also the verb: its letters are said.
            {"9am", " nine a m"},
            {"at 8 AM", "at  eight  a m"},
            {"7 a.m. and 10pm", " seven  a.m. and  ten p m"},
            {"9.30am", " nine thirty a m"},
            {"£1.5m", " one  point  five  million pounds"},
            {"$85k", "  eighty-five  thousand dollars "},
            {"$5–10m", " five  to   ten  million dollars "},
            {"3 M€", "  three  million euros "},
            {"6 ft", " six  feet"},
            {"1 km", " one  kilometer"},
            {"a 100 m sprint", "a  one hundred  meter sprint"},
            {"250 g, 120 m²", " two hundred fifty  grams,  one hundred twenty  square meters"},
            {"5 ft 10 in", " five  feet  ten  inches"},
            {"6 in a row", " six  in a row"},
        });
}

TEST(ClockTimesScalesAndUnitsTests, Spanish) {
    expectRead(spanishNumberSpeller(),
               {
                   // «la» names the hour: feminine.
                   {"a la 1", "a la una"},
                   {"a la 1 de la tarde", "a la una de la tarde"},
                   {"las 21 llegaron", "las veintiuna llegaron"},
                   {"a las 3", "a las tres"},
                   {"a las 21:00 h y a las 9:30h", "a las veintiuna y a las nueve y media"},
                   // Units, the number agreeing with the unit's gender.
                   {"250 g", "doscientos cincuenta gramos"},
                   {"42,195 km", "cuarenta y dos coma uno nueve cinco kilómetros"},
                   {"120 m²", "ciento veinte metros cuadrados"},
                   {"21 km", "veintiún kilómetros"},
                   {"1 t y 21 t", "una tonelada y veintiuna toneladas"},
                   {"1 h", "una hora"},
                   {"1 kg", "un kilogramo"},
                   {"1,5 l", "uno coma cinco litros"},
                   {"100 km/h", "cien kilómetros por hora"},
                   {"¾ h", "tres cuartos de hora"},
                   {"5–10 km", "cinco a diez kilómetros"},
                   {"21 kcal y 200 t", "veintiuna kilocalorías y doscientas toneladas"},
                   // Scales before the currency.
                   {"3 M€", "tres millones de euros"},
                   {"1 M€", "un millón de euros"},
                   {"£1.5m", "uno coma cinco millones de libras"},
                   {"$85k", "ochenta y cinco mil dólares"},
                   {"200 k€", "doscientos mil euros"},
                   {"21 k€", "veintiún mil euros"},
                   {"$2bn", "dos mil millones de dólares"},
                   {"$5–10m", "cinco a diez millones de dólares"},
               });
}

TEST(ClockTimesScalesAndUnitsTests, French) {
    expectRead(frenchNumberSpeller(),
               {
                   // An hour with its mark, glued or spaced, with or without minutes; «h» is an
                   // hour, feminine.
                   {"à 18 h", "à dix-huit heures"},
                   {"à 17 h 30", "à dix-sept heures trente"},
                   {"à 21h", "à vingt et une heures"},
                   {"à 1 h du matin", "à une heure du matin"},
                   {"à 21 h 15", "à vingt et une heures quinze"},
                   {"à 14h30", "à quatorze heures trente"},
                   {"0 h 30", "zéro heure trente"},
                   {"2 h 30 min", "deux heures trente minutes"},
                   {"à 21:00 h", "à vingt et une heures"},
                   // Scales before the currency.
                   {"3 M€", "trois millions d'euros"},
                   {"1 M€", "un million d'euros"},
                   {"2 Md€", "deux milliards d'euros"},
                   {"3 k€", "trois mille euros"},
                   {"£1.5m", "un virgule cinq million de livres"},
                   // Units, the number agreeing with the unit's gender.
                   {"250 g", "deux cent cinquante grammes"},
                   {"42,195 km", "quarante-deux virgule un neuf cinq kilomètres"},
                   {"120 m²", "cent vingt mètres carrés"},
                   {"1 t", "une tonne"},
                   {"21 km", "vingt et un kilomètres"},
                   {"64 Go", "soixante-quatre gigaoctets"},
                   {"¼ h", "un quart d'heure"},
                   {"130 km/h", "cent trente kilomètres par heure"},
               });
}

TEST(ClockTimesScalesAndUnitsTests, Mandarin) {
    expectRead(mandarinNumberSpeller(),
               {
                   // Units by their names; two is 两 before them, as before a measure word.
                   {"5km", "五公里"},
                   {"250g", "二百五十克"},
                   {"120m²", "一百二十平方米"},
                   {"2km", "两公里"},
                   {"2 kg", "两公斤"},
                   {"500ml", "五百毫升"},
                   {"5–10km", "五到十公里"},
                   {"130km/h", "一百三十公里每小时"},
                   {"耗时2h，跑了1h", "耗时两小时，跑了一小时"},
                   {"5 min", "五分钟"},
                   {"9:00 h开门", "九点开门"},
                   // The letters of a scale multiply the number, counted in 万 and 亿.
                   {"$85k", "八万五千美元"},
                   {"£1.5m", "一百五十万英镑"},
                   {"3 M€", "三百万欧元"},
                   {"$2bn", "二十亿美元"},
                   {"$5–10m", "五百万到一千万美元"},
               });
}

TEST(ClockTimesScalesAndUnitsTests, Japanese) {
    expectRead(japaneseNumberSpeller(),
               {
                   // Units by their names in kana.
                   {"5km", " ごキロメートル"},
                   {"250g", " にひゃくごじゅうグラム"},
                   {"120m²", " ひゃくにじゅうへいほうメートル"},
                   {"2kg", " にキログラム"},
                   {"500ml", " ごひゃくミリリットル"},
                   {"2 t", " にトン"},
                   // The letters of a scale multiply the number, counted in まん and おく.
                   {"$85k", " はちまんごせんドル"},
                   {"£1.5m", " ひゃくごじゅうまんポンド"},
                   {"3 M€", " さんびゃくまんユーロ"},
                   {"$2bn", " にじゅうおくドル"},
               });
}

// The offset of a time zone after "UTC" or "GMT", with its sign, in each language; and a second's
// "s" after a blank or glued to decimals, where glued to a whole number it writes a plural.
TEST(ClockTimesScalesAndUnitsTests, EnglishReadsZoneOffsetsAndASecondsS) {
    expectRead(englishNumberSpeller(),
               {
                   {"at 18:30 GMT-5", "at eighteen thirty GMT minus five"},
                   {"UTC+5:30", "UTC plus five thirty"},
                   {"UTC +05:45", "UTC plus five forty five"},
                   {"GMT+1 in winter", "GMT plus one in winter"},
                   {"(UTC−3)", "(UTC minus three)"},
                   {"UTC+0", "UTC plus zero"},
                   {"UTC-09:30", "UTC minus nine thirty"},
                   // Traps: a range or a code after the letters, letters inside a word, no zone
                   // that far from universal time.
                   {"GMT-5-3", "GMT-five-three"},
                   {"xGMT-5", "xGMT-five"},
                   {"UTC+15", "UTC+fifteen"},
                   {"GMT 5", "GMT five"},
                   {"COVID-19", "COVID-nineteen"},
                   // A second's "s".
                   {"It took 4 s to load", "It took four seconds to load"},
                   {"1 s and 0.5s", "one second and zero point five seconds"},
                   {"a 2.5 s delay.", "a two point five second delay."},
                   {"10 s.", "ten seconds."},
                   {"the 1990s", "the nineteen nineties"},
                   {"iPhone 4s", "iPhone four s"},
                   {"4s or 5 sheep", "four s or five sheep"},
                   {"p. 45 s.", "p. forty five s."},
               });
}

TEST(ClockTimesScalesAndUnitsTests, LuxTtsReadsZoneOffsetsAndASecondsS) {
    expectRead(luxTtsNumberSpeller(), {
                                          {"GMT-5", "GMT minus  five "},
                                          {"UTC+5:30", "UTC plus  five thirty "},
                                          {"took 4 s", "took  four  seconds"},
                                      });
}

TEST(ClockTimesScalesAndUnitsTests, SpanishReadsZoneOffsetsAndASecondsS) {
    expectRead(spanishNumberSpeller(),
               {
                   {"a las 18:30 GMT-5", "a las dieciocho y media GMT menos cinco"},
                   {"UTC+5:30", "UTC más cinco y media"},
                   {"UTC+05:45", "UTC más cinco y cuarenta y cinco"},
                   {"GMT+1", "GMT más uno"},
                   {"UTC−3", "UTC menos tres"},
                   {"GMT-5-3", "GMT-cinco-tres"},
                   {"Tardó 4 s en llegar", "Tardó cuatro segundos en llegar"},
                   {"1 s", "un segundo"},
                   {"0,5 s", "cero coma cinco segundos"},
                   {"21 s", "veintiún segundos"},
                   {"los 4s", "los cuatro s"},
                   {"pág. 45 s.", "pág. cuarenta y cinco s."},
               });
}

TEST(ClockTimesScalesAndUnitsTests, FrenchReadsZoneOffsetsAndASecondsS) {
    expectRead(frenchNumberSpeller(),
               {
                   {"à 18:30 GMT-5", "à dix-huit heures trente GMT moins cinq"},
                   {"UTC+5:30", "UTC plus cinq heures trente"},
                   {"GMT+1", "GMT plus un"},
                   {"UTC−3", "UTC moins trois"},
                   {"GMT-5-3", "GMT-cinq-trois"},
                   {"en 4 s", "en quatre secondes"},
                   {"1 s", "une seconde"},
                   {"21 s", "vingt et une secondes"},
                   {"1,5 s", "un virgule cinq seconde"},
                   {"p. 45 s.", "p. quarante-cinq s."},
               });
}

TEST(ClockTimesScalesAndUnitsTests, MandarinReadsZoneOffsetsAndASecondsS) {
    expectRead(mandarinNumberSpeller(), {
                                            {"北京时间是UTC+8", "北京时间是UTC加八"},
                                            {"GMT-5", "GMT减五"},
                                            {"UTC+5:30", "UTC加五小时三十分"},
                                            {"GMT-5-3", "GMT-五-三"},
                                            {"耗时4 s", "耗时四秒"},
                                            {"0.5s", "零点五秒"},
                                            {"4s店", "四s店"},
                                        });
}

TEST(ClockTimesScalesAndUnitsTests, JapaneseReadsZoneOffsetsAndASecondsS) {
    expectRead(japaneseNumberSpeller(), {
                                            {"日本はUTC+9", "日本はUTC プラスきゅう"},
                                            {"GMT-5", "GMT マイナスご"},
                                            {"UTC+5:30", "UTC プラスごじかんさんじゅっぷん"},
                                            {"GMT-5-3", "GMT- ご- さん"},
                                            {"4 s", " よんびょう"},
                                            {"0.5s", " ゼロてんごびょう"},
                                        });
}

// Where an offset of a time zone starts and ends, and what it holds.
TEST(ClockTimesScalesAndUnitsTests, TheScannerFindsAZoneOffsetAtItsSign) {
    const NumberWriting english = englishNumberSpeller().writing();
    const auto zone = formAt("18:30 UTC+5:30 then", 9, english);
    ASSERT_TRUE(zone.has_value());
    EXPECT_EQ(zone->end, 14u);
    const auto* offset = std::get_if<ZoneOffset>(&zone->value);
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->sign, Sign::plus);
    EXPECT_EQ(offset->hours, 5);
    EXPECT_EQ(offset->minutes, 30);
    const auto behind = formAt("GMT -5", 4, english);
    ASSERT_TRUE(behind.has_value());
    EXPECT_EQ(std::get<ZoneOffset>(behind->value).sign, Sign::minus);
    const auto noMinutes = formAt("UTC+5:75", 3, english);
    EXPECT_TRUE(!noMinutes || !std::holds_alternative<ZoneOffset>(noMinutes->value));
}

}  // namespace clock_times_scales_and_units_tests
