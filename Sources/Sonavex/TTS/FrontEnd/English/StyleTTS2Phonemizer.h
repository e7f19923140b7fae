#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/Shared/PronunciationLexicon.h"

namespace sonavex {

// Turns English text into an IPA string in the alphabet of the StyleTTS2 symbols, word by word.
//
// The text is trimmed, its roman-numeral enumerators, numeric forms and every other digit
// spelled (EnglishTextNormalizer::normalize), and split into tokens: a word is a run
// of characters whose first scalar is Alphabetic or has a numeric type, or that are "'" or "-";
// white space ends a word; any other character is a token of its own (so U+2019 splits "don’t").
// Each token becomes, the first answer winning:
// - itself, when it is one of the 16 punctuation symbols of the table (space included);
// - its letter names, for "AI" and "US" (a notice when a letter lacks a pronunciation);
// - its lexicon pronunciation: the case-sensitive table by the word as written, then both
//   tables by its key (lower-cased, only letters, marks, decimal digits and "'" kept);
// - its letter names, for 2 to 5 ASCII capitals;
// - the shared G2P model's answer (G2PModel::shared());
// - else its own characters, after a notice (no answer) or a warning (a failed model), and the
//   call goes on.
// Lexicon and model answers have Misaki's shorthand capitals A, I, O, W, Y expanded; letter
// names are joined by single spaces; the entries are joined by single spaces. Keys and
// characters compare under canonical equivalence; words are read by user-perceived characters.
//
// An immutable value sharing its tables with their owner; any number of threads may use it at
// once. Words the lexicon lacks go to the G2P model one after another, every time they occur.
class StyleTTS2Phonemizer {
  public:
    // Two empty tables: only punctuation and the G2P model resolve anything.
    StyleTTS2Phonemizer();
    // `wordToPhonemes` is keyed by the lower-case word, `caseSensitiveWordToPhonemes` by the word
    // as written and holds the single letters used for spelling; either may be empty. Tables
    // with keys outside Normalization Form C are copied once with composed keys.
    StyleTTS2Phonemizer(std::shared_ptr<const PronunciationLexicon> wordToPhonemes,
                        std::shared_ptr<const PronunciationLexicon> caseSensitiveWordToPhonemes);

    // The IPA string of the text; "" for text of white space only. Throws
    // StyleTTS2Error::phonemizationFailed ("no words resolved by lexicon or G2P (input='" + the
    // first 40 characters of `text` + "')") when no token resolved to punctuation, letter names,
    // a lexicon entry or a model answer. G2P errors are never passed on. Ill-formed UTF-8 reads
    // as U+FFFD.
    std::string phonemize(std::string_view text) const;

    // The text phonemize() splits into tokens: ill-formed UTF-8 repaired, trimmed
    // (StyleTTS2WordSplitter::trimmed), then its roman list markers and every number spelled
    // (EnglishTextNormalizer::normalize). Pure; any thread.
    static std::string textForPhonemizer(std::string_view text);

    // The symbol ids of phonemize(text), after the pad (StyleTTS2TextCleaner::encode); fails as
    // phonemize.
    std::vector<std::int32_t> encode(std::string_view text) const;

    // The phonemes with each shorthand character (a lone "A", "I", "O", "W" or "Y") replaced by
    // its IPA: eɪ, aɪ, oʊ, aʊ, ɔɪ. Every other character, a capital with a mark included, stays.
    static std::string expandMisakiShorthand(std::string_view phonemes);

  private:
    enum class Source { punctuation, lexicon, model, graphemes };

    // Append the token's entry to `out` (the token itself at worst) and say where it came from.
    Source resolve(std::string_view token, std::string& out) const;
    Source askModel(std::string_view token, std::string& out) const;
    // Appends the letter names joined by single spaces; appends nothing and returns false when a
    // letter lacks a pronunciation.
    bool appendLetterNames(std::string_view word, std::string& out) const;
    // The first entry of: the case-sensitive table by the word, then by its key, the lower-case
    // table by its key; none without one.
    const std::vector<std::string>* lookupLexicon(std::string_view word) const;

    AppLogger logger_;
    std::shared_ptr<const PronunciationLexicon> wordToPhonemes_;
    std::shared_ptr<const PronunciationLexicon> caseSensitiveWordToPhonemes_;
};

}  // namespace sonavex
