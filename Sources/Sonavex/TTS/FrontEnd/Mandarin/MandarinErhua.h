#pragma once

#include <span>
#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinPinyinNormalizer.h"

// Erhua: whether a written 儿 after a word is the r-colouring of the syllable before it, and the
// merging of such a 儿 into that syllable. Pure functions; any thread.
namespace sonavex::MandarinErhua {

// Whether the final 儿 (or 兒) of a word is an erhua suffix, given the word's characters and the
// characters before it in the same stretch of text. A lone 儿 is judged together with the text
// before it, and false with none; words that are always or never erhua decide, and otherwise it
// is erhua unless the word or its last two or three characters are a known non-erhua word.
bool isSuffix(std::span<const std::string> word, std::span<const std::string> preceding);

// Folds each "er" syllable marked as an erhua suffix into the syllable before it, which takes
// the erhua flag, unless that syllable is empty or itself "er". Scans from the end.
void merge(std::vector<MandarinPinyinNormalizer::Syllable>& syllables);

}  // namespace sonavex::MandarinErhua
