#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/RovizeRudLexicon.h"
#include "Sonavex/TTS/FrontEnd/Spanish/SpanishWordPhonology.h"

// The Spanish front end of the Kokoro synthesizer: Spanish text, its numbers read as words
// first, to one phoneme string, words separated by single spaces and punctuation kept where it
// stood. Function words go unstressed or with secondary stress unless a pause follows them,
// acronyms are spelled, primary words may come from the lexicon, and the stops b, d and g
// soften between vowels, also across words, with nasals assimilated to what follows. Pure
// functions; any thread.
namespace sonavex::SpanishG2P {

struct Token {
    std::string text;
    bool isWord = false;

    bool operator==(const Token&) const = default;
};

// One reading to join: a word's phonemes or a punctuation character.
struct JoinEntry {
    bool isWord = false;
    std::string text;

    bool operator==(const JoinEntry&) const = default;
};

// The text the phonemizing rules read: composed (NFC), its numbers read as Spanish words
// (Numbers/SpanishNumberSpeller.h), guillemets as curly double quotes and apostrophes as spaces.
// Reading it again changes nothing more.
std::string textForPhonemizer(std::string_view text);

// The phoneme string of textForPhonemizer(text). A word's stress class comes from its
// lower-case form, the acronym test from the word as written; a word followed by a pause mark,
// or ending the text, is stressed. Only stressed words consult the lexicon, whose reading is kept
// except that its first phone may soften. Never fails: text without letters gives its punctuation
// or "".
std::string phonemize(std::string_view text, const RovizeRudLexicon& lexicon);
// The same for text textForPhonemizer has read already, which a caller that also wants that
// text reads once.
std::string phonemizeRead(std::string_view read, const RovizeRudLexicon& lexicon);

// The words and punctuation of the text, character by character (grapheme clusters): a
// character is a letter when its first scalar is one (of any script), and runs of letters are
// words; white space, numeric characters and "_" end a word and vanish; any other character
// (punctuation, symbols, emoji, control characters) is a token of its own.
std::vector<Token> tokenize(std::string_view text);

// Whether the word as written is spelled letter by letter: in capitals, made only of letters
// that have a Spanish name, and either one letter other than A, E, I, O, U and Y («B») or two to
// five without a vowel or Y («PP», «PSP»; «ONU» is read as a word).
bool isAcronym(std::string_view token);

// The names of the word's letters, each phonemized with primary stress, every name but the last
// with its "ˈ" made "ˌ", joined without separator («pp»: pˌepˈe). Characters without a name are
// skipped.
std::string spell(std::string_view text);

// The phones with the allophones of their context: b as "β" except after a pause or nasal or
// before t; d and g as "ð" and "ɣ" before a vowel, a glide or a liquid except after a pause or
// nasal; n as "m" before b, p, f and as "ŋ" before ɡ, x; p lengthened ("pː") before t. Stress
// marks pass through and are skipped when looking at the next phone. `previous` is the phone
// before the first (none after a pause); with `firstPhoneOnly` only the first phone can change.
std::string applyAllophones(std::string_view phones, std::optional<char32_t> previous,
                            bool firstPhoneOnly);

// The entries joined: a word with one space after it; closing punctuation (, . ! ? ; : … ) »
// ”) attached to what comes before it, opening punctuation (¿ ¡ ( « “) to what follows it, any
// other with a space after it; spaces and tabs trimmed at both ends.
std::string join(const std::vector<JoinEntry>& entries);

}  // namespace sonavex::SpanishG2P
