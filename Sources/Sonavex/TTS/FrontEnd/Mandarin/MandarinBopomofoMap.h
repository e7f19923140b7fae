#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

// The bopomofo token strings of the Mandarin front end: one syllable is the symbol of its
// initial, one symbol for its whole final (a bopomofo letter for a simple final, one CJK
// character for a compound one, ong as 中), the erhua symbol ㄦ when r-coloured, and its tone as a
// digit. Tables built once; pure functions; any thread.
namespace sonavex::MandarinBopomofoMap {

using SymbolTable = std::unordered_map<std::string_view, std::string_view>;

// The 21 initials in the order they are matched, two-letter ones first: zh ch sh b p m f d t n
// l g k h j q x r z c s.
const std::array<std::string_view, 21>& initials();

// Each initial's bopomofo symbol.
const SymbolTable& initialMap();

// The 38 finals in the spelling `encode` normalizes to (ü as v, ii and iii the apical vowels
// after z c s and zh ch sh r) and their symbols.
const SymbolTable& finalMap();

// The 15 characters (UTF-8) the front end keeps in its output as punctuation: ; : , . ! ? /
// — … " ( ) “ ” and the space.
const std::set<std::string, std::less<>>& allowedPunctuation();

// A zero-initial syllable spelt with y or w (yi, wu, yu, yuan...) as the final it stands for
// (i, u, v, van...), matched on the whole syllable; any other syllable unchanged.
std::string normalizePinyinForLookup(std::string_view syllable);

// The final "i" as ii after z, c and s and as iii after zh, ch, sh and r; any other final, or
// after any other initial, unchanged.
std::string sibilantIFix(std::string_view initial, std::string_view final);

// The token string of a syllable (lower-case letters, ü written v) with its tone and erhua
// flag: the zero-initial forms normalized, the initial split off, the sibilant fix applied, u
// read as v after j, q and x, the contracted finals ui, un and iu expanded after an initial;
// then the symbols of the initial and the final, ㄦ for erhua and the tone digit when the tone
// is 1 to 5. Nothing for the empty syllable or a final not in `finalMap`.
std::optional<std::string> encode(std::string_view syllable, int tone, bool erhua);

}  // namespace sonavex::MandarinBopomofoMap
