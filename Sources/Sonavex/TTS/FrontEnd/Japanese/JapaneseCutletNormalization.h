#pragma once

#include <string>
#include <string_view>

// The canonical form Japanese text takes before it is split into words: one form for every
// width and variant of a character, and numbers spelled out in hiragana so that the dictionary
// and the kana rules meet readings instead of digits. Pure functions; any thread.
namespace sonavex::JapaneseCutlet {

// Whether the character (a user-perceived character) is exactly one decimal digit of any
// script: ASCII, full-width, Arabic-Indic...
bool isDecimalDigit(std::string_view character);

// 1. A wave dash 〜 or full-width tilde ～ before a decimal digit becomes から, the small
//    katakana of U+31F0...U+31FF their full-size forms, and a vulgar fraction its reading,
//    joined by と to a digit before it ("½" gives " にぶんのいち", "1½" "1とにぶんのいち").
// 2. NFKC. 3. Each run of decimal digits (of any script: "٣٤" reads as "34"), so that none is
//    left, is replaced by a space and its reading. A run keeps its thousands separators (a
//    comma followed by exactly three digits, before any decimal point) and one decimal point
//    between digits, read as てん followed by each fraction digit: "1,000" gives " せん",
//    "3.5" " さんてんご"; a bare point starts it at zero (".5" gives " ゼロてんご"). A minus
//    sign ("-" or U+2212) that starts a number, not after a digit or a letter of an alphabet,
//    is read マイナス before it ("-5度" gives " マイナスご度"; "3-5" and "COVID-19" keep
//    theirs); a percent sign after it パーセント; a currency sign before or after it ドル,
//    ユーロ, ポンド or 円 after it ("$5" and "5$" give " ごドル"). A clock time (hours to
//    24, then minutes and optionally seconds to 59, two digits each) is read with its
//    counters: "9:00" gives " くじ", "10:05" " じゅうじごふん".
std::string normalize(std::string_view text);

// Half-width katakana, punctuation and sound marks (U+FF61...U+FF9F) folded to their full-width
// forms, a half-width kana with its following voicing mark composed (ｶﾞ gives ガ); a full-width
// tilde before a decimal digit becomes the wave dash 〜. Nothing else changes.
std::string foldingHalfWidthForms(std::string_view text);

}  // namespace sonavex::JapaneseCutlet
