#pragma once

#include "Sonavex/TTS/FrontEnd/Numbers/NumberSpeller.h"

// Japanese words for the numbers the scanner finds, in hiragana, each reading set apart by a
// blank before it as the Japanese front end hands numbers to its tokenizer:
// - a number in man, oku and chou groups (" せん"), decimals after てん (" さんてんご", ".5"
//   " ゼロてんご"), a fraction denominator first (" にぶんのいち", "3分の1" " さんぶんのいち",
//   "1½" " いちとにぶんのいち"), a raised number after a letter or digit as a power ("x²"
//   "x のにじょう");
// - マイナス, プラス or プラスマイナス before it; パーセント or ど after it ("5°C" " ごど",
//   "5°F" " かしごど"); a currency after it, wherever its sign stands ("$5" " ごドル": ドル,
//   ユーロ, ポンド, えん, セント, ルピー, ウォン), a scale multiplying it ("$85k"
//   " はちまんごせんドル", "¥3千万" " さんぜんまんえん"), a myriad said after a number with
//   decimals ("$1.2万" " いちてんにまんドル"); the unit its symbol names (JapaneseUnitWords.h:
//   "5km" " ごキロメートル");
// - 千, 万, 億, 兆, 百万 or 千万 right after the digits as part of the number ("2000万"
//   " にせんまん", "3千人" " さんぜんにん");
// - a number right before a counter of JapaneseCounters, or one blank before one that ends a
//   word (japaneseCounterAfterNumber, JapaneseCounters.h: "5 人" " ごにん"), with the counter, in
//   kana, so that no counter is left for the tokenizer to read after kana: with the sound
//   changes of the count ("4時" " よじ", "3本" " さんぼん", "1日" " ついたち", or いちにち where
//   the scanner found it counting a day, Amount::countsOneDay, "20歳" " はたち", "1つ" " ひとつ",
//   "11つ" " じゅういっこ", "1週間" " いっしゅうかん") or of the last word of a number with
//   decimals ("2.1本" " にてんいっぽん"), or the counter's usual reading ("5本" " ごほん"); 分 as
//   ぶ where the scanner found it a rate's hundredths, Amount::countsRateHundredths ("3割2分5厘"
//   " さんわり にぶ ごりん");
// - a range with から (JapaneseNumberWords::rangeTo: " ごからじゅう"), a range whose ends are more
// than amounts its first end
//   as it reads on its own, then から ("9:00-18:00" " くじから じゅうはちじ"); a clock time with
//   its counters, ごぜん or ごご before it (" くじ", "9:00 a.m." " ごぜんくじ"); a date year first
//   with 年, 月 and 日
//   (" にせんにじゅうよねんごがつむいか"), dates of two numbers and a year month first, as
//   Japanese writes them ("05/06/2024" is the sixth of May); a day of the week in brackets
//   after a date by its name, the brackets as written ("3/4（火）" " さんがつよっか（かようび）");
// - a telephone number digit by digit (0 as ゼロ), its groups parted by の, a word spelt on the
//   dial as the word, parted by a blank (DialWords.h); a code the scanner
//   found (Amount::code) likewise, and a year of two digits ("007" " ゼロゼロなな", "'09"
//   " ゼロきゅう"); a number led by a zero before a counter, which the scanner found no code,
//   counted ("04時" " よじ");
// - a score with たい (" にたいいち") and a part out of a whole as the whole's share
//   (" じゅうぶんのきゅう");
// - arithmetic with たす, ひく, かける, わる, は for "=", プラスマイナス and ルート
// (ArithmeticWords.h:
//   "1+1=2" " いちたすいちはに", "√16" " ルートじゅうろく"); a rate with one of its unit before the
//   amount (RateWords.h: "2000円/人" " ひとりにせんえん", "3000円/月" " つきさんぜんえん");
// - a version after バージョン and numbers parted by points with てん (" いちてんにてんさん"), a
//   network address so too, a number of three digits digit by digit (" じゅうてんいちてん
//   いちてんにごよん");
//   two numbers with a slash that make a month and a day as a date ("9/11"), which is Japanese
//   wording of a sequence the scanner found, others parted by スラッシュ ("24/7"
//   " にじゅうよんスラッシュなな").
// Pure; any thread.
namespace sonavex::Numbers {

class JapaneseNumberSpeller final : public NumberSpeller {
  public:
    // A point parts the decimals; dates of two numbers and a year put the month first.
    NumberWriting writing() const override;
    // The words touch what stands around them, save the blank set before each reading.
    bool partsWordsFromLetters() const override;
    SpelledNumber spell(const NumberForm& form, std::string_view text) const override;
    std::string_view pauseBetween(const Amount& first, const Amount& second) const override;
};

// The one speller the Japanese front end reads with.
const JapaneseNumberSpeller& japaneseNumberSpeller();

}  // namespace sonavex::Numbers
