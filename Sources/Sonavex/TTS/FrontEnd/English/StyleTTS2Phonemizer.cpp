#include "Sonavex/TTS/FrontEnd/English/StyleTTS2Phonemizer.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <set>

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusterViews.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/English/EnglishInitialisms.h"
#include "Sonavex/TTS/FrontEnd/English/EnglishTextNormalizer.h"
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2TextCleaner.h"
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2WordSplitter.h"
#include "Sonavex/TTS/G2P/G2PModel.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"

namespace sonavex {

namespace {

namespace text = platform::text;

constexpr std::size_t kStyleQuotedCharacters = 40;

// Whether a byte is one of Misaki's shorthand capitals A, I, O, W and Y.
constexpr bool isShorthandByte(char byte) {
    return byte == 'A' || byte == 'I' || byte == 'O' || byte == 'W' || byte == 'Y';
}

// The IPA of a shorthand capital.
std::string_view styleShorthandIPA(char shorthand) {
    switch (shorthand) {
        case 'A':
            return "e\u026A";
        case 'I':
            return "a\u026A";
        case 'O':
            return "o\u028A";
        case 'W':
            return "a\u028A";
        default:
            return "\u0254\u026A";
    }
}

bool isStyleComposed(std::string_view word) {
    return text::isASCII(word) || text::canonicalComposition(word) == word;
}

// The table itself when every key is composed, else a copy keyed by the composed spellings
// (a key already composed wins over another spelling of it), so that lookups by composed words
// find canonically equivalent keys.
std::shared_ptr<const PronunciationLexicon> styleComposedKeys(
    std::shared_ptr<const PronunciationLexicon> lexicon) {
    if (!lexicon) {
        return std::make_shared<const PronunciationLexicon>();
    }
    if (std::ranges::all_of(*lexicon,
                            [](const auto& entry) { return isStyleComposed(entry.first); })) {
        return lexicon;
    }
    PronunciationLexicon composed;
    for (const auto& [word, phonemes] : *lexicon) {
        if (isStyleComposed(word)) {
            composed.emplace(word, phonemes);
        }
    }
    for (const auto& [word, phonemes] : *lexicon) {
        composed.try_emplace(text::canonicalComposition(word), phonemes);
    }
    return std::make_shared<const PronunciationLexicon>(std::move(composed));
}

// Calls `visit` with each user-perceived character of well-formed text, in order; ASCII text
// (a word, here) needs no break rules.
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

// The 16 punctuation symbols of the table. A word token never starts with one and every other
// token is one character, so a token is punctuation exactly when it is one of them; none of
// them has another canonical spelling.
bool isStylePunctuation(std::string_view token) {
    // None is longer than three bytes or starts with a letter or digit: most words are told
    // apart without a search.
    if (token.size() > 3 || text::isASCIILetter(token[0]) || text::isASCIIDigit(token[0])) {
        return false;
    }
    static const std::set<std::string, std::less<>> punctuation = [] {
        const auto symbols = text::graphemeClusters(StyleTTS2TextCleaner::punctuation);
        return std::set<std::string, std::less<>>(symbols.begin(), symbols.end());
    }();
    return punctuation.contains(token);
}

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

// Whether the word is its own key: only lower-case ASCII letters, digits and "'".
bool isOwnStyleKey(std::string_view word) {
    return std::ranges::all_of(word, [](char byte) {
        return (byte >= 'a' && byte <= 'z') || text::isASCIIDigit(byte) || byte == '\'';
    });
}

// The word fully lower-cased with only letters, marks, decimal digits and "'" kept, composed.
std::string styleLexiconKey(std::string_view word) {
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
    return text::canonicalComposition(text::utf8(kept));
}

// Appends the phonemes character by character, each lone shorthand capital expanded.
void appendExpandedCharacters(std::string& out, std::string_view phonemes) {
    const std::string wellFormed = text::repairedUTF8(phonemes);
    for (const std::string_view character : text::graphemeClusterViews(wellFormed)) {
        const bool isShorthand = character.size() == 1 && isShorthandByte(character[0]);
        out.append(isShorthand ? styleShorthandIPA(character[0]) : character);
    }
}

// Whether a shorthand capital is followed by a non-ASCII byte, in its own string or at the start
// of the next: only such a capital may carry a mark and be part of a larger character.
template <typename Strings>
bool shorthandPrecedesNonASCII(const Strings& strings) {
    bool shorthandBefore = false;
    for (const std::string_view part : strings) {
        for (const char byte : part) {
            if (shorthandBefore && static_cast<unsigned char>(byte) >= 0x80) {
                return true;
            }
            shorthandBefore = isShorthandByte(byte);
        }
    }
    return false;
}

// Appends the strings joined without separator, each shorthand capital that is a character of
// its own expanded. No ASCII scalar extends a character, so the character break rules are
// needed only where a capital precedes a non-ASCII byte.
template <typename Strings>
void appendPronunciation(std::string& out, const Strings& strings) {
    if (shorthandPrecedesNonASCII(strings)) {
        std::string joined;
        for (const std::string_view part : strings) {
            joined.append(part);
        }
        appendExpandedCharacters(out, joined);
        return;
    }
    for (const std::string_view part : strings) {
        std::size_t copied = 0;
        for (std::size_t index = 0; index < part.size(); ++index) {
            if (isShorthandByte(part[index])) {
                out.append(part.substr(copied, index - copied))
                    .append(styleShorthandIPA(part[index]));
                copied = index + 1;
            }
        }
        out.append(part.substr(copied));
    }
}

// The entry of a word in Normalization Form C; none when missing.
const std::vector<std::string>* styleFind(const PronunciationLexicon& lexicon,
                                          std::string_view composedWord) {
    const auto found = lexicon.find(composedWord);
    return found == lexicon.end() ? nullptr : &found->second;
}

// The word in Normalization Form C: itself when ASCII, else composed into `storage`.
std::string_view styleComposed(std::string_view word, std::string& storage) {
    if (text::isASCII(word)) {
        return word;
    }
    storage = text::canonicalComposition(word);
    return storage;
}

// The text's first `count` user-perceived characters, read from a growing prefix so that a
// long text is never split whole: a character boundary is settled once a character follows it.
std::string_view styleLeadingCharacters(std::string_view wellFormed, std::size_t count) {
    for (std::size_t window = 256;; window *= 4) {
        std::size_t end = std::min(window, wellFormed.size());
        while (end < wellFormed.size() &&
               (static_cast<unsigned char>(wellFormed[end]) & 0xC0) == 0x80) {
            ++end;
        }
        const std::string_view prefix = wellFormed.substr(0, end);
        const auto characters = text::graphemeClusterViews(prefix);
        if (characters.size() > count || end == wellFormed.size()) {
            if (characters.size() <= count) {
                return prefix;
            }
            const auto& last = characters[count - 1];
            return prefix.substr(
                0, static_cast<std::size_t>(last.data() - prefix.data()) + last.size());
        }
    }
}

}  // namespace

StyleTTS2Phonemizer::StyleTTS2Phonemizer() : StyleTTS2Phonemizer(nullptr, nullptr) {}

StyleTTS2Phonemizer::StyleTTS2Phonemizer(
    std::shared_ptr<const PronunciationLexicon> wordToPhonemes,
    std::shared_ptr<const PronunciationLexicon> caseSensitiveWordToPhonemes)
    : logger_("StyleTTS2Phonemizer"),
      wordToPhonemes_(styleComposedKeys(std::move(wordToPhonemes))),
      caseSensitiveWordToPhonemes_(styleComposedKeys(std::move(caseSensitiveWordToPhonemes))) {}

std::string StyleTTS2Phonemizer::textForPhonemizer(std::string_view text) {
    const std::string repaired =
        text::isWellFormedUTF8(text) ? std::string() : text::repairedUTF8(text);
    return EnglishTextNormalizer::normalize(
        StyleTTS2WordSplitter::trimmed(repaired.empty() ? text : repaired));
}

std::string StyleTTS2Phonemizer::phonemize(std::string_view text) const {
    const std::string normalized = textForPhonemizer(text);
    if (normalized.empty()) {
        return {};
    }
    const std::vector<std::string_view> tokens = StyleTTS2WordSplitter::splitWords(normalized);

    std::size_t lexiconHits = 0;
    std::size_t modelResults = 0;
    bool resolved = false;
    std::string out;
    out.reserve(normalized.size() * 2);
    for (const std::string_view token : tokens) {
        if (!out.empty()) {
            out += ' ';
        }
        const Source source = resolve(token, out);
        lexiconHits += source == Source::lexicon ? 1 : 0;
        modelResults += source == Source::model ? 1 : 0;
        resolved = resolved || source != Source::graphemes;
    }
    if (!wordToPhonemes_->empty()) {
        logger_.debug("Phonemized " + std::to_string(tokens.size()) +
                      " tokens \u2014 lexicon hits: " + std::to_string(lexiconHits) +
                      ", G2P fallback: " + std::to_string(modelResults));
    }
    if (!resolved) {
        throw StyleTTS2Error::phonemizationFailed(
            "no words resolved by lexicon or G2P (input='" +
            std::string(styleLeadingCharacters(text::repairedUTF8(text), kStyleQuotedCharacters)) +
            "')");
    }
    return out;
}

std::vector<std::int32_t> StyleTTS2Phonemizer::encode(std::string_view text) const {
    return StyleTTS2TextCleaner::encode(phonemize(text), true);
}

StyleTTS2Phonemizer::Source StyleTTS2Phonemizer::resolve(std::string_view token,
                                                         std::string& out) const {
    if (isStylePunctuation(token)) {
        out += token;
        return Source::punctuation;
    }
    if (token.size() == 2 && EnglishInitialisms::letterNameOverrides().contains(token)) {
        if (appendLetterNames(token, out)) {
            return Source::lexicon;
        }
        logger_.notice("Letter-name override '" + std::string(token) +
                       "' unspellable (missing per-letter lexicon entries); falling back to the "
                       "bundled pronunciation");
    }
    if (const auto* phonemes = lookupLexicon(token); phonemes != nullptr && !phonemes->empty()) {
        appendPronunciation(out, *phonemes);
        return Source::lexicon;
    }
    if (EnglishInitialisms::isCandidate(token) && appendLetterNames(token, out)) {
        return Source::lexicon;
    }
    return askModel(token, out);
}

const std::vector<std::string>* StyleTTS2Phonemizer::lookupLexicon(std::string_view word) const {
    std::string composed;
    const std::string_view asWritten = styleComposed(word, composed);
    if (const auto* found = styleFind(*caseSensitiveWordToPhonemes_, asWritten)) {
        return found;
    }
    if (!asWritten.empty() && isOwnStyleKey(asWritten)) {
        // The case-sensitive table was just searched for this very key.
        return styleFind(*wordToPhonemes_, asWritten);
    }
    const std::string key = styleLexiconKey(word);
    if (key.empty()) {
        return nullptr;
    }
    if (const auto* found = styleFind(*caseSensitiveWordToPhonemes_, key)) {
        return found;
    }
    return styleFind(*wordToPhonemes_, key);
}

bool StyleTTS2Phonemizer::appendLetterNames(std::string_view word, std::string& out) const {
    const std::size_t start = out.size();
    bool complete = !word.empty();
    forEachStyleCharacter(word, [&](std::string_view letter) {
        std::string composed;
        const auto* phonemes =
            complete ? styleFind(*caseSensitiveWordToPhonemes_, styleComposed(letter, composed))
                     : nullptr;
        if (phonemes == nullptr || phonemes->empty()) {
            complete = false;
            return;
        }
        if (out.size() > start) {
            out += ' ';
        }
        appendPronunciation(out, *phonemes);
    });
    if (!complete) {
        out.resize(start);
    }
    return complete;
}

StyleTTS2Phonemizer::Source StyleTTS2Phonemizer::askModel(std::string_view token,
                                                          std::string& out) const {
    std::optional<std::vector<std::string>> answer;
    try {
        answer = G2PModel::shared().phonemize(token);
    } catch (const std::exception& error) {
        logger_.warning("G2P failed for '" + std::string(token) + "': " + error.what() +
                        "; passing graphemes");
        out += token;
        return Source::graphemes;
    }
    if (!answer || answer->empty()) {
        logger_.notice("G2P returned nil for '" + std::string(token) + "'; passing graphemes");
        out += token;
        return Source::graphemes;
    }
    appendPronunciation(out, *answer);
    return Source::model;
}

std::string StyleTTS2Phonemizer::expandMisakiShorthand(std::string_view phonemes) {
    std::string expanded;
    expanded.reserve(phonemes.size() + 8);
    appendPronunciation(expanded, std::array{phonemes});
    return expanded;
}

}  // namespace sonavex
