#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseCounters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumbersSaidApart.h"

// Japanese readings of digit strings in hiragana, in the counting system of man (10⁴), oku
// (10⁸), chou (10¹²), kei (10¹⁶) and gai (10²⁰) groups, with the sound changes of 300, 600, 800,
// 3000, 8000, of one thousand inside a larger number (いっせん), before ちょう (いっちょう,
// はっちょう, じゅっちょう) and before けい (いっけい, ろっけい, はっけい, じゅっけい, ひゃっけい).
// Pure functions; any thread.
namespace sonavex::Numbers::JapaneseNumberWords {

// The words between two numbers: から joins a range's ends ("ごからじゅう"), たい a score's counts
// ("にたいいち"), and ぶんの the parts a whole is cut into and how many of them are meant, in a
// fraction and in a part out of a whole ("よんぶんのさん", "じゅうぶんのきゅう").
inline constexpr std::string_view rangeTo = "から";
inline constexpr std::string_view scoreTo = "たい";
inline constexpr std::string_view partsOf = "ぶんの";

// Between two numbers joined by a hyphen that no rule reads as one form, said apart as the
// groups of a code or a street address are ("よんじゅうのさん"): Japanese says no hyphen, and a
// number said right after another runs on into it.
inline constexpr std::string_view apartJoin = "の";

// How a number's words run on into the next number's (NumbersSaidApart.h): じゅう then さん is
// heard as じゅうさん, さん then ひゃく as さんびゃく, にじゅう then いちまん as にじゅういちまん.
// Two numbers only blanks part are said with a pause between where they would be heard so.
inline constexpr NumberRunOn runOn{
    .tenTakesADigit = true, .bareHundredAndThousand = true, .groupDigits = 4};
inline constexpr std::string_view apartPause = "、";

// The word between the numbers of a network address ("じゅうてんいちてんいちてんにごよん").
inline constexpr std::string_view dot = "てん";

// The reading of ASCII digits. Commas are removed first; up to sixteen digits, leading zeros
// are dropped and the number is read whole: "1234" gives せんにひゃくさんじゅうよん,
// "10000000" いっせんまん, "1000000000" じゅうおく, "000" ゼロ. More than sixteen digits, or
// more than nine that start with a zero (a telephone number), are read one by one (0 as
// ゼロ). Empty gives empty.
std::string hiragana(std::string_view digits);

// The same for a number known to count, grouped by its writer or written with a large unit
// after it: up to twenty-four digits read whole, past 兆 in けい and がい with their sound
// changes ("10000000000000000" いっけい, "8" and sixteen zeros はっけい, a one and twenty zeros
// いちがい).
std::string hiraganaInLargeUnits(std::string_view digits);

// Each ASCII digit on its own, 0 as ゼロ: "090" gives ゼロきゅうゼロ.
std::string digitByDigit(std::string_view digits);

// A number from zero to twelve as English says it, in katakana, as a shop named by its numbers is
// said ("7-11" セブンイレブン); none for any other.
std::optional<std::string_view> englishName(std::string_view digits);

// The reading of a count of ASCII digits with its counter, read whole as hiraganaInLargeUnits
// reads it, its sound changes made: ("4", 時)
// gives よじ, ("21", 本) にじゅういっぽん, ("20", 日) はつか, ("5", 本) ごほん, ("1", 週間)
// いっしゅうかん; past the counts of a counter of native words, with the counter said in their
// place: ("11", つ) gives じゅういっこ.
std::string counted(std::string_view digits, const JapaneseCounter& counter);

// A number's reading other than a count's (a decimal, a fraction) with the counter after it,
// the sound change of its last word made: ("にてんいち", 本) gives にてんいっぽん, and
// ("いちてんご", つ) いちてんごこ.
std::string withCounter(std::string reading, const JapaneseCounter& counter);

// The reading of a clock time from its ASCII digits: the hour with じ (4, 7 and 9 as よじ,
// しちじ, くじ; 0 as れいじ), then the minutes with ふん or ぷん and the seconds with びょう,
// each left out when zero or empty: ("9", "00", "") gives くじ, ("10", "05", "") じゅうじごふん,
// ("10", "30", "") じゅうじさんじゅっぷん.
std::string clockTime(std::string_view hours, std::string_view minutes, std::string_view seconds);

}  // namespace sonavex::Numbers::JapaneseNumberWords
