#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexicon.h"

#include <algorithm>

#include "Platform/Text/GraphemeClusters.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinBopomofoMap.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexiconTokenReader.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex {

namespace {

RovizeRudError customLexiconError(const std::string& detail) {
    return RovizeRudError::inputProcessingFailed("MandarinCustomLexicon: " + detail);
}

// At least the number of characters of the word, cheap to count: its scalars when it is
// well-formed UTF-8 (a character holds one or more), else its bytes (an ill-formed byte is
// replaced by one U+FFFD at most).
std::size_t characterCountBound(std::string_view word) {
    std::size_t scalars = 0;
    for (std::size_t index = 0; index < word.size(); ++scalars) {
        const auto lead = static_cast<unsigned char>(word[index]);
        if (lead < 0x80) {
            ++index;
            continue;
        }
        // The well-formed sequences: a lead byte, then continuation bytes 80 to BF, the first
        // of them narrower after E0, ED, F0 and F4 (no overlong forms, surrogates or scalars
        // past U+10FFFF).
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : low;
            high = lead == 0xED ? 0x9F : high;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : low;
            high = lead == 0xF4 ? 0x8F : high;
        } else {
            return word.size();
        }
        if (word.size() - index < length) {
            return word.size();
        }
        const auto second = static_cast<unsigned char>(word[index + 1]);
        if (second < low || second > high) {
            return word.size();
        }
        for (std::size_t next = index + 2; next < index + length; ++next) {
            if ((static_cast<unsigned char>(word[next]) & 0xC0) != 0x80) {
                return word.size();
            }
        }
        index += length;
    }
    return scalars;
}

// The largest character count of the words. Words that cannot beat the largest so far by
// their length or their scalar count are not split into characters.
std::size_t largestCharacterCount(const MandarinCustomLexicon::Entries& entries) {
    std::size_t largest = 0;
    for (const auto& entry : entries) {
        if (entry.word.size() > largest && characterCountBound(entry.word) > largest) {
            largest = std::max(largest, platform::text::graphemeClusters(entry.word).size());
        }
    }
    return largest;
}

}  // namespace

MandarinCustomLexicon::MandarinCustomLexicon(Entries entries)
    : entries_(std::move(entries)), maxKeyCharCount_(largestCharacterCount(entries_)) {}

MandarinCustomLexicon::MandarinCustomLexicon(const TokenStrings& entries) {
    MandarinCustomLexiconTokenReader reader;
    entries_.reserve(entries.size());
    std::vector<Token> tokens;
    for (const auto& [word, tokenStrings] : entries) {
        if (word.empty()) {
            throw customLexiconError("empty word");
        }
        if (tokenStrings.empty()) {
            throw customLexiconError("'" + word + "' has no tokens");
        }
        tokens.clear();
        for (const std::string& token : tokenStrings) {
            tokens.push_back(reader.token(reader.read(token, word)));
        }
        entries_.emplace(word, tokens);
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
    for (std::size_t length = longest; length >= 1; --length) {
        if (const auto found = entries_.find(std::string_view(key).substr(0, keyBytes))) {
            return Match{length, *found};
        }
        keyBytes -= characters[start + length - 1].size();
    }
    return std::nullopt;
}

MandarinCustomLexicon MandarinCustomLexicon::merged(const MandarinCustomLexicon& other) const {
    Entries combined;
    combined.reserve(entries_.size() + other.entries_.size());
    for (const auto& [word, tokens] : entries_) {
        combined.emplace(word, other.entries_.find(word).value_or(tokens));
    }
    for (const auto& [word, tokens] : other.entries_) {
        combined.emplace(word, tokens);
    }
    return MandarinCustomLexicon(std::move(combined));
}

}  // namespace sonavex
