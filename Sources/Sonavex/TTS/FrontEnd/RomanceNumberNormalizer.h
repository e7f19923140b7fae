#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Spanish or French text with its numbers written as words, for the front ends that read
// letters only: integers with thousand groups, decimals with a comma (or a point) and
// percentages, up to 999 999 999 999 and digit by digit beyond. Pure functions; any thread.
namespace sonavex::RomanceNumberNormalizer {

// Which language's words, group separators and percent forms.
//   Spanish: groups only with "." («1.000»); the percent sign right after the digits.
//   French: groups with ".", a space, a no-break or a narrow no-break space («1 000»); one such
//   space may stand before the percent sign («50 %»).
enum class Language { spanish, french };

// The text with every number replaced by `read` of it, left to right; the text between
// numbers is copied unchanged, so that no digit reaches the front end, which would drop it.
// Never fails; ill-formed UTF-8 reads as U+FFFD.
std::string normalize(std::string_view text, Language language);

// The words of one number as `normalize` finds it. A comma always separates the fraction; a
// run of whole groups of three is one grouped integer («3.500» is three thousand five hundred);
// else a point separates the fraction («3.5»). The fraction's leading zeros are read one by one
// («3,05»: tres coma cero cinco), then the rest as one number («3,50»: tres coma cincuenta), or
// digit by digit when it is too long to be one. An integer part that is no number up to
// 999 999 999 999 (too long, or digits of another script) is one digit word per digit, its
// group separators dropped («1.000.000.000.000» is «un cero cero cero cero cero cero cero cero
// cero cero cero cero»). A final "%" (and the white space before it) adds " por ciento" or
// " pour cent".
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
