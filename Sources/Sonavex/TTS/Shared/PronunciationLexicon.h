#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sonavex {

// Hashes words by their bytes, so that a lexicon is searched with a std::string_view.
struct LexiconWordHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view word) const noexcept {
        return std::hash<std::string_view>{}(word);
    }
};

// Words and their pronunciations, each a sequence of phoneme tokens that a phonemizer joins
// without separator.
using PronunciationLexicon =
    std::unordered_map<std::string, std::vector<std::string>, LexiconWordHash, std::equal_to<>>;

// The phoneme tokens a synthesizer can render.
using PhonemeTokenSet = std::unordered_set<std::string, LexiconWordHash, std::equal_to<>>;

}  // namespace sonavex
