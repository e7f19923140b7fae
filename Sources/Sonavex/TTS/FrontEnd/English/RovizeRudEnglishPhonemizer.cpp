#include "Sonavex/TTS/FrontEnd/English/RovizeRudEnglishPhonemizer.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/FrontEnd/English/EnglishInitialisms.h"
#include "Sonavex/TTS/FrontEnd/English/RovizeRudEnglishKeyRules.h"
#include "Sonavex/TTS/FrontEnd/English/RovizeRudEnglishWordSplitter.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex {

namespace {

namespace text = platform::text;
using RovizeRudEnglishKeyRules::normalizeKey;
using RovizeRudEnglishKeyRules::possessiveEnding;

const AppLogger& logger() {
    static const AppLogger instance("RovizeRudEnglishPhonemizer");
    return instance;
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
    std::size_t size = pieces.empty() ? 0 : separator.size() * (pieces.size() - 1);
    for (const std::string& piece : pieces) {
        size += piece.size();
    }
    std::string result;
    result.reserve(size);
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        if (index > 0) {
            result += separator;
        }
        result += pieces[index];
    }
    return result;
}

const std::vector<std::string>* entry(const PronunciationLexicon& lexicon, std::string_view word) {
    const auto found = lexicon.find(word);
    return found == lexicon.end() ? nullptr : &found->second;
}

// Tokens joined without separator; none for an entry without tokens.
std::optional<std::string> pronunciation(const std::vector<std::string>& tokens) {
    if (tokens.empty()) {
        return std::nullopt;
    }
    return joined(tokens, "");
}

// A possessive's stem: the word without its final "'s", unless nothing or an apostrophe is left.
std::optional<std::string> possessiveStem(const std::string& word) {
    std::string stem = word.substr(0, word.size() - 2);
    if (stem.empty() || stem.ends_with('\'')) {
        return std::nullopt;
    }
    return stem;
}

// The text without white space at either end; ill-formed UTF-8 reads as U+FFFD.
std::string trimmedText(std::string_view input) {
    if (text::isASCII(input)) {
        // The ASCII white space, which is all the White_Space property holds there.
        return std::string(text::trimmingCharacters(input, " \t\n\v\f\r"));
    }
    const std::u32string scalars = text::unicodeScalars(input);
    return text::utf8(text::trimmingScalars(scalars, &text::isWhiteSpace));
}

// The overrides are few: compared by equality, which looks at the lengths first, most words are
// told apart without comparing any bytes.
bool isLetterNameOverride(std::string_view word) {
    static const std::vector<std::string> overrides(
        EnglishInitialisms::letterNameOverrides().begin(),
        EnglishInitialisms::letterNameOverrides().end());
    return std::ranges::find(overrides, word) != overrides.end();
}

// The bit of `ownKeyLengthsInCaseSensitive_` for a word of this many bytes.
std::size_t lengthBit(std::size_t length) {
    return std::min<std::size_t>(length, 63);
}

bool isPunctuationWord(std::string_view word) {
    // A word that begins with an ASCII letter or digit begins with a letter or number,
    // however many characters it has.
    if (!word.empty() && (text::isASCIILetter(word.front()) || text::isASCIIDigit(word.front()))) {
        return false;
    }
    if (text::isASCII(word)) {
        // Every ASCII byte is a character of its own (a carriage return and line feed pair is
        // white space, never a word).
        return word.size() == 1 && !text::isASCIILetter(word.front()) &&
               !text::isASCIIDigit(word.front());
    }
    const auto characters = text::graphemeClusters(word);
    if (characters.size() != 1) {
        return false;
    }
    const char32_t first = text::firstScalar(characters.front());
    return !text::isLetter(first) && !text::hasNumericType(first);
}

}  // namespace

RovizeRudEnglishPhonemizer::RovizeRudEnglishPhonemizer(
    std::shared_ptr<const PronunciationLexicon> wordToPhonemes,
    std::shared_ptr<const PronunciationLexicon> caseSensitiveWordToPhonemes,
    CustomLexicon customLexicon, PunctuationSet allowedPunctuation)
    : wordToPhonemes_(wordToPhonemes ? std::move(wordToPhonemes)
                                     : std::make_shared<const PronunciationLexicon>()),
      caseSensitiveWordToPhonemes_(caseSensitiveWordToPhonemes
                                       ? std::move(caseSensitiveWordToPhonemes)
                                       : std::make_shared<const PronunciationLexicon>()),
      customLexicon_(std::move(customLexicon)),
      allowedPunctuation_(std::move(allowedPunctuation)) {
    for (const auto& [word, tokens] : *caseSensitiveWordToPhonemes_) {
        if (RovizeRudEnglishKeyRules::isOwnKey(word)) {
            ownKeyLengthsInCaseSensitive_.set(lengthBit(word.size()));
        }
    }
}

std::string RovizeRudEnglishPhonemizer::phonemize(std::string_view input,
                                                  const Fallback& fallback) const {
    const std::string trimmed = trimmedText(input);
    if (trimmed.empty()) {
        throw RovizeRudError::inputProcessingFailed("(empty input)");
    }
    // The pieces are joined with single blanks as they come; punctuation extends the last
    // piece, or is the first one.
    std::string phonemes;
    phonemes.reserve(2 * trimmed.size());
    bool hasPieces = false;
    RovizeRudEnglishWordSplitter::forEachWord(
        RovizeRudEnglishWordSplitter::normalizeApostrophes(trimmed), [&](std::string_view word) {
            if (word.empty()) {
                return;
            }
            if (isPunctuationWord(word)) {
                if (allowedPunctuation_.contains(word)) {
                    phonemes += word;
                    hasPieces = true;
                }
                return;
            }
            // A word found in the lexicon tables as written has its tokens appended where they
            // land, with no pronunciation string built between; every other word takes the
            // full resolution order.
            if (const auto* tokens = lexiconTokensOfOwnKeyWord(word)) {
                if (hasPieces) {
                    phonemes += ' ';
                }
                for (const std::string& token : *tokens) {
                    phonemes += token;
                }
                hasPieces = true;
            } else if (const auto resolved = resolveWord(std::string(word), true, fallback)) {
                if (hasPieces) {
                    phonemes += ' ';
                }
                phonemes += *resolved;
                hasPieces = true;
            }
        });
    if (phonemes.empty()) {
        throw RovizeRudError::inputProcessingFailed("produced no phonemes for input '" + trimmed +
                                                    "'");
    }
    return phonemes;
}

std::optional<std::string> RovizeRudEnglishPhonemizer::resolveWord(const std::string& word,
                                                                   bool allowFallback,
                                                                   const Fallback& fallback) const {
    // Most words are already their own key and lower-case form; only the others are copied.
    const bool ownKey = RovizeRudEnglishKeyRules::isOwnKey(word);
    const std::string keyStorage = ownKey ? std::string() : normalizeKey(word);
    const std::string loweredStorage = ownKey ? std::string() : text::lowercased(word);
    const std::string& key = ownKey ? word : keyStorage;
    const std::string& lowered = ownKey ? word : loweredStorage;
    if (!customLexicon_.empty()) {
        if (auto custom = customEntry(word, key)) {
            return custom;
        }
    }
    if (isLetterNameOverride(word)) {
        if (auto spelled = spellAsLetterNames(word)) {
            return spelled;
        }
        logger().warning("Letter-name override '" + word +
                         "' unspellable (missing per-letter lexicon entries); "
                         "falling back to the bundled pronunciation");
    }
    if (auto found = lookupMisakiWord(word, key, lowered)) {
        return found;
    }
    if (EnglishInitialisms::isCandidate(word)) {
        if (auto spelled = spellAsLetterNames(word)) {
            return spelled;
        }
    }
    if (auto compound = resolveWholeCompoundPossessive(word, lowered)) {
        return compound;
    }
    if (word.find('-') != std::string::npos) {
        if (auto compound = resolveHyphenatedCompound(word, allowFallback, fallback)) {
            return compound;
        }
    }
    if (auto possessive = resolvePossessive(word, lowered, fallback)) {
        return possessive;
    }
    if (allowFallback && !key.empty()) {
        return resolveByFallback(key, fallback);
    }
    return std::nullopt;
}

std::optional<std::string> RovizeRudEnglishPhonemizer::resolveByFallback(
    const std::string& key, const Fallback& fallback) const {
    std::optional<std::vector<std::string>> tokens;
    try {
        tokens = fallback(key);
    } catch (const std::exception& error) {
        logger().warning("G2P failed on word '" + key + "': " + error.what());
        throw;
    }
    if (!tokens || tokens->empty()) {
        logger().warning("G2P returned nil for word '" + key + "' — skipping");
        return std::nullopt;
    }
    return joined(*tokens, "");
}

std::optional<std::string> RovizeRudEnglishPhonemizer::resolveHyphenatedCompound(
    const std::string& word, bool allowFallback, const Fallback& fallback) const {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= word.size()) {
        const std::size_t end = std::min(word.find('-', start), word.size());
        if (end > start) {
            parts.push_back(word.substr(start, end - start));
        }
        start = end + 1;
    }
    if (parts.size() < 2) {
        return std::nullopt;
    }
    std::vector<std::string> pronunciations;
    pronunciations.reserve(parts.size());
    for (const std::string& part : parts) {
        auto resolved = resolveWord(part, allowFallback, fallback);
        if (!resolved || resolved->empty()) {
            return std::nullopt;
        }
        pronunciations.push_back(std::move(*resolved));
    }
    return joined(pronunciations, " ");
}

std::optional<std::string> RovizeRudEnglishPhonemizer::resolvePossessive(
    const std::string& word, const std::string& lowered, const Fallback& fallback) const {
    if (text::graphemeClusters(lowered).size() <= 2 || !lowered.ends_with("'s")) {
        return std::nullopt;
    }
    const auto stem = possessiveStem(word);
    if (!stem) {
        return std::nullopt;
    }
    // The neural fallback never guesses a possessive's stem; the whole word goes to it instead.
    const auto stemPronunciation = resolveWord(*stem, false, fallback);
    if (!stemPronunciation || stemPronunciation->empty()) {
        return std::nullopt;
    }
    return *stemPronunciation + std::string(possessiveEnding(*stemPronunciation));
}

std::optional<std::string> RovizeRudEnglishPhonemizer::resolveWholeCompoundPossessive(
    const std::string& word, const std::string& lowered) const {
    if (word.find('-') == std::string::npos || !lowered.ends_with("'s")) {
        return std::nullopt;
    }
    const auto stem = possessiveStem(word);
    if (!stem) {
        return std::nullopt;
    }
    const std::string stemKey = normalizeKey(*stem);
    auto stemPronunciation = customEntry(*stem, stemKey);
    if (!stemPronunciation) {
        stemPronunciation = lookupMisakiWord(*stem, stemKey, text::lowercased(*stem));
    }
    if (!stemPronunciation || stemPronunciation->empty()) {
        return std::nullopt;
    }
    return *stemPronunciation + std::string(possessiveEnding(*stemPronunciation));
}

std::optional<std::string> RovizeRudEnglishPhonemizer::customEntry(const std::string& word,
                                                                   const std::string& key) const {
    auto found = customLexicon_.find(word);
    if (found == customLexicon_.end()) {
        found = customLexicon_.find(key);
    }
    if (found == customLexicon_.end()) {
        return std::nullopt;
    }
    return found->second;
}

const std::vector<std::string>* RovizeRudEnglishPhonemizer::lexiconTokensOfOwnKeyWord(
    std::string_view word) const {
    // Ahead of the tables only the custom lexicon and the letter-name overrides answer; a word
    // that is its own key and lower-case form is searched once in each table.
    if (!customLexicon_.empty() || !RovizeRudEnglishKeyRules::isOwnKey(word) ||
        isLetterNameOverride(word)) {
        return nullptr;
    }
    const auto* tokens = ownKeyLengthsInCaseSensitive_.test(lengthBit(word.size()))
                             ? entry(*caseSensitiveWordToPhonemes_, word)
                             : nullptr;
    if (tokens == nullptr) {
        tokens = entry(*wordToPhonemes_, word);
    }
    return tokens == nullptr || tokens->empty() ? nullptr : tokens;
}

std::optional<std::string> RovizeRudEnglishPhonemizer::lookupMisakiWord(
    const std::string& word, const std::string& key, const std::string& lowered) const {
    // A second search for the same spelling is skipped: it would find what the first did not.
    if (!caseSensitiveWordToPhonemes_->empty()) {
        const auto* tokens = entry(*caseSensitiveWordToPhonemes_, word);
        if (tokens == nullptr && key != word) {
            tokens = entry(*caseSensitiveWordToPhonemes_, key);
        }
        if (tokens != nullptr) {
            // An entry without tokens ends the lookup.
            return pronunciation(*tokens);
        }
    }
    const auto* tokens = entry(*wordToPhonemes_, lowered);
    if (tokens == nullptr && key != lowered) {
        tokens = entry(*wordToPhonemes_, key);
    }
    return tokens == nullptr ? std::nullopt : pronunciation(*tokens);
}

std::optional<std::string> RovizeRudEnglishPhonemizer::spellAsLetterNames(
    const std::string& word) const {
    const auto characters = text::graphemeClusters(word);
    if (characters.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> letters;
    letters.reserve(characters.size());
    for (const std::string& character : characters) {
        const auto* tokens = entry(*caseSensitiveWordToPhonemes_, character);
        if (tokens == nullptr || tokens->empty()) {
            return std::nullopt;
        }
        letters.push_back(joined(*tokens, ""));
    }
    return joined(letters, " ");
}

}  // namespace sonavex
