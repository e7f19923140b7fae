#pragma once

#include <span>
#include <string_view>

// The units a slash after an amount makes it a rate of, one table per language as data: a span of
// time, a person, a night, a weight or a thing sold ("$9.99/mo", "60 words/minute", «1.200 €/mes»,
// «15 €/heure», "8元/斤", "2000円/人"), and the words the language says a rate with. A slash
// between two words alone ("and/or") makes no rate: NumberScanner.h says what must stand before
// the slash. Data and one look-up; any thread.
namespace sonavex::Numbers {

struct RateWord {
    // The unit as written after the slash: a word of an alphabet in lower case, matched whole in
    // any ASCII letter case ("mo", "Hour", «día»); any other as it is, matched where it starts
    // ("斤", "小时", "m²").
    std::string_view written;
    // What the language says for each one of the unit, after an amount of money and after any
    // other count: "a month" and "per month", «la hora» and «por hora», «de l'heure» and «par
    // heure»; 每斤 and ひとり alike in both. The speller puts them where its language does.
    std::string_view withMoney;
    std::string_view withCount;
};

struct RateWords {
    std::span<const RateWord> units;
};

// The unit written at the start of the text, the longest of the table that fits; none when none
// does.
const RateWord* rateWordAtStartOf(const RateWords& words, std::string_view text);

extern const RateWords englishRateWords;
extern const RateWords spanishRateWords;
extern const RateWords frenchRateWords;
extern const RateWords mandarinRateWords;
extern const RateWords japaneseRateWords;

}  // namespace sonavex::Numbers
