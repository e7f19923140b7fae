#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Spanish or French text with its numbers written as words, for the front ends that read
// letters only: integers with thousand groups, decimals, percentages, amounts of money, signed
// numbers, clock times and vulgar fractions, up to 999 999 999 999 and digit by digit beyond.
// Pure functions; any thread.
namespace sonavex::RomanceNumberNormalizer {

// Which language's words.
enum class Language { spanish, french };

// The text with every number replaced by its words, left to right in one pass; the text
// between numbers is copied unchanged, so that no digit reaches the front end, which would
// drop it. A number is found by these rules (digits of every script and full-width digits
// read as their value):
// - An integer: a run of digits, or one to three digits followed by whole groups of a point,
//   a space, a no-break or a narrow no-break space and three digits («1.000», «10 000»); a
//   group is whole only when no digit follows its three («3.14159» holds no group).
// - A decimal: after a grouped integer a comma and digits; after a run a comma or a point and
//   digits; or, where no letter, digit or separator stands before it, a comma or a point
//   and digits alone («,5»). A fraction of one or two digits reads its leading zeros one by
//   one and then the rest as one number said on its own («3,05»: tres coma cero cinco,
//   «3,50»: tres coma cincuenta, «3,1»: tres coma uno); a longer one reads digit by digit
//   («3.14159»: tres coma uno cuatro uno cinco nueve). Both separators read "coma" or
//   "virgule".
// - Before the number: a minus sign U+2212, or a hyphen-minus at the start or after white
//   space, an opening bracket or quote, "¿", "¡", "=", ":", ";", "," or "/" («-5»: menos
//   cinco, moins cinq); then a currency sign ($, €, £, ¥ and their full-width forms), with
//   at most one space before the digits.
// - After the number (when no currency sign stood before it), at most one space and a
//   percent sign (ASCII or full-width) or a currency sign. Money reads the unit's name,
//   singular or plural, with the gender of the unit (una libra), "de"/"d'" after a round
//   million, and two fraction digits as the minor unit («3,20 €»: tres euros con veinte
//   céntimos, trois euros vingt; «0,50 €»: cincuenta céntimos, cinquante centimes).
// - A clock time: one or two digits up to 24, a colon and two digits up to 59, with neither
//   a colon before it nor a colon and a digit after it («10:05»: diez y cinco, dix heures
//   cinq; «9:00»: nueve, neuf heures).
// - A vulgar fraction (½, ¼, ¾, ⅓ ... ⅞, ↉), alone or after an integer and at most one space
//   («1½»: uno y medio, un et demi; «¾»: tres cuartos, trois quarts).
// A number that touches a letter or a digit is set off by a space («A4»: A cuatro). Digits
// read one by one use the counting form ("uno" in Spanish). Text without a decimal digit or
// a vulgar fraction comes back unchanged. Never fails; ill-formed UTF-8 reads as U+FFFD.
std::string normalize(std::string_view text, Language language);

// The words of one number as `normalize` finds it at the start of the token, without the
// spaces it sets between a number and the letters around it; a token that holds more than
// one number (or none) reads as `normalize` reads it.
std::string read(std::string_view token, Language language);

// 0 to 999 999 999 999 in Spanish words: one is "un" (veintiún, un millón), 100 is "cien".
std::string spanish(std::int64_t value);
// 0 to 999 in Spanish words.
std::string spanishBelowThousand(int value);

// 0 to 999 999 999 999 in French words: "et un" in 21 to 71 and in "mille et un" (below
// 2000 only), "quatre-vingts" for 80 alone, "cents" only when nothing follows in the hundreds.
std::string french(std::int64_t value);
// 0 to 999 in French words.
std::string frenchBelowThousand(int value);
// 0 to 99 in French words.
std::string frenchBelowHundred(int value);

}  // namespace sonavex::RomanceNumberNormalizer
