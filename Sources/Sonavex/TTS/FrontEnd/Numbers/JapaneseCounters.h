#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// The Japanese counters a number is read with, and the sound changes each makes: a counter's
// usual reading after any number ("ほん" of 本), the readings that replace the end of a number's
// reading before it ("いち" becomes "いっぽん": 1本 いっぽん, 21本 にじゅういっぽん), and the
// counts that have a reading of their own (1日 ついたち, 20歳 はたち, 3つ みっつ). A counter
// made of another and a mark after it (週間 of 週 and 間, 回目 of 回 and 目) is read as that
// other counter, then the mark; one that counts only as far as its own words go (つ, to とお) is
// read past them as the counter a speaker says there (11つ as 11個, じゅういっこ). Data only; any
// thread.
namespace sonavex::Numbers {

// The end of a number's reading in hiragana, as JapaneseNumberWords::hiragana writes it, and
// what it and the counter read as together.
struct JapaneseCounterEnding {
    std::string_view numberEnding;
    std::string_view reading;
};

// A count, its digits without leading zeros, that reads with the counter as a word of its own.
struct JapaneseCounterCount {
    std::string_view digits;
    std::string_view reading;
};

struct JapaneseCounter {
    // The ways it is written after a number: one or more characters ("本", "週間"; "ヶ月",
    // "か月", "カ月"...).
    std::vector<std::string_view> spellings;
    // Its usual reading after a number; for a counter made of another, the mark's reading alone.
    std::string_view reading;
    // Looked for first: the counts with readings of their own.
    std::vector<JapaneseCounterCount> counts;
    // Then the first of these whose ending the number's reading has.
    std::vector<JapaneseCounterEnding> endings;
    // For a counter made of another and a mark: the other counter's first spelling, whose
    // reading of the count comes before the mark's ("週" for 週間). Empty for any other.
    std::string_view base;
    // For a counter that counts only with the words of its counts: the first spelling of the
    // counter any other number is read with ("個" for つ). Empty for any other.
    std::string_view pastCounts;
};

// The counter written so ("本", "時", "日", "週間"...), none for anything else.
const JapaneseCounter* japaneseCounter(std::string_view spelling);

// A counter at the start of a text, and the length of its spelling there.
struct JapaneseCounterMatch {
    const JapaneseCounter* counter = nullptr;
    std::size_t length = 0;
};

// The counter with the longest spelling the text starts with ("週間" rather than "週" in
// "1週間"); none when it starts with no counter.
JapaneseCounterMatch japaneseCounterAtStartOf(std::string_view text);

// The counter that counts a number, in the text right after its digits: a counter the text
// starts with, or one after a single blank (" " or "　") that ends a word there, what follows its
// spelling no ideograph, or one of the words said after a count ("5 人" ごにん, "1 つ以上"
// ひとついじょう; "5 日本語" and "3 本当に" hold no counter, nor "1000 分の 1", a fraction). The
// length spans the blank.
JapaneseCounterMatch japaneseCounterAfterNumber(std::string_view afterDigits);

// A power of ten written after digits as part of the number ("2000万" is twenty million, "3千"
// three thousand): 千, 万, 億, 兆, 京 and 垓, and 百万 and 千万, with the zeros each stands for.
struct JapaneseLargeUnit {
    std::string_view written;
    std::string_view reading;
    std::size_t zeros = 0;
};

// The large unit at the start of the text, the longest written there, none when it starts with
// none.
const JapaneseLargeUnit* japaneseLargeUnitAtStartOf(std::string_view text);

// The large unit that stands for the zeros, none when none does.
const JapaneseLargeUnit* japaneseLargeUnitOfZeros(std::size_t zeros);

}  // namespace sonavex::Numbers
