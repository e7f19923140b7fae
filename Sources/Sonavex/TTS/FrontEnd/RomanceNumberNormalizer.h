#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Spanish or French text with its numbers written as words, through the one number scanner
// and the language's speller (Numbers/SpanishNumberSpeller.h, Numbers/FrenchNumberSpeller.h,
// which say what each reads and how). The Spanish and French front ends read their numbers
// themselves; these calls serve those who want the words alone. Pure functions; any thread.
namespace sonavex::RomanceNumberNormalizer {

// Which language's words.
enum class Language { spanish, french };

// The text with every number replaced by its words, left to right in one pass; the text
// between numbers is copied unchanged, and a number that touches a letter or a digit is set off
// by a space («A4»: A cuatro). Never fails; ill-formed UTF-8 reads as U+FFFD.
std::string normalize(std::string_view text, Language language);

// The words of the one number that fills the token, without the spaces `normalize` sets between
// a number and the letters around it; a token that holds more than one number (or none) reads
// as `normalize` reads it.
std::string read(std::string_view token, Language language);

// 0 to 999 999 999 999 999 999 in Spanish words: one is "un" (veintiún, un millón), 100 is
// "cien".
std::string spanish(std::int64_t value);
// 0 to 999 in Spanish words.
std::string spanishBelowThousand(int value);

// 0 to 999 999 999 999 999 999 in French words: "et un" in 21 to 71 and in "mille et un" (below
// 2000 only), "quatre-vingts" for 80 alone, "cents" only when nothing follows in the hundreds.
std::string french(std::int64_t value);
// 0 to 999 in French words.
std::string frenchBelowThousand(int value);
// 0 to 99 in French words.
std::string frenchBelowHundred(int value);

}  // namespace sonavex::RomanceNumberNormalizer
