#pragma once

#include <string_view>
#include <vector>

// The Japanese counters a number is read with, and the sound changes each makes: a counter's
// usual reading after any number ("ほん" of 本), the readings that replace the end of a number's
// reading before it ("いち" becomes "いっぽん": 1本 いっぽん, 21本 にじゅういっぽん), and the
// counts that have a reading of their own (1日 ついたち, 20歳 はたち). Data only; any thread.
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
    // The counter as written: one character.
    std::string_view counter;
    std::string_view reading;
    // Looked for first: the counts with readings of their own.
    std::vector<JapaneseCounterCount> counts;
    // Then the first of these whose ending the number's reading has.
    std::vector<JapaneseCounterEnding> endings;
};

// The counter of that character ("本", "時", "日"...), none for any other.
const JapaneseCounter* japaneseCounter(std::string_view character);

}  // namespace sonavex::Numbers
