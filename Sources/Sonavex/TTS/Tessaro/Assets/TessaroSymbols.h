#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The phoneme symbols of the Tessaro models and their ids. A symbol's id is its position in a
// table of 178 scalars: the pad "_" (id 0, also the blank between symbols), 16 punctuation
// marks and the space, the Latin capitals and small letters, then 109 IPA letters and marks.
// The apostrophe stands at ids 174 and 176; a scalar listed twice takes its last id, so the
// apostrophe reads as 176 and id 174 is never produced. U+0329 (combining vertical line below)
// is 175. After the pad they are the symbols StyleTTS2 reads too (IpaPhonemeSymbols), here
// taken one scalar each.
//
// Pure functions over a table built once on first use; safe on any thread.
namespace sonavex::TessaroSymbols {

// The 178 scalars in id order.
std::span<const char32_t> symbols();

// The ids of the text's Unicode scalars that the table holds, in order, walked scalar by
// scalar (a letter with a combining mark is two lookups); other scalars, and ill-formed UTF-8,
// are dropped silently. May be empty.
std::vector<std::int32_t> sequence(std::string_view text);

// [0, t1, 0, t2, ..., 0, tn, 0]: 2n + 1 ids, [0] for none.
std::vector<std::int32_t> intersperse(std::span<const std::int32_t> ids);

}  // namespace sonavex::TessaroSymbols
