#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexiconToken.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinWordIndex.h"

namespace sonavex {

// Turns the token strings of a custom lexicon into tokens, remembering each distinct string
// it has read, so that a lexicon repeating the same syllables validates each once. One reader
// serves one lexicon being built, on one thread.
class MandarinCustomLexiconTokenReader {
  public:
    // The number of the token read, the same for the same string: "@" and bopomofo text, each of
    // its characters in `MandarinCustomLexicon::allowedBopomofoCharSet`, or pinyin letters with a
    // tone digit that `MandarinBopomofoMap::encode` can write with erhua off. A bad token throws
    // RovizeRudError::inputProcessingFailed naming the word: "MandarinCustomLexicon: '<word>'
    // has an empty token", "... has a bare '@' token", "... bopomofo token contains char '<c>'
    // that is not in the v1.1-zh vocab", "... has invalid pinyin token '<token>' (expected
    // base+tone-digit, e.g. 'zi4')" or "... token '<token>' parsed but MandarinBopomofoMap can't
    // encode it".
    std::uint32_t read(std::string_view token, std::string_view word);

    // The token numbered by `read`, valid until the next `read`.
    const MandarinCustomLexiconToken& token(std::uint32_t number) const { return tokens_[number]; }

  private:
    // A token of one to eight bytes read lately: its bytes packed into one number (which, with
    // the length, tells tokens apart) and its number. A length of 0 marks an unused entry.
    struct RecentToken {
        std::uint64_t bytes = 0;
        std::uint32_t length = 0;
        std::uint32_t number = 0;
    };
    static constexpr std::size_t recentTokenCount = 256;

    std::uint32_t readThroughIndex(std::string_view token, std::string_view word);

    // Most tokens are short syllables seen many times; they are found here, one slot per
    // packed value, before the index is asked.
    std::array<RecentToken, recentTokenCount> recent_{};
    MandarinWordIndex known_;
    std::vector<MandarinCustomLexiconToken> tokens_;
};

}  // namespace sonavex
