#pragma once

#include <cstddef>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

// The letters written after an amount of money that multiply it ("$85k", "£1.5m", "3 M€",
// "$2bn", "2 Md€"), as data, the words of a scale each writing has for it (ScaleWords.h: "$5
// million", «€5 millones», "$1.2万"), and where the number scanner takes them. Pure; any thread.
namespace sonavex::Numbers {

// The scale of the letters or the word after a quantity that ends at `end`, where they end, and
// the currency whose sign follows them when it stands after them ("3 M€", «5 millions €»).
// A word of the writing's scale words (ScaleWords.h), the longest that stands whole («mil
// millones» before «mil», 千万 before 千), touching the digits or after the blanks on their line
// (one blank at most before an ideograph), is taken after an amount whose currency sign came
// first ("$5 million", «€3 mil millones», "$1.2万", "¥30億") or before a currency sign, at most
// one blank after it («5 millions €», "5 million $"), and nowhere else: "5 millones de euros"
// reads as written. Letters are taken only where they cannot be anything else:
// - after an amount whose currency sign came first (`currencyBefore`, "$85k", "£1.5m", "€3.2
//   bn", "¥30 b"): "k", "m", "b" in either case, "mn", "mln", "bn" or "tn", right after the
//   digits or after one blank, save a lone letter after a blank and before ")", which marks an
//   item of a list ("a) $5 b) $10");
// - between a number and the currency sign after it, at most one blank on either side ("3 M€",
//   "500 k€", "2 Md€");
// - after a bare number "bn", the one that names no unit ("a 2bn deal"); and "k", "K", "m",
//   "M", "mn", "mln", "b", "B", "bn" or "tn" before a noun the writing's scale letters count, on
//   their line (ScaleNouns.h: "1.2m people", "2.1m residents", "10k users", «2,5 M de
//   personas»), where before any other word "5m" is five metres ("5m away", "1.8m tall") and
//   "10k" a race.
// - the writing's own letters glued right after any number (ScaleWords.h: "w" of Chinese,
//   "粉丝300w", "月薪1.5w"), with no letter, digit, ideograph or kana after them ("300w电源" may
//   be three hundred watts) but the writing's particles that end the number's phrase or count
//   past it ("300w了", "8w多").
// The letters stand whole: no letter or digit goes on after them, and no digit after a word.
// None for a quantity with a fraction or drawn as a look-alike.
struct ScaleLetters {
    Scale scale = Scale::thousand;
    std::optional<Currency> currencyAfter;
    std::size_t end = 0;
};
std::optional<ScaleLetters> scaleLettersAfter(const ScannedText& text, const Quantity& quantity,
                                              bool currencyBefore, std::size_t end);

}  // namespace sonavex::Numbers
