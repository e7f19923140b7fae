#pragma once

#include <string_view>

// The words before which Mandarin says the number two as 两 rather than 二: the measure words
// that count things, people, cases and events, spans of time, weights, lengths and money ("2个"
// 两个, "2例" 两例, "2起" 两起, "2天" 两天, "2点" 两点, "2公斤" 两公斤, "2元" 两元), the rooms
// of a flat ("2室1厅" 两室一厅), the episodes of a series ("2集" 两集), spoonfuls ("2勺" 两勺),
// points won and money ("得了2分" 两分, "2分钱" 两分钱), and the large units written after a
// digit ("2万" 两万). The ordinal and naming words keep 二 ("2年级" 二年级, "2月" 二月, "2号" 二号,
// "2楼" 二楼, "2班" 二班, "2季度" 二季度), and so do the minutes of a time of day, 分 after an
// hour ("2点2分" 两点二分, "3点2分" 三点二分). Pure; any thread.
namespace sonavex::Numbers::MandarinMeasureWords {

// Whether the text after a number starts with a word before which two is 两, given the text
// before the number (empty where none is looked at).
bool startsWithMeasureWord(std::string_view before, std::string_view after);

// Whether a number with these texts before and after it names the minutes of a time of day: 分
// after it and an hour's mark right before it ("3点2分", "10点02分").
bool namesMinutes(std::string_view before, std::string_view after);

}  // namespace sonavex::Numbers::MandarinMeasureWords
