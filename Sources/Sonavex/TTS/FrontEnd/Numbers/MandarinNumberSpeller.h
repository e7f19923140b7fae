#pragma once

#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberSpeller.h"

// The words of Mandarin numbers, in Hanzi numerals with no blank around them (the words of
// MandarinNumberWords.h):
// - an amount: a sign (负, 正, 正负; a temperature below zero 零下), 百分之 before a percentage,
//   the number (as `decimal`, save that the zeros written at the end of its decimals are said
//   unless it is money or a percentage: "4.0" 四点零, "$3.50" 三点五美元; a fraction as 四分之三,
//   after a whole number with 又), then its currency (元 for ¥, 美元, 欧元, 英镑, 美分, 卢比,
//   韩元), degrees (度, 摄氏度, 华氏度) or the unit its symbol names (MandarinUnitWords.h: "5km"
//   五公里, "120m²" 一百二十平方米); a scale multiplies it ("$85k" 八万五千美元, "£1.5m"
//   一百五十万英镑, "$3千万" 三千万美元), save 万, 亿 and 万亿, said after the number as
//   written ("$1.2万" 一点二万美元, "¥30亿" 三十亿元); a raised number after a letter or a digit is
//   a power (x的平方, x的立方, 十的六次方);
// - numbers parted by middle dots, which the scanner found naming a day or an event, digit by
//   digit with the dots silent ("3·15" 三一五, "9·11" 九一一), and so a number it found naming a
//   day alone ("618购物节" 六一八购物节, "315晚会" 三一五晚会);
// - two is 两 where the standard reading says it (which of the two words is Mandarin's wording,
//   decided here by the measure word or unit after the number, not by the scanner): the number 2
//   before a measure word or a large unit, with or without a blank between (MandarinMeasureWords.h:
//   "2个" 两个, "2 个" 两 个, "2例" 两例, "2室1厅" 两室一厅, "得了2分" 两分, "2万" 两万; 分 after
//   an hour is a time's minutes, "2点2分" 两点二分), with its currency ("$2" 两美元) or before a
//   unit's symbol
//   ("2km" 两公里), a leading 2 before 千, 万 and 亿 ("2000" 两千, "2200" 两千二百, "200000000"
//   两亿), the hours of a clock time ("2:00" 两点); anywhere else it is 二 ("2" 二, "12" 十二,
//   "2.5" 二点五), and always after 第 ("第2个" 第二个);
// - a four-digit number before 年 is a year, read digit by digit, with the month and day the
//   scanner found written after it (Amount::markedDate: "2024年5月1号" 二零二四年五月一日); a
//   date of three numbers likewise (2024-05-06, 2019·2·10, and 05/06/2024 day first:
//   二零二四年六月五日);
//   two digits the scanner found naming a year before 年 or a generation before 后
//   (Amount::twoDigitYear) digit by digit ("98年" 九八年, "90后" 九零后), and a span of years
//   before 年 both years ("2021-2025年" 二零二一到二零二五年, "1990-95年" 一九九零到九五年);
// - a clock time: 九点, 十点零五分, 十点三十分, 十二点三十分四十五秒, with 上午 or 下午 before it
//   for a.m. and p.m.;
// - a range with 到 (MandarinNumberWords::rangeTo: "5 -10" 五到十, "5–10%" 百分之五到百分之十,
// "$5–10" 五到十美元); a range whose
//   ends are more than amounts its first end as it reads on its own, then 到 ("3月8日-3月10日"
//   三月八日到三月十日, "9:00-18:00" 九点到十八点);
// - a telephone number digit by digit, 1 as 幺, a blank between its groups, "+" as 加
//   ("021-64381234" 零二幺 六四三八幺二三四, "拨打110" 拨打幺幺零), a word spelt on the dial as
//   the word (DialWords.h); a network address with 点, a number of three digits digit by digit
//   ("10.1.1.254" 十点一点一点二五四);
// - a code the scanner found (Amount::code) digit by digit ("007" 零零七); a number led by a zero
//   that it found no code, after 第 or before the mark of a date's or a clock time's part, counted
//   ("第01集" 第一集, "05月" 五月), the minutes after an hour with their zero said ("10点02分"
//   十点零二分);
// - numbers joined by points as 点 ("1.2.3" 一点二点三, "v1.2.3" 版本一点二点三) and by slashes
//   as 杠 ("24/7" 二十四杠七), each a cardinal (digit by digit when it starts with 0);
// - an elided century as a decade ("'80s" 八十年代), or before a year's digits as they are ("'09"
//   零九);
// - a score with 比 ("二比三") and a part out of a whole as the whole's share ("十分之九"), the
//   words between them MandarinNumberWords' data;
// - arithmetic with 加, 减, 乘, 除以, 等于, 正负 and 根号 (ArithmeticWords.h: "5×6=30"
// 五乘六等于三十,
//   "√16" 根号十六); a rate with 每 and its unit after the amount (RateWords.h: "8元/斤" 八元每斤).
// Pure; any thread.
namespace sonavex::Numbers {

class MandarinNumberSpeller final : public NumberSpeller {
  public:
    // A point decimal mark; dates of two numbers and a year day first.
    NumberWriting writing() const override;
    bool partsWordsFromLetters() const override;
    SpelledNumber spell(const NumberForm& form, std::string_view text) const override;
    std::string_view pauseBetween(const Amount& first, const Amount& second) const override;
};

// The one speller every Mandarin reader shares.
const MandarinNumberSpeller& mandarinNumberSpeller();

}  // namespace sonavex::Numbers
