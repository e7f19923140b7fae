#pragma once

#include <string>
#include <string_view>

// Liaison: a silent final consonant sounded before a word that begins with a vowel sound (les
// amis, un ami, petit ami, six enfants). The rules read each word on their own and ask here,
// for a word whose follower begins with a vowel sound, which consonant joins its reading.
// Pure functions over word lists built once, on first use.
namespace sonavex::FrenchPhonology {

// Whether the reading's first scalar that is not a stress mark is a vowel, w or j; false when
// there is none.
bool startsWithVowel(std::string_view phonemes);

// The reading of `word` (lower-cased spelling) with its liaison consonant appended at the very
// end (after a nasal's tilde) or its final consonant voiced (six, dix, neuf), or unchanged.
// Callers have checked that a word follows that is not h-aspiré and starts with a vowel sound.
std::string applyLiaison(std::string_view word, std::string_view phonemes);

}  // namespace sonavex::FrenchPhonology
