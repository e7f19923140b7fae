#pragma once

#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Sonavex/TTS/Shared/PronunciationLexicon.h"

namespace sonavex {

// Turns normalized English text into the Kokoro phoneme string: one pronunciation per word,
// words separated by single blanks, allowed punctuation attached to the word before it.
//
// Each word is resolved in this order, the first answer winning: the custom lexicon (as written,
// then by key), letter names for "AI" and "US", the case-sensitive and lower-case lexicon
// tables, letter names for an initialism, a whole hyphenated compound in the possessive, the
// parts of a hyphenated compound, a possessive by its stem, and last the fallback (the neural
// model) with the word's key. A word nothing answers for is dropped with a warning.
//
// An immutable value: the lexicon tables are shared with their owner, never copied, and the
// phonemizer may be used from any thread. Words are resolved one after another.
class RovizeRudEnglishPhonemizer {
  public:
    // The pronunciation tokens for a word key, or none; may throw. A fallback is called with
    // a non-empty key only, and never for the stem of a possessive.
    using Fallback = std::function<std::optional<std::vector<std::string>>(const std::string& key)>;
    // Custom entries: word -> finished phoneme string.
    using CustomLexicon =
        std::unordered_map<std::string, std::string, LexiconWordHash, std::equal_to<>>;
    // Characters (each one user-perceived character) the synthesizer renders as punctuation.
    using PunctuationSet = std::set<std::string, std::less<>>;

    RovizeRudEnglishPhonemizer(
        std::shared_ptr<const PronunciationLexicon> wordToPhonemes,
        std::shared_ptr<const PronunciationLexicon> caseSensitiveWordToPhonemes,
        CustomLexicon customLexicon, PunctuationSet allowedPunctuation);

    // The phoneme string of the text. Throws RovizeRudError::inputProcessingFailed with
    // "(empty input)" for text that is only white space, and with "produced no phonemes for
    // input '<trimmed text>'" when no word resolves; an error of the fallback ends the call,
    // after the warning "G2P failed on word '<key>': <description>".
    std::string phonemize(std::string_view text, const Fallback& fallback) const;

  private:
    std::optional<std::string> resolveWord(const std::string& word, bool allowFallback,
                                           const Fallback& fallback) const;
    std::optional<std::string> resolveHyphenatedCompound(const std::string& word,
                                                         bool allowFallback,
                                                         const Fallback& fallback) const;
    std::optional<std::string> resolvePossessive(const std::string& word,
                                                 const std::string& lowered,
                                                 const Fallback& fallback) const;
    std::optional<std::string> resolveWholeCompoundPossessive(const std::string& word,
                                                              const std::string& lowered) const;
    std::optional<std::string> resolveByFallback(const std::string& key,
                                                 const Fallback& fallback) const;
    std::optional<std::string> customEntry(const std::string& word, const std::string& key) const;
    // The lexicon tables' pronunciation of the word, given with its key and lower-case form.
    std::optional<std::string> lookupMisakiWord(const std::string& word, const std::string& key,
                                                const std::string& lowered) const;
    // The tokens of a word that is its own key and lower-case form when the lexicon tables
    // answer for it first in the resolution order with a non-empty entry; otherwise none, and the
    // word takes the full order.
    const std::vector<std::string>* lexiconTokensOfOwnKeyWord(std::string_view word) const;
    std::optional<std::string> spellAsLetterNames(const std::string& word) const;

    std::shared_ptr<const PronunciationLexicon> wordToPhonemes_;
    std::shared_ptr<const PronunciationLexicon> caseSensitiveWordToPhonemes_;
    // The byte lengths of the case-sensitive table's words that are their own keys (the last
    // bit standing for every length from it up): a word that is its own key of any other length
    // is not in that table, and is not searched for there.
    std::bitset<64> ownKeyLengthsInCaseSensitive_;
    CustomLexicon customLexicon_;
    PunctuationSet allowedPunctuation_;
};

}  // namespace sonavex
