// Japanese years counted in an era by the capital written before them: with a month and a day
// after them (れいわごねんじゅうがつついたち), or 年 after them with no point after the capital
// (へいせいにじゅうななねんど); and the letters and numbers of a slot, a rating, a codec or a
// formula, which no 年, date or point frames as an era's, left as written.

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace era_years_and_dates_tests {

using number_reading_expectations::expectRead;

TEST(EraYearsAndDatesTests, AnEraCapitalBeforeADateReadsTheDateInTheEra) {
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   {"R5.10.1から新料金になります。",
                    " れいわごねんじゅうがつついたちから新料金になります。"},
                   {"H.30.4.1に施行", " へいせいさんじゅうねんしがつついたちに施行"},
                   {"S60/4/1", " しょうわろくじゅうねんしがつついたち"},
                   // No month so numbered, a letter before the capital, more after the day, a
                   // year past the era's last, the marks mixed: numbers as written.
                   {"R5.13.1", "R ごてんじゅうさんてんいち"},
                   {"VR5.10.1", "VR ごてんじゅうてんいち"},
                   {"R5.10.1.2", "R ごてんじゅうてんいちてんに"},
                   {"H45.1.1", "H よんじゅうごてんいちてんいち"},
               });
}

TEST(EraYearsAndDatesTests, AnEraCapitalRightBeforeAYearAndNenReadsTheEra) {
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   {"H27年度の予算を見直す。", " へいせいにじゅうななねんどの予算を見直す。"},
                   {"S60年生まれの社員。", " しょうわろくじゅうねん生まれの社員。"},
                   {"R5年", " れいわごねん"},
                   // No 年 after the year, a year past the era's last, a letter before.
                   {"R18の映画。", "R じゅうはちの映画。"},
                   {"H2Oは水です。", "H にOは水です。"},
                   {"H45年", "H よんじゅうごねん"},
                   {"AH27年", "AH にじゅうななねん"},
               });
}

TEST(EraYearsAndDatesTests, AnEraCapitalAndAPointBeforeTheNameOfAThingIsNoEra) {
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   {"M.2のSSDを買った。", "M. にのSSDを買った。"},
                   {"M.2 SSDを増設", "M. に SSDを増設"},
                   {"M.2スロット", "M. にスロット"},
                   {"H.264の動画を再生する。", "H. にひゃくろくじゅうよんの動画を再生する。"},
                   // A particle, a mark or 年 after the year keeps the era.
                   {"M.2に生まれた", " めいじにねんに生まれた"},
                   {"H.27年度", " へいせいにじゅうななねんど"},
                   {"R.2のこと", " れいわにねんのこと"},
               });
}

}  // namespace era_years_and_dates_tests
