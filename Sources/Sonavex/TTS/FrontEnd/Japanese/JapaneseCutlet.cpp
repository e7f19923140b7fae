/*
 * Turns Japanese text into a spaced phoneme string. The tokenizer's words get a hiragana reading
 * and a type, neighbours of one type are merged where the word list holds their joined surface,
 * and each merged word is mapped to phonemes kana by kana. Spacing is settled afterwards in three
 * steps that depend on their order: flags set around brackets and punctuation, runs of spaces
 * collapsed, then spaces beside glottal stops removed. Nothing is kept between calls.
 */
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseCutlet.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Replacing.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Shared/SeparatorSplitting.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseCutletNormalization.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseKanaTable.h"

namespace sonavex::JapaneseCutlet {

namespace {

using Characters = std::vector<std::string>;
using platform::text::graphemeClusters;

constexpr int symbolType = 3;
constexpr int kanaType = 6;
constexpr int katakanaType = 7;

// The phonemes of one grouped word and whether a space follows them; the token after it may still
// change that flag.
struct Token {
    std::string surface;
    bool space = false;
};

std::string phonemesOrEmpty(std::string_view key) {
    const std::string* found = JapaneseKanaTable::phonemes(key);
    return found == nullptr ? std::string() : *found;
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> choices) {
    return std::find(choices.begin(), choices.end(), text) != choices.end();
}

std::string withoutLastScalar(const std::string& text) {
    std::u32string scalars = platform::text::unicodeScalars(text);
    if (!scalars.empty()) {
        scalars.pop_back();
    }
    return platform::text::utf8(scalars);
}

// Picks the form of ん from the first phoneme of the next kana, looked up on its own: one starting
// with p gives m, one starting with k gives ŋ. At the end of a word, or before a kana without
// phonemes, it stays ɴ.
std::string nasalBefore(const std::optional<std::string>& next) {
    const std::string following = next ? phonemesOrEmpty(*next) : std::string();
    if (following.empty()) {
        return "ɴ";
    }
    const char32_t first = platform::text::firstScalar(following);
    if (first == U'm' || first == U'p' || first == U'b') {
        return "m";
    }
    // The second letter is the IPA ɡ (U+0261), not the ASCII g, and has to match the kana table's
    // spelling.
    if (first == U'k' || first == U'ɡ') {
        return "ŋ";
    }
    if (first == U'ɲ' || first == U'ʨ' || first == U'ʥ') {
        return "ɲ";
    }
    if (first == U'n' || first == U't' || first == U'd' || first == U'ɾ' || first == U'z') {
        return "n";
    }
    return "ɴ";
}

// The phonemes one kana of a reading contributes, given its neighbours.
std::string singleMapping(const std::optional<std::string>& previous, const std::string& current,
                          const std::optional<std::string>& next) {
    if (JapaneseKanaTable::isIterationMark(current)) {
        if (previous && isOneOf(current, {"ゝ", "ヽ"})) {
            return phonemesOrEmpty(*previous);
        }
        if (previous && isOneOf(current, {"ゞ", "ヾ"})) {
            // A kana without a voiced form makes the mark silent rather than repeating the plain
            // sound.
            const auto voiced = JapaneseKanaTable::voicedForm(*previous);
            return voiced ? phonemesOrEmpty(*voiced) : std::string();
        }
        return {};
    }
    // A pair the table holds is spoken once, at its second kana: for きゃ, き returns nothing through
    // the check on the next kana below, and ゃ returns the whole pair here. The two checks must
    // stay in step, or a pair would be doubled or lost.
    if (previous) {
        if (const std::string* pair = JapaneseKanaTable::phonemes(*previous + current)) {
            return *pair;
        }
    }
    if (next) {
        if (JapaneseKanaTable::phonemes(current + *next) != nullptr) {
            return {};
        }
        // For a pair the table lacks, the small kana replaces the final vowel of the one before:
        // phonemes "te" followed by a small kana read "i" give "ti".
        if (JapaneseKanaTable::isSmallKana(*next)) {
            return current == "っ"
                       ? std::string()
                       : withoutLastScalar(phonemesOrEmpty(current)) + phonemesOrEmpty(*next);
        }
    }
    // Its sound was already added at the kana before it, so it is silent here; one that starts a
    // word is silent too.
    if (JapaneseKanaTable::isSmallKana(current)) {
        return {};
    }
    if (current == "ー") {
        return "ː";
    }
    if (current == "っ") {
        return "ʔ";
    }
    if (current == "ん") {
        return nasalBefore(next);
    }
    return phonemesOrEmpty(current);
}

// Longest runs of same-type words first: a prefix of the run that the word list holds becomes
// one word. Prefixes longer than the list's longest word cannot match and are not joined.
std::vector<Word> groupedWords(const std::vector<Word>& words,
                               const std::unordered_set<std::string>& dictionaryWords) {
    // Measured in bytes, like the joined surfaces it is compared with below.
    std::size_t longest = 0;
    for (const std::string& entry : dictionaryWords) {
        longest = std::max(longest, entry.size());
    }
    std::vector<Word> groups;
    for (std::size_t first = 0; first < words.size();) {
        std::vector<std::string> prefixes;
        std::string joined;
        for (std::size_t index = first;
             index < words.size() && words[index].charType == words[first].charType; ++index) {
            joined += words[index].surface;
            if (joined.size() > longest) {
                break;
            }
            prefixes.push_back(joined);
        }
        // With no match the first word stands alone, which also guarantees that the outer loop
        // advances.
        std::size_t count = 1;
        // Tries the longest prefix first: if the list holds both AB and ABC, the words A, B, C
        // become one group. Readings are merged along with surfaces, so kana rules such as that of
        // ん then see across the old word boundaries.
        for (std::size_t length = prefixes.size(); length >= 1; --length) {
            if (dictionaryWords.contains(prefixes[length - 1])) {
                count = length;
                break;
            }
        }
        Word merged{"", "", words[first].charType};
        for (std::size_t index = first; index < first + count; ++index) {
            merged.surface += words[index].surface;
            merged.hira += words[index].hira;
        }
        groups.push_back(std::move(merged));
        first += count;
    }
    return groups;
}

std::vector<Token> romajiTokens(const std::vector<Word>& words,
                                const std::unordered_set<std::string>& dictionaryWords) {
    std::vector<Token> tokens;
    for (const Word& word : groupedWords(words, dictionaryWords)) {
        std::string phonemes = romajiWord(word);
        const bool opening =
            isOneOf(word.surface, {"「", "『", "«"}) || isOneOf(phonemes, {"(", "["});
        const bool closing = isOneOf(word.surface, {"」", "』", "»"}) ||
                             isOneOf(phonemes, {"]", ")", ".", ",", "?", "!", ":"});
        bool space = phonemes != " ";
        // An opening mark takes a space before it and none after; a closing mark the reverse. Both
        // do so by rewriting the flag of the token before, so a word followed by 」 loses the space
        // it was first given.
        if (opening) {
            if (!tokens.empty()) {
                tokens.back().space = true;
            }
            space = false;
        } else if (closing) {
            if (!tokens.empty()) {
                tokens.back().space = false;
            }
            space = true;
        }
        tokens.push_back({std::move(phonemes), space});
    }
    for (Token& token : tokens) {
        for (std::size_t found; (found = token.surface.find("っ")) != std::string::npos;) {
            token.surface.erase(found, std::string_view("っ").size());
        }
    }
    return tokens;
}

}  // namespace

std::string romajiWord(const Word& word) {
    // Tested before the type, so ASCII words of any category pass through without a table lookup.
    if (platform::text::isASCII(word.surface)) {
        return word.surface;
    }
    std::string phonemes;
    if (word.charType == symbolType) {
        for (const std::string& character : graphemeClusters(word.surface)) {
            // A symbol the table lacks is kept as written.
            const std::string* found = JapaneseKanaTable::phonemes(character);
            phonemes += found == nullptr ? character : *found;
        }
    } else if (word.charType == kanaType) {
        const Characters characters = graphemeClusters(word.hira);
        // Neighbours are taken from this word only, so its first and last kana see none beyond its
        // edges.
        for (std::size_t index = 0; index < characters.size(); ++index) {
            const auto previous =
                index > 0 ? std::optional<std::string>(characters[index - 1]) : std::nullopt;
            const auto next = index + 1 < characters.size()
                                  ? std::optional<std::string>(characters[index + 1])
                                  : std::nullopt;
            phonemes += singleMapping(previous, characters[index], next);
        }
    }
    return phonemes;
}

std::string katakanaToHiragana(std::string_view text) {
    std::u32string scalars = platform::text::unicodeScalars(text);
    for (char32_t& scalar : scalars) {
        // カ (U+30AB) becomes か (U+304B). The long vowel mark ー (U+30FC) and the marks ヽ and ヾ lie
        // above the range and stay as they are, which is why singleMapping tests for them in that
        // form.
        if (scalar >= 0x30A1 && scalar <= 0x30F6) {
            scalar -= 0x60;
        }
    }
    return platform::text::utf8(scalars);
}

std::string removingSpacesAroundGlottalStop(std::string_view text) {
    const Characters characters = graphemeClusters(text);
    std::string result;
    for (std::size_t index = 0; index < characters.size(); ++index) {
        const std::string& character = characters[index];
        if (character != " ") {
            result += character;
            continue;
        }
        // Neighbours are read from the input, not from the result, so dropping one space does not
        // affect the decision on another.
        const std::string* previous = index > 0 ? &characters[index - 1] : nullptr;
        const std::string* next = index + 1 < characters.size() ? &characters[index + 1] : nullptr;
        bool keep = true;
        // "a ʔt" becomes "aʔt", while ". ʔt" keeps its space. A space between two glottal stops is
        // settled by this branch and dropped.
        if (next != nullptr && *next == "ʔ") {
            keep = previous == nullptr ||
                   isOneOf(*previous, {"!", "\"", ",", ".", ":", ";", "?", "»", "—", "…", "”"});
        } else if (previous != nullptr && *previous == "ʔ") {
            // A space after a final ʔ has nothing following it and is dropped.
            keep = next != nullptr && isOneOf(*next, {"\"", "«", "“"});
        }
        if (keep) {
            result += character;
        }
    }
    return result;
}

std::string textForPhonemizer(std::string_view text) {
    return normalize(text);
}

std::string phonemize(std::string_view text, const JapaneseTokenizer& tokenizer,
                      const std::unordered_set<std::string>& dictionaryWords) {
    if (text.empty()) {
        return {};
    }
    std::vector<Word> words;
    for (const JapaneseTokenizer::Word& word : tokenizer.tokenize(textForPhonemizer(text))) {
        // The pronunciation is preferred, then the kana spelling; a word with neither is read from
        // its surface, which yields sounds only where that is kana.
        const std::string& reading = !word.pron.empty()   ? word.pron
                                     : !word.kana.empty() ? word.kana
                                                          : word.surface;
        // Unknown katakana can be read from its own letters, so it joins the known words as kana;
        // other unknown words keep their category.
        const bool kana = !word.isUnknown || word.charType == katakanaType;
        words.push_back(
            {word.surface, katakanaToHiragana(reading), kana ? kanaType : word.charType});
    }
    std::string spoken;
    for (const Token& token : romajiTokens(words, dictionaryWords)) {
        spoken += token.surface;
        if (token.space) {
            spoken += ' ';
        }
    }
    std::string collapsed;
    // Silent words add no phonemes but may still leave a space, so the text is split and joined
    // again with single spaces.
    for (const std::string_view piece : separatedPieces(spoken, ' ')) {
        collapsed += collapsed.empty() ? "" : " ";
        collapsed += piece;
    }
    // Must follow romajiTokens, which recognises the round brackets, and precede the last step,
    // which looks for « and » instead.
    platform::text::replaceAll(collapsed, "(", "«");
    platform::text::replaceAll(collapsed, ")", "»");
    return removingSpacesAroundGlottalStop(collapsed);
}

}  // namespace sonavex::JapaneseCutlet
