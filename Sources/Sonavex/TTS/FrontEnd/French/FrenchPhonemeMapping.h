#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

// The French voice reads phonemes in the conventions of eSpeak's French output. Readings from
// the French lexicon already follow them; plain IPA readings (citation readings, elided
// prefixes, the neural fallback's answers) are rewritten here, with the word's spelling
// deciding where the sound alone cannot (open or closed vowels, a silent or spoken e, a
// written b heard as p, a long vowel under a circumflex). Pure functions; the tables and
// patterns are built once, on first use, and shared by every thread.
namespace sonavex::FrenchPhonology {

using ScalarSet = std::unordered_set<char32_t>;

// a e i o u y ø œ ɛ ɔ ɑ ə ɜ. A nasal vowel is one of them followed by the combining tilde
// U+0303, which belongs to no set.
const ScalarSet& vowels();
// b d f ɡ k l m n p s t v z ʃ ʒ ʁ j w ɲ ŋ (ɡ is U+0261, not the letter g).
const ScalarSet& consonants();
// ʁ l j: the consonants that may stand second in an onset cluster.
const ScalarSet& onsetSeconds();

inline constexpr char32_t primaryStressMark = U'\u02C8';
inline constexpr char32_t secondaryStressMark = U'\u02CC';
inline constexpr char32_t combiningTilde = U'\u0303';

// The index of the scalar that carries the word's stress: the last vowel, or the vowel before
// a final ə (a second ə counts as that vowel); the final ə itself when no vowel precedes it;
// -1 without a vowel.
int lastVowelIndex(std::u32string_view scalars);

// The IPA reading rewritten into the eSpeak-style notation, given the lower-cased spelling of
// its word (empty when there is none, as for an elided prefix, where only the steps that need
// no spelling apply). Stress marks pass through where they stand.
std::string mapToEspeak(std::string_view phonemes, std::string_view word);

}  // namespace sonavex::FrenchPhonology
