/*
 * Keeps custom words with their tokens and finds the longest one that starts at a given character.
 * Entries come ready made or as token strings that a reader turns into tokens; both constructors
 * here record the character count of the longest word, and longestMatch uses it to limit how much
 * text it tries. Neither lookups nor merged change the lexicon; merged builds a new one.
 */
#include "Sonavex/TTS/RovizeRud/G2P/Mandarin/MandarinCustomLexicon.h"

#include <algorithm>

#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/RovizeRud/G2P/Mandarin/MandarinBopomofoMap.h"
#include "Sonavex/TTS/RovizeRud/G2P/Mandarin/MandarinCustomLexiconTokenReader.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex {

namespace {

RovizeRudError customLexiconError(const std::string& detail) {
    return RovizeRudError::inputProcessingFailed("MandarinCustomLexicon: " + detail);
}

// At least the number of characters of the word, cheap to count: its scalars when it is
// well-formed UTF-8 (a character holds one or more), else its bytes.
std::size_t characterCountBound(std::string_view word) {
    if (!platform::text::isWellFormedUTF8(word)) {
        return word.size();
    }
    // Counts the bytes that begin a scalar: a word of two three-byte characters has 6 bytes and
    // gives 2.
    return static_cast<std::size_t>(
        std::count_if(word.begin(), word.end(), [](char byte) { return (byte & 0xC0) != 0x80; }));
}

// The largest character count of the words. Words that cannot beat the largest so far by
// their scalar count are not split into characters.
std::size_t largestCharacterCount(const MandarinCustomLexicon::Entries& entries) {
    std::size_t largest = 0;
    for (const auto& entry : entries) {
        if (characterCountBound(entry.first) > largest) {
            // A higher bound does not promise a higher count: e with a combining accent has 2
            // scalars but is 1 character, hence the max.
            largest = std::max(largest, platform::text::graphemeClusters(entry.first).size());
        }
    }
    return largest;
}

}  // namespace

// The count is taken from the member, as the parameter has been moved from by then; this needs
// entries_ to be declared before maxKeyCharCount_.
MandarinCustomLexicon::MandarinCustomLexicon(Entries entries)
    : entries_(std::move(entries)), maxKeyCharCount_(largestCharacterCount(entries_)) {}

// Throws on an empty word or a word without tokens, so no partly filled lexicon comes into being.
MandarinCustomLexicon::MandarinCustomLexicon(const TokenStrings& entries) {
    MandarinCustomLexiconTokenReader reader;
    entries_.reserve(entries.size());
    for (const auto& [word, tokenStrings] : entries) {
        if (word.empty()) {
            throw customLexiconError("empty word");
        }
        if (tokenStrings.empty()) {
            throw customLexiconError("'" + word + "' has no tokens");
        }
        std::vector<Token> tokens;
        tokens.reserve(tokenStrings.size());
        for (const std::string& token : tokenStrings) {
            tokens.push_back(reader.read(token, word));
        }
        entries_.emplace(word, std::move(tokens));
    }
    maxKeyCharCount_ = largestCharacterCount(entries_);
}

const MandarinCustomLexicon& MandarinCustomLexicon::empty() {
    static const MandarinCustomLexicon instance;
    return instance;
}

const std::set<std::string, std::less<>>& MandarinCustomLexicon::allowedBopomofoCharSet() {
    static const std::set<std::string, std::less<>> characters = [] {
        std::set<std::string, std::less<>> built;
        for (const auto* table :
             {&MandarinBopomofoMap::initialMap(), &MandarinBopomofoMap::finalMap()}) {
            for (const auto& [spelling, symbol] : *table) {
                // Symbols are broken up because the set holds single characters, not whole
                // symbols.
                for (std::string& character : platform::text::graphemeClusters(symbol)) {
                    built.insert(std::move(character));
                }
            }
        }
        for (const char digit : {'1', '2', '3', '4', '5'}) {
            built.insert(std::string(1, digit));
        }
        built.insert(MandarinBopomofoMap::allowedPunctuation().begin(),
                     MandarinBopomofoMap::allowedPunctuation().end());
        return built;
    }();
    return characters;
}

std::optional<MandarinCustomLexicon::Match> MandarinCustomLexicon::longestMatch(
    std::span<const std::string> characters, std::size_t start) const {
    // The start check also keeps the subtraction below from wrapping round.
    if (entries_.empty() || start >= characters.size()) {
        return std::nullopt;
    }
    const std::size_t longest = std::min(characters.size() - start, maxKeyCharCount_);
    std::string key;
    for (std::size_t index = start; index < start + longest; ++index) {
        key += characters[index];
    }
    // Shorter candidates are prefixes of the longest one, looked up in place.
    std::size_t keyBytes = key.size();
    // Three characters of 3 bytes each are tried as 9, 6 and 3 bytes. The first hit is the
    // longest, and its length is given in characters, not bytes.
    for (std::size_t length = longest; length >= 1; --length) {
        const auto found = entries_.find(std::string_view(key).substr(0, keyBytes));
        if (found != entries_.end()) {
            return Match{length, found->second};
        }
        keyBytes -= characters[start + length - 1].size();
    }
    return std::nullopt;
}

MandarinCustomLexicon MandarinCustomLexicon::merged(const MandarinCustomLexicon& other) const {
    Entries combined = entries_;
    for (const auto& [word, tokens] : other.entries_) {
        // For a word in both lexicons the tokens of other win.
        combined.insert_or_assign(word, tokens);
    }
    // Goes through the constructor so that the longest word is measured again over the combined
    // entries.
    return MandarinCustomLexicon(std::move(combined));
}

}  // namespace sonavex
