#pragma once

#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseCounters.h"

// When 分 after a number counts hundredths of a rate (ぶ) rather than minutes (ふん), told by the
// words around it, as data. A rate is written in tenths, hundredths and thousandths, 割, 分 and
// 厘 (打率3割2分5厘 さんわりにぶごりん, 2割5分 にわりごぶ); 割 and 厘 read alike wherever they
// stand, 分 only in a rate. 分 counts hundredths
// - right after the tenths, digits and 割 ("3割2分", "1割1分");
// - before the thousandths, digits and 厘 ("5分5厘", "2分5厘");
// - right after the name of a rate that is written so ("打率2分", "勝率5分").
// It counts minutes otherwise ("3分", "3割の人が2分で", "5分間"). The scanner asks it of the
// Japanese writing (Amount::countsRateHundredths). Pure; any thread.
namespace sonavex::Numbers {

// Whether a number counts hundredths of a rate, given the text before it and the text right
// after it, which starts with 分 after a blank or none ("2分5厘"; not "2分間").
bool japaneseCountsRateHundredths(std::string_view before, std::string_view afterNumber);

// 分 read as a rate's hundredths: ぶ, with no sound change (1分 いちぶ, 8分 はちぶ).
const JapaneseCounter& japaneseRateHundredths();

}  // namespace sonavex::Numbers
