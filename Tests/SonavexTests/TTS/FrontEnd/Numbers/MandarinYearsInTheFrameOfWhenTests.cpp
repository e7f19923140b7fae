// Two digits before 年 in the frame that tells when a deed was done, 是 before them and the deed's
// verb alone before 的, name a year said digit by digit (一二年结的婚); a count of years in the
// same words, with no verb or with a count after 年, stays a count (十二年).

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace mandarin_years_in_the_frame_of_when_tests {

using number_reading_expectations::expectRead;

TEST(MandarinYearsInTheFrameOfWhenTests, TwoDigitsBetweenShiAndADeedsVerbBeforeDeAreAYear) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"我们是12年结的婚。", "我们是一二年结的婚。"},
                   {"他是12年开的店", "他是一二年开的店"},
                   {"我们是12年就结的婚", "我们是一二年就结的婚"},
                   // No verb, a count after 年, a numeral, a place, and no 是: a count.
                   {"这是12年的酒。", "这是十二年的酒。"},
                   {"他们是12年前结的婚", "他们是十二年前结的婚"},
                   {"这是50年一遇的洪水。", "这是五十年一遇的洪水。"},
                   {"这是12年在北京的", "这是十二年在北京的"},
                   {"这是12年陈酿的酒", "这是十二年陈酿的酒"},
                   {"他工作了12年。", "他工作了十二年。"},
               });
}

}  // namespace mandarin_years_in_the_frame_of_when_tests
