/*
 * Turns text into a phoneme string with its tokens separated by spaces, and from there into symbol
 * ids. The text is repaired, trimmed, has its numerals spelled out and is split into tokens; each
 * token then goes through a fixed order of sources: punctuation, forced letter names, the
 * lexicons, letter names for other initialisms, and last the G2P model. A token that none of them
 * can answer is passed on as written, and the call fails when no token did better. Lexicon keys
 * are composed at construction and each lookup composes its word too, so both sides must keep to
 * that form.
 */
#include "Sonavex/TTS/StyleTTS2/Pipeline/Tokenizer/StyleTTS2Phonemizer.h"

#include <algorithm>
#include <exception>
#include <set>

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusterViews.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/G2P/G2PModel.h"
#include "Sonavex/TTS/Shared/EnglishInitialisms.h"
#include "Sonavex/TTS/Shared/EnglishTextNormalizer.h"
#include "Sonavex/TTS/StyleTTS2/Pipeline/Tokenizer/StyleTTS2TextCleaner.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"

namespace sonavex {

namespace {

namespace text = platform::text;

// Counted in user-perceived characters rather than bytes, so the input quoted in an error is not
// cut inside one.
constexpr std::size_t kStyleQuotedCharacters = 40;

// The IPA of a Misaki shorthand capital; empty for every other byte.
std::string_view styleShorthandIPA(char byte) {
    switch (byte) {
        case 'A':
            return "e\u026A";
        case 'I':
            return "a\u026A";
        case 'O':
            return "o\u028A";
        case 'W':
            return "a\u028A";
        case 'Y':
            return "\u0254\u026A";
        default:
            // The empty result is also the callers' sign for "not a shorthand", on which they copy
            // the input unchanged.
            return {};
    }
}

// The text in Normalization Form C, which ASCII text already is.
std::string styleComposed(std::string_view word) {
    return text::isASCII(word) ? std::string(word) : text::canonicalComposition(word);
}

// Lets styleComposedKeys share the caller's table instead of copying it when no key would change.
bool isStyleComposed(std::string_view word) {
    return text::isASCII(word) || text::canonicalComposition(word) == word;
}

// The table itself when every key is composed, else a copy keyed by the composed spellings
// (a key already composed wins over another spelling of it), so that lookups by composed words
// find canonically equivalent keys.
std::shared_ptr<const PronunciationLexicon> styleComposedKeys(
    std::shared_ptr<const PronunciationLexicon> lexicon) {
    // A missing table becomes an empty one, so the lookups can dereference both lexicons without a
    // null test.
    if (!lexicon) {
        return std::make_shared<const PronunciationLexicon>();
    }
    if (std::ranges::all_of(*lexicon,
                            [](const auto& entry) { return isStyleComposed(entry.first); })) {
        return lexicon;
    }
    PronunciationLexicon composed;
    // Composed keys go in first because try_emplace in the second pass leaves existing entries
    // alone. If the table has both U+00E9 and "e" followed by U+0301, the entry under U+00E9 is
    // kept.
    for (const auto& [word, phonemes] : *lexicon) {
        if (isStyleComposed(word)) {
            composed.emplace(word, phonemes);
        }
    }
    // Composed keys meet themselves here and change nothing. Of several uncomposed spellings of
    // one word, the first in the table's order wins.
    for (const auto& [word, phonemes] : *lexicon) {
        composed.try_emplace(text::canonicalComposition(word), phonemes);
    }
    return std::make_shared<const PronunciationLexicon>(std::move(composed));
}

// The text without White_Space scalars at either end.
std::string styleTrimmed(std::string_view input) {
    if (text::isASCII(input)) {
        return std::string(text::trimmingCharacters(input, " \t\n\v\f\r"));
    }
    const std::u32string scalars = text::unicodeScalars(input);
    return text::utf8(text::trimmingScalars(scalars, &text::isWhiteSpace));
}

// Calls `visit` with each user-perceived character of well-formed text, in order. ASCII text
// needs no break rules: a carriage return before a line feed joins it, but both are white
// space, which every caller treats alike.
template <typename Visit>
void forEachStyleCharacter(std::string_view wellFormed, Visit&& visit) {
    if (text::isASCII(wellFormed)) {
        for (std::size_t index = 0; index < wellFormed.size(); ++index) {
            visit(wellFormed.substr(index, 1));
        }
        return;
    }
    for (const std::string_view character : text::graphemeClusterViews(wellFormed)) {
        visit(character);
    }
}

enum class StyleCharacterKind { whiteSpace, wordPart, other };

// The first scalar decides for the whole character, so a letter with combining marks counts as its
// letter. The ASCII apostrophe and hyphen keep "don't" and "well-known" in one piece, while the
// typographic apostrophe U+2019 is a token of its own.
StyleCharacterKind styleKindOf(std::string_view character) {
    const char32_t first = text::firstScalar(character);
    if (text::isWhiteSpace(first)) {
        return StyleCharacterKind::whiteSpace;
    }
    if (text::isAlphabetic(first) || text::hasNumericType(first) || first == U'\'' ||
        first == U'-') {
        return StyleCharacterKind::wordPart;
    }
    return StyleCharacterKind::other;
}

// Words of word characters, and every other character but white space as a token of its own.
std::vector<std::string> splitWords(std::string_view wellFormed) {
    // "Hi, it's me" gives "Hi", ",", "it's" and "me".
    std::vector<std::string> tokens;
    std::string current;
    const auto flush = [&] {
        if (!current.empty()) {
            tokens.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is gathered.
            current.clear();
        }
    };
    forEachStyleCharacter(wellFormed, [&](std::string_view character) {
        switch (styleKindOf(character)) {
            case StyleCharacterKind::whiteSpace:
                flush();
                break;
            case StyleCharacterKind::wordPart:
                current.append(character);
                break;
            case StyleCharacterKind::other:
                flush();
                tokens.emplace_back(character);
                break;
        }
    });
    // A word that runs to the end of the text has no later character to flush it.
    flush();
    return tokens;
}

// The 16 punctuation symbols of the table. A word token never starts with one and every other
// token is one character, so a token is punctuation exactly when it is one of them; none of
// them has another canonical spelling.
bool isStylePunctuation(std::string_view token) {
    // Built once, on the first call. The transparent comparison lets a string_view be looked up
    // without making a string.
    static const std::set<std::string, std::less<>> punctuation = [] {
        const auto symbols = text::graphemeClusters(StyleTTS2TextCleaner::punctuation);
        return std::set<std::string, std::less<>>(symbols.begin(), symbols.end());
    }();
    return punctuation.contains(token);
}

// Marks are kept so that a letter written as base plus mark can still be composed at the end of
// normalizeKey.
bool isStyleKeyScalar(char32_t scalar) {
    switch (text::generalCategory(scalar)) {
        case text::GeneralCategory::nonspacingMark:
        case text::GeneralCategory::spacingMark:
        case text::GeneralCategory::enclosingMark:
        case text::GeneralCategory::decimalNumber:
            return true;
        default:
            return scalar == U'\'' || text::isLetter(scalar);
    }
}

// The word fully lower-cased with only letters, marks, decimal digits and "'" kept, composed.
std::string normalizeKey(std::string_view word) {
    // "Well-Known" becomes "wellknown" and "Don't" becomes "don't". A word with nothing to keep,
    // such as "-", gives an empty key, which lookupLexicon refuses.
    std::string key;
    if (text::isASCII(word)) {
        for (const char byte : word) {
            if (text::isASCIILetter(byte) || text::isASCIIDigit(byte) || byte == '\'') {
                key.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a')
                                                         : byte);
            }
        }
        return key;
    }
    std::u32string kept;
    for (const char32_t scalar : text::unicodeScalars(text::lowercased(word))) {
        if (isStyleKeyScalar(scalar)) {
            kept.push_back(scalar);
        }
    }
    // Composition comes last because lower-casing and dropping scalars can leave a sequence that
    // is not composed, which would miss the composed lexicon keys.
    return styleComposed(text::utf8(kept));
}

std::string styleConcatenated(const std::vector<std::string>& phonemes) {
    std::string joined;
    for (const auto& phoneme : phonemes) {
        joined += phoneme;
    }
    return joined;
}

// The result points into the lexicon and is valid while that table lives. Null means no entry; an
// entry with an empty list is returned as such, so callers test for both.
const std::vector<std::string>* styleFind(const PronunciationLexicon& lexicon,
                                          std::string_view word) {
    const auto found = lexicon.find(word);
    return found == lexicon.end() ? nullptr : &found->second;
}

// The text's first `count` user-perceived characters, read from a growing prefix so that a
// long text is never split whole: a character boundary is settled once a character follows it.
std::string_view styleLeadingCharacters(std::string_view wellFormed, std::size_t count) {
    // Tries prefixes of 256, 1024, 4096 bytes and so on until one holds enough characters or the
    // text ends. The count must be at least 1, since count - 1 is used as an index.
    for (std::size_t window = 256;; window *= 4) {
        std::size_t end = std::min(window, wellFormed.size());
        // Moves the end past UTF-8 continuation bytes (10xxxxxx), so the prefix never stops inside
        // a scalar.
        while (end < wellFormed.size() &&
               (static_cast<unsigned char>(wellFormed[end]) & 0xC0) == 0x80) {
            ++end;
        }
        const std::string_view prefix = wellFormed.substr(0, end);
        const auto characters = text::graphemeClusterViews(prefix);
        // More than `count` characters are needed, not just `count`: the last one in a prefix
        // might still grow with the bytes behind it. At the end of the text nothing can follow, so
        // any number will do.
        if (characters.size() > count || end == wellFormed.size()) {
            if (characters.size() <= count) {
                return prefix;
            }
            // The characters are views into the prefix, so the distance between the data pointers
            // plus the last one's size is the length in bytes.
            const auto& last = characters[count - 1];
            return prefix.substr(
                0, static_cast<std::size_t>(last.data() - prefix.data()) + last.size());
        }
    }
}

}  // namespace

// Without lexicons no word can be looked up or spelled by letter names, so every token but
// punctuation goes to the G2P model.
StyleTTS2Phonemizer::StyleTTS2Phonemizer() : StyleTTS2Phonemizer(nullptr, nullptr) {}

StyleTTS2Phonemizer::StyleTTS2Phonemizer(
    std::shared_ptr<const PronunciationLexicon> wordToPhonemes,
    std::shared_ptr<const PronunciationLexicon> caseSensitiveWordToPhonemes)
    : logger_("StyleTTS2Phonemizer"),
      wordToPhonemes_(styleComposedKeys(std::move(wordToPhonemes))),
      caseSensitiveWordToPhonemes_(styleComposedKeys(std::move(caseSensitiveWordToPhonemes))) {}

std::string StyleTTS2Phonemizer::phonemize(std::string_view text) const {
    // Repair comes before everything else because the splitting and quoting helpers below take
    // well-formed UTF-8.
    const std::string input = text::repairedUTF8(text);
    const std::string trimmed = styleTrimmed(input);
    // Blank text is not an error: it gives an empty string before the check that throws for
    // unresolved text.
    if (trimmed.empty()) {
        return {};
    }
    // Both rewrites see the whole text before it is split, and the numeric pass reads what the
    // Roman enumerator pass has written.
    const std::string normalized = EnglishTextNormalizer::spellNumericForms(
        EnglishTextNormalizer::spellRomanEnumerators(trimmed));
    const std::vector<std::string> tokens = splitWords(normalized);

    std::size_t lexiconHits = 0;
    std::size_t modelResults = 0;
    bool resolved = false;
    std::string out;
    for (const std::string& token : tokens) {
        const Resolution resolution = resolve(token);
        lexiconHits += resolution.source == Source::lexicon ? 1 : 0;
        modelResults += resolution.source == Source::model ? 1 : 0;
        // One token from any source but the grapheme fallback is enough. Punctuation counts too,
        // so text made of punctuation alone is returned and does not throw.
        resolved = resolved || resolution.source != Source::graphemes;
        if (!out.empty()) {
            out += ' ';
        }
        out += resolution.text;
    }
    if (!wordToPhonemes_->empty()) {
        logger_.debug("Phonemized " + std::to_string(tokens.size()) +
                      " tokens \u2014 lexicon hits: " + std::to_string(lexiconHits) +
                      ", G2P fallback: " + std::to_string(modelResults));
    }
    // Also reached when the split gave no tokens at all, as `resolved` then keeps its initial
    // value.
    if (!resolved) {
        throw StyleTTS2Error::phonemizationFailed(
            "no words resolved by lexicon or G2P (input='" +
            std::string(styleLeadingCharacters(input, kStyleQuotedCharacters)) + "')");
    }
    return out;
}

// Errors of phonemize pass through, and blank text reaches the cleaner as an empty string.
std::vector<std::int32_t> StyleTTS2Phonemizer::encode(std::string_view text) const {
    return StyleTTS2TextCleaner::encode(phonemize(text), true);
}

StyleTTS2Phonemizer::Resolution StyleTTS2Phonemizer::resolve(const std::string& token) const {
    if (isStylePunctuation(token)) {
        return {token, Source::punctuation};
    }
    // Tested before the lexicon, so a listed word is spelled by letters even when the lexicon has
    // an entry for it. If a letter is missing, the token goes on through the normal order below.
    if (EnglishInitialisms::letterNameOverrides().contains(token)) {
        if (auto spelled = spellAsLetterNames(token)) {
            return {std::move(*spelled), Source::lexicon};
        }
        logger_.notice("Letter-name override '" + token +
                       "' unspellable (missing per-letter lexicon entries); falling back to the "
                       "bundled pronunciation");
    }
    if (auto pronunciation = lexiconPronunciation(token)) {
        return {std::move(*pronunciation), Source::lexicon};
    }
    // Comes after the lexicon, so an initialism with a pronunciation of its own keeps it and only
    // the others are spelled out.
    if (EnglishInitialisms::isCandidate(token)) {
        if (auto spelled = spellAsLetterNames(token)) {
            return {std::move(*spelled), Source::lexicon};
        }
    }
    return askModel(token);
}

// A missing entry and an entry without phonemes both give nullopt, so resolve moves on to its next
// source.
std::optional<std::string> StyleTTS2Phonemizer::lexiconPronunciation(std::string_view word) const {
    const std::vector<std::string>* phonemes = lookupLexicon(word);
    if (phonemes == nullptr || phonemes->empty()) {
        return std::nullopt;
    }
    return expandMisakiShorthand(styleConcatenated(*phonemes));
}

// The order lets case tell words apart: "Polish" is tried as written in the case-sensitive table,
// then as "polish" there, and last as "polish" in the general table. The first entry found ends
// the search, even if its phoneme list is empty.
const std::vector<std::string>* StyleTTS2Phonemizer::lookupLexicon(std::string_view word) const {
    if (const auto* asWritten = styleFind(*caseSensitiveWordToPhonemes_, styleComposed(word))) {
        return asWritten;
    }
    const std::string key = normalizeKey(word);
    if (key.empty()) {
        return nullptr;
    }
    if (const auto* caseSensitive = styleFind(*caseSensitiveWordToPhonemes_, key)) {
        return caseSensitive;
    }
    return styleFind(*wordToPhonemes_, key);
}

// All or nothing: one letter without phonemes discards the whole spelling. Letters are looked up
// as written and in the case-sensitive table alone, so "TTS" needs entries for "T" and "S"; their
// names are joined by spaces.
std::optional<std::string> StyleTTS2Phonemizer::spellAsLetterNames(std::string_view word) const {
    if (word.empty()) {
        return std::nullopt;
    }
    std::string spelled;
    bool complete = true;
    forEachStyleCharacter(word, [&](std::string_view letter) {
        // The visitor cannot stop the iteration, so after the first missing letter the flag skips
        // the lookups for the rest.
        const auto* phonemes =
            complete ? styleFind(*caseSensitiveWordToPhonemes_, styleComposed(letter)) : nullptr;
        if (phonemes == nullptr || phonemes->empty()) {
            complete = false;
            return;
        }
        if (!spelled.empty()) {
            spelled += ' ';
        }
        spelled += expandMisakiShorthand(styleConcatenated(*phonemes));
    });
    return complete ? std::optional(std::move(spelled)) : std::nullopt;
}

StyleTTS2Phonemizer::Resolution StyleTTS2Phonemizer::askModel(const std::string& token) const {
    std::optional<std::vector<std::string>> answer;
    // A failure for one token must not end the whole utterance, so it is logged and the token
    // passed on as written. The graphemes source lets phonemize notice when every token ended this
    // way.
    try {
        answer = G2PModel::shared().phonemize(token);
    } catch (const std::exception& error) {
        logger_.warning("G2P failed for '" + token + "': " + error.what() + "; passing graphemes");
        return {token, Source::graphemes};
    }
    if (!answer || answer->empty()) {
        logger_.notice("G2P returned nil for '" + token + "'; passing graphemes");
        return {token, Source::graphemes};
    }
    return {expandMisakiShorthand(styleConcatenated(*answer)), Source::model};
}

// "dA" becomes "d" followed by the IPA for 'A'. An 'A' followed by the combining tilde U+0303 is
// one character of three bytes, not a shorthand, and stays as it is.
std::string StyleTTS2Phonemizer::expandMisakiShorthand(std::string_view phonemes) {
    // A shorthand capital is a character of its own unless a scalar that extends characters
    // follows it, and no ASCII scalar does: only a capital before a non-ASCII byte needs the
    // character break rules.
    bool needsBreaks = false;
    // Comparing index + 1 with the size keeps the look-ahead in range and also covers empty input.
    // A capital in last place has nothing after it that could join it.
    for (std::size_t index = 0; index + 1 < phonemes.size(); ++index) {
        if (!styleShorthandIPA(phonemes[index]).empty() &&
            static_cast<unsigned char>(phonemes[index + 1]) >= 0x80) {
            needsBreaks = true;
            break;
        }
    }
    std::string expanded;
    // 'Y' adds three bytes when expanded and the other capitals two, so the spare 8 hold at least
    // two expansions before the string has to grow.
    expanded.reserve(phonemes.size() + 8);
    if (!needsBreaks) {
        // Going byte by byte leaves multi-byte scalars intact, since their bytes are all 0x80 or
        // above and match no capital.
        for (const char byte : phonemes) {
            const std::string_view ipa = styleShorthandIPA(byte);
            if (ipa.empty()) {
                expanded.push_back(byte);
            } else {
                expanded.append(ipa);
            }
        }
        return expanded;
    }
    // Just this path needs the repair, because the character views take well-formed text.
    const std::string wellFormed = text::repairedUTF8(phonemes);
    for (const std::string_view character : text::graphemeClusterViews(wellFormed)) {
        const std::string_view ipa =
            character.size() == 1 ? styleShorthandIPA(character[0]) : std::string_view{};
        expanded.append(ipa.empty() ? character : ipa);
    }
    return expanded;
}

}  // namespace sonavex
