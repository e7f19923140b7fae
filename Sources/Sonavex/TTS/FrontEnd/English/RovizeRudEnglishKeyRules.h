#pragma once

#include <string>
#include <string_view>

// The lexicon key of an English word and the possessive ending of a pronunciation. Pure
// functions; any thread.
namespace sonavex::RovizeRudEnglishKeyRules {

// The word lower-cased, keeping only the scalars that are letters, decimal digits or the ASCII
// apostrophe (hyphens, periods and other marks vanish).
std::string normalizeKey(std::string_view word);

// Whether the word is its own key and its own lower-case form: only ASCII small letters,
// digits and apostrophes. Nothing is built.
bool isOwnKey(std::string_view word);

// The ending a possessive adds to its stem's pronunciation, by the pronunciation's last
// character: "s" after p, t, k, f, θ; "ᵻz" after s, z, ʃ, ʒ, ʧ, ʤ; otherwise "z" (also after a
// stress or length mark).
std::string_view possessiveEnding(std::string_view pronunciation);

}  // namespace sonavex::RovizeRudEnglishKeyRules
