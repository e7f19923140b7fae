#pragma once

#include <string_view>

// The words before which Mandarin says the number two as 两 rather than 二: the measure words
// that count things, people, cases and events, spans of time, weights, lengths and money ("2个"
// 两个, "2例" 两例, "2起" 两起, "2天" 两天, "2点" 两点, "2公斤" 两公斤, "2元" 两元), and the
// large units written after a digit ("2万" 两万). The ordinal and naming words keep 二 ("2年级"
// 二年级, "2月" 二月, "2号" 二号, "2楼" 二楼, "2班" 二班, "2季度" 二季度), and so do the
// minutes of a time of day ("2点2分" 两点二分). Pure; any thread.
namespace sonavex::Numbers::MandarinMeasureWords {

// Whether the text starts with a word before which two is 两.
bool startsWithMeasureWord(std::string_view text);

}  // namespace sonavex::Numbers::MandarinMeasureWords
