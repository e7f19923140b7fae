/*
 * Turns English text into one phoneme string. The text is trimmed, its apostrophes are normalized
 * and it is split into words; punctuation is attached to the piece before it, and the other words
 * go through resolveWord, which tries its sources in a fixed order and ends with the caller's
 * fallback. Compounds and possessives call resolveWord again on shorter words, so the recursion
 * ends. A word without a pronunciation is left out, and an error follows only when nothing at all
 * remains or the fallback throws. The methods are const and only read the lexicons stored at
 * construction.
 */
#include "Sonavex/TTS/RovizeRud/G2P/English/RovizeRudEnglishPhonemizer.h"

#include <exception>
#include <utility>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/RovizeRud/G2P/English/RovizeRudEnglishKeyRules.h"
#include "Sonavex/TTS/RovizeRud/G2P/English/RovizeRudEnglishWordSplitter.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "Sonavex/TTS/Shared/EnglishInitialisms.h"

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
    std::string result;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        if (index > 0) {
            result += separator;
        }
        result += pieces[index];
    }
    return result;
}

// Null means the word is not listed; a pointer to an empty vector means it is listed without
// tokens. Callers treat the two differently. The pointer refers into the lexicon and is valid only
// as long as that is.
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
    // Callers have already found that the lowercased word ends in "'s", so the last two bytes can
    // go. "dog's" gives "dog", while "'s" leaves nothing and "x''s" leaves "x'", and both of those
    // are refused.
    std::string stem = word.substr(0, word.size() - 2);
    if (stem.empty() || stem.ends_with('\'')) {
        return std::nullopt;
    }
    return stem;
}

// Only a single character counts, and any symbol that is neither letter nor number qualifies, so
// "&" is punctuation here. "..." as one word has three characters and goes to the resolver
// instead.
bool isPunctuationWord(const std::string& word) {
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
      allowedPunctuation_(std::move(allowedPunctuation)) {}

std::string RovizeRudEnglishPhonemizer::phonemize(std::string_view input,
                                                  const Fallback& fallback) const {
    const std::u32string scalars = text::unicodeScalars(input);
    const std::string trimmed = text::utf8(text::trimmingScalars(scalars, &text::isWhiteSpace));
    if (trimmed.empty()) {
        throw RovizeRudError::inputProcessingFailed("(empty input)");
    }
    std::vector<std::string> pieces;
    for (const std::string& word : RovizeRudEnglishWordSplitter::splitWords(
             RovizeRudEnglishWordSplitter::normalizeApostrophes(trimmed))) {
        if (word.empty()) {
            continue;
        }
        if (isPunctuationWord(word)) {
            // A mark outside the allowed set is dropped here and never reaches the lexicons or the
            // fallback.
            if (allowedPunctuation_.contains(word)) {
                // A mark joins the previous piece so that no space comes before it: the words
                // "hi", "," and "you" give two pieces, the first ending in the comma. With no
                // piece yet, the mark opens one and is followed by a space.
                if (pieces.empty()) {
                    pieces.push_back(word);
                } else {
                    pieces.back() += word;
                }
            }
            continue;
        }
        if (auto resolved = resolveWord(word, true, fallback)) {
            pieces.push_back(std::move(*resolved));
        }
    }
    std::string phonemes = joined(pieces, " ");
    // Reached when every word was dropped or left unresolved. Text made only of allowed marks
    // passes, since the marks are pieces themselves.
    if (phonemes.empty()) {
        throw RovizeRudError::inputProcessingFailed("produced no phonemes for input '" + trimmed +
                                                    "'");
    }
    return phonemes;
}

// The order of the steps is the order of precedence, and the first one with a result wins. The
// user's entries override everything else, and the fallback sees only what no lexicon or rule
// could resolve. With allowFallback false the last step is skipped, so the answer rests on the
// lexicons and rules alone.
std::optional<std::string> RovizeRudEnglishPhonemizer::resolveWord(const std::string& word,
                                                                   bool allowFallback,
                                                                   const Fallback& fallback) const {
    const std::string key = normalizeKey(word);
    const std::string lowered = text::lowercased(word);
    if (!customLexicon_.empty()) {
        if (auto custom = customEntry(word, key)) {
            return custom;
        }
    }
    // These words are spelled out even if the lexicon has an entry for them, so the test has to
    // come before the lookup. If a letter is missing, the lexicon entry still serves.
    if (EnglishInitialisms::letterNameOverrides().contains(word)) {
        if (auto spelled = spellAsLetterNames(word)) {
            return spelled;
        }
        logger().warning("Letter-name override '" + word +
                         "' unspellable (missing per-letter lexicon entries); "
                         "falling back to the bundled pronunciation");
    }
    if (auto found = lookupMisakiWord(word)) {
        return found;
    }
    // Only words missing from the lexicons get here, so a capitalized word with an entry of its
    // own is not spelled out.
    if (EnglishInitialisms::isCandidate(word)) {
        if (auto spelled = spellAsLetterNames(word)) {
            return spelled;
        }
    }
    // This must precede the splitting at hyphens. For "mother-in-law's" it looks for the whole
    // entry "mother-in-law"; splitting would pronounce "mother", "in" and "law's" one by one.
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
    // The fallback gets the normalized key, not the word as written; a word whose key is empty is
    // left out.
    if (allowFallback && !key.empty()) {
        return resolveByFallback(key, fallback);
    }
    return std::nullopt;
}

// The two kinds of failure differ: an exception is logged and passed on, which ends the whole
// phonemize call, while a missing or empty result loses only this word.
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
    // Empty parts are skipped, so "-well--known-" gives "well" and "known". The search yields npos
    // after the last hyphen, which min turns into the word's length; start then moves past the end
    // and the loop stops.
    while (start <= word.size()) {
        const std::size_t end = std::min(word.find('-', start), word.size());
        if (end > start) {
            parts.push_back(word.substr(start, end - start));
        }
        start = end + 1;
    }
    // A word such as "-foo" has only one part and is no compound; it goes on to the later steps of
    // resolveWord.
    if (parts.size() < 2) {
        return std::nullopt;
    }
    std::vector<std::string> pronunciations;
    pronunciations.reserve(parts.size());
    for (const std::string& part : parts) {
        auto resolved = resolveWord(part, allowFallback, fallback);
        // One unresolved part gives up the whole compound, including parts already resolved, so no
        // half-pronounced word comes out. resolveWord then goes on with the full word.
        if (!resolved || resolved->empty()) {
            return std::nullopt;
        }
        pronunciations.push_back(std::move(*resolved));
    }
    // The space makes the parts sound as separate words, just as phonemize joins its pieces.
    return joined(pronunciations, " ");
}

std::optional<std::string> RovizeRudEnglishPhonemizer::resolvePossessive(
    const std::string& word, const std::string& lowered, const Fallback& fallback) const {
    // More than two characters are required, so a bare "'s" is no possessive. The test uses the
    // lowercased word so that "DOG'S" counts too, while the stem keeps its own case for the
    // case-sensitive lookup.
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
    // The ending is chosen from the stem's phonemes, not from its spelling.
    return *stemPronunciation + std::string(possessiveEnding(*stemPronunciation));
}

// Looks the stem up whole, in the user's lexicon and then in the bundled ones, without splitting,
// spelling or fallback. No result only means that resolveWord goes on to the parts.
std::optional<std::string> RovizeRudEnglishPhonemizer::resolveWholeCompoundPossessive(
    const std::string& word, const std::string& lowered) const {
    if (word.find('-') == std::string::npos || !lowered.ends_with("'s")) {
        return std::nullopt;
    }
    const auto stem = possessiveStem(word);
    if (!stem) {
        return std::nullopt;
    }
    auto stemPronunciation = customEntry(*stem, normalizeKey(*stem));
    if (!stemPronunciation) {
        stemPronunciation = lookupMisakiWord(*stem);
    }
    if (!stemPronunciation || stemPronunciation->empty()) {
        return std::nullopt;
    }
    return *stemPronunciation + std::string(possessiveEnding(*stemPronunciation));
}

std::optional<std::string> RovizeRudEnglishPhonemizer::customEntry(const std::string& word,
                                                                   const std::string& key) const {
    // The exact spelling comes first, so entries that differ only in case can hold different
    // readings; the normalized key serves the other spellings.
    auto found = customLexicon_.find(word);
    if (found == customLexicon_.end()) {
        found = customLexicon_.find(key);
    }
    if (found == customLexicon_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> RovizeRudEnglishPhonemizer::lookupMisakiWord(
    const std::string& word) const {
    const std::string key = normalizeKey(word);
    // The case-sensitive lexicon has precedence: an entry for "Polish" there is found before
    // "polish" in the lowercase one, which is consulted only if neither the word nor its key is
    // listed here.
    if (!caseSensitiveWordToPhonemes_->empty()) {
        const auto* tokens = entry(*caseSensitiveWordToPhonemes_, word);
        if (tokens == nullptr) {
            tokens = entry(*caseSensitiveWordToPhonemes_, key);
        }
        if (tokens != nullptr) {
            // An entry without tokens ends the lookup.
            return pronunciation(*tokens);
        }
    }
    const auto* tokens = entry(*wordToPhonemes_, text::lowercased(word));
    if (tokens == nullptr) {
        tokens = entry(*wordToPhonemes_, key);
    }
    return tokens == nullptr ? std::nullopt : pronunciation(*tokens);
}

// Each character is looked up as written, so "FBI" needs entries for "F", "B" and "I" and gives
// their names with spaces between. One missing letter gives no result instead of a partial
// spelling, and with an empty case-sensitive lexicon no word can be spelled.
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
