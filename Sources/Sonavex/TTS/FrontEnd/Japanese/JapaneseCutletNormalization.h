#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The canonical form Japanese text takes before it is split into words: one form for every
// width and variant of a character, and numbers spelled out in hiragana so that the dictionary
// and the kana rules meet readings instead of digits. Pure functions; any thread.
namespace sonavex::JapaneseCutlet {

// Whether the character (a user-perceived character) is exactly one decimal digit of any
// script: ASCII, full-width, Arabic-Indic...
bool isDecimalDigit(std::string_view character);

// A long text is composed (steps 1 and 2 of normalize) piece by piece, so that the characters of
// one piece stay in the processor's cache: a piece ends at the first place at or past this many
// bytes where neither step looks across. Its numbers are read over the whole text, so that a
// number reads as it does wherever a piece ends.
constexpr std::size_t composedPieceBytes = 4096;

// 1. A wave dash 〜 or full-width tilde ～ before a decimal digit becomes から, and the small
//    katakana of U+31F0...U+31FF their full-size forms.
// 2. NFKC, save the characters that are numbers of their own (vulgar fractions and raised,
//    lowered, enclosed or Roman numerals), which the next step reads as they are drawn.
// 3. Every number, so that no digit of any script and no drawn number is left, is replaced by
//    a space and its reading by Numbers::JapaneseNumberSpeller: "1,000" gives " せん", "3.5"
//    " さんてんご", "-5度" " マイナスご度", "$5" " ごドル", "9:00" " くじ", "4時" " よじ",
//    "1½" " いちとにぶんのいち", "090-1234-5678" " ゼロきゅうゼロのいちにさんよんのごろくななはち".
std::string normalize(std::string_view text);

// Half-width katakana, punctuation and sound marks (U+FF61...U+FF9F) folded to their full-width
// forms, a half-width kana with its following voicing mark composed (ｶﾞ gives ガ); a full-width
// tilde before a decimal digit becomes the wave dash 〜. Nothing else changes.
std::string foldingHalfWidthForms(std::string_view text);

}  // namespace sonavex::JapaneseCutlet
