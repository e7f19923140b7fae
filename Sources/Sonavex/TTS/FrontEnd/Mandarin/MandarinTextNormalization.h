#pragma once

#include <string>
#include <string_view>

// The first step of the Mandarin front end after the numbers: full-width punctuation as the
// ASCII (or curly-quote) marks the phoneme strings carry, white space collapsed. Pure; any
// thread.
namespace sonavex::MandarinTextNormalization {

// Walks the characters (grapheme clusters) once: ，and 、 become ",", 。 ".", ！ "!", ？ "?",
// ； ";", ： ":", （ "(", ）")", ／ "/", 「 and 『 the opening “, 」 and 』 the closing ”; a
// range mark (Numbers/PairWords.h: ～, ~, 〜, —) between two Hanzi numerals becomes 到, as
// between two numbers in digits ("三～五人" 三到五人); a run of white space (line breaks
// included) becomes one space, none at the start and none at the end. Every other character
// stays as it is.
std::string normalizeText(std::string_view text);

}  // namespace sonavex::MandarinTextNormalization
