#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumbersSaidApart.h"

// The words Mandarin says for numbers, in Hanzi numerals with no blank around them: cardinals in
// groups of four digits, decimals, numbers read digit by digit, two as 两 where it leads a large
// unit, and the names of the currencies and degrees said after a number. Pure functions; any
// thread.
namespace sonavex::Numbers::MandarinNumberWords {

// Two as counted before a measure word or a large unit ("两个", "两千"), where 二 is the number.
inline constexpr std::string_view liang = "两";

// The words between two numbers: 到 joins a range's ends ("五到十"), 比 a score's counts
// ("二比三"), and 分之 the parts a whole is cut into and how many of them are meant, in a
// fraction and in a part out of a whole ("四分之三", "十分之九").
inline constexpr std::string_view rangeTo = "到";
inline constexpr std::string_view scoreTo = "比";
inline constexpr std::string_view partsOf = "分之";

// How a number's words run on into the next number's (NumbersSaidApart.h): 十 before a digit is
// a teen, and a group of four digits is counted by 万 and 亿 ("二十" then "一万" is 二十一万).
// Between two numbers said apart that would be heard as one, a pause ("四十，三").
inline constexpr NumberRunOn runOn{.tenTakesADigit = true, .groupDigits = 4};
inline constexpr std::string_view apartPause = "，";

// The word between the numbers of a network address ("十点一点一点二五四").
inline constexpr std::string_view dot = "点";

// The Hanzi numeral of an integer in groups of four digits (万, 亿, 兆): 10 is 十, 110 一百一十,
// 10086 一万零八十六, 100001000 一亿零一千. A zero group writes nothing, not even its unit; "零"
// stands, once, before a group after a higher group where a zero group or the group's own leading
// zeros part them (100010000 一亿零一万, 100000001000 一千亿零一千; 10001000 一千万一千); "十" goes
// without "一" only in the first group written. A value of 10^16 or more is read digit by digit; a
// negative one starts with "负".
std::string cardinal(std::int64_t value);

// A digit string with at most one "." read as a number: the integer part as `cardinal` (digit
// by digit when it is no 64-bit integer), then "点" and the fraction digit by digit, with its
// trailing zeros stripped while two or more characters remain; a fraction of "0" or none is
// left out ("3.50" is 三点五, "2.0" 二, "0.05" 零点零五).
std::string decimal(std::string_view digits);

// Each character read on its own: a decimal digit of any script as its Hanzi digit, "-" as
// "负", "." as "点"; everything else is dropped.
std::string digitString(std::string_view text);

// A four-digit group (0 to 9999) with its place characters; `isHighest` for the first group
// written, where 10 to 19 lose their "一". Zero gives the empty string.
std::string fourDigitChunk(int value, bool isHighest);

// A reading that starts with 二 before 千, 万 or 亿 starts with 两 instead ("两千", "两万元",
// "两亿"); any other reading is returned as it is.
std::string withLeadingLiang(std::string reading);

// ASCII digits as a telephone number's are said, one by one with 1 as 幺, which no other digit
// sounds like ("110" 幺幺零).
std::string telephoneDigits(std::string_view digits);

// Whether the character is a Hanzi numeral, simplified or traditional: a digit from 零 (or 〇)
// to 九, 两, or a unit 十, 百, 千, 万, 亿 ("三", "两", "十" of 三十, "萬").
bool isNumeral(std::string_view character);

// The unit Mandarin counts a scale in when it says it after a number as written: 万 for ten
// thousand, 亿 for a hundred million and 万亿 for a million millions ("一点二万", "一万亿");
// none for a scale it says as the number it makes ("$85k" 八万五千美元).
std::optional<std::string_view> myriadWord(Scale scale);

// The word said after an amount in the currency: 美元, 欧元, 英镑, 元 (for ¥, the yuan), 美分,
// 卢比, 韩元.
std::string_view currencyWord(Currency currency);

// The word said after a number of degrees: 度, 摄氏度, 华氏度; empty for no unit or a percent.
std::string_view degreeWord(Unit unit);

}  // namespace sonavex::Numbers::MandarinNumberWords
