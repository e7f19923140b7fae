/*
 * Gives each distinct token string of a custom lexicon a number, validating the string when it is
 * first met and answering repeats from memory. A token of one to eight bytes is looked for in
 * recent_ first; known_ is asked next, and a string it lacks goes through parseToken. The number
 * is the token's position in tokens_, so known_ and tokens_ must grow in step. The word serves
 * error messages alone, which lets different words share a number.
 */
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexiconTokenReader.h"

#include <cstring>
#include <utility>

#include "Platform/Text/GraphemeClusters.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinBopomofoMap.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexicon.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex {

namespace {

RovizeRudError tokenError(std::string_view word, const std::string& detail) {
    return RovizeRudError::inputProcessingFailed("MandarinCustomLexicon: '" + std::string(word) +
                                                 "' " + detail);
}

void validateBopomofo(std::string_view text, std::string_view word) {
    const auto& allowed = MandarinCustomLexicon::allowedBopomofoCharSet();
    // Whole grapheme clusters are looked up, so a letter with a combining mark counts as one
    // character. For "@ㄨ万1" the lookups are ㄨ, 万 and 1.
    for (const std::string& character : platform::text::graphemeClusters(text)) {
        if (!allowed.contains(character)) {
            throw tokenError(word, "bopomofo token contains char '" + character +
                                       "' that is not in the v1.1-zh vocab");
        }
    }
}

MandarinCustomLexicon::Token parseToken(std::string_view token, std::string_view word) {
    if (token.empty()) {
        throw tokenError(word, "has an empty token");
    }
    if (token.front() == '@') {
        const std::string_view text = token.substr(1);
        if (text.empty()) {
            throw tokenError(word, "has a bare '@' token");
        }
        validateBopomofo(text, word);
        return MandarinCustomLexicon::Token::bopomofo(std::string(text));
    }
    auto syllable = MandarinPinyinNormalizer::parseDigitForm(token);
    if (!syllable) {
        throw tokenError(word, "has invalid pinyin token '" + std::string(token) +
                                   "' (expected base+tone-digit, e.g. 'zi4')");
    }
    // The encoding is tested and then dropped; the token keeps the syllable itself.
    if (!MandarinBopomofoMap::encode(syllable->base, syllable->tone, false)) {
        throw tokenError(word, "token '" + std::string(token) +
                                   "' parsed but MandarinBopomofoMap can't encode it");
    }
    return MandarinCustomLexicon::Token::syllable(std::move(*syllable));
}

// The bytes of a token of one to eight bytes in one number: with four or more, its first four
// and its last four (overlapping when fewer than eight), else its first, middle and last byte.
// Tokens of one length differ exactly when their numbers do.
std::uint64_t packedShortToken(std::string_view token) {
    const std::size_t length = token.size();
    if (length >= 4) {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::memcpy(&first, token.data(), sizeof first);
        std::memcpy(&last, token.data() + length - 4, sizeof last);
        return first | static_cast<std::uint64_t>(last) << 32;
    }
    const auto byteAt = [&](std::size_t index) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(token[index]));
    };
    // Tokens under three bytes repeat a byte here, so "4" and "444" pack to the same number and
    // callers must compare lengths too.
    return byteAt(0) | byteAt(length / 2) << 8 | byteAt(length - 1) << 16;
}

}  // namespace

std::uint32_t MandarinCustomLexiconTokenReader::readThroughIndex(std::string_view token,
                                                                 std::string_view word) {
    if (const auto found = known_.find(token)) {
        return *found;
    }
    MandarinCustomLexiconToken read = parseToken(token, word);
    // Parsing comes before both insertions: if it throws, known_ and tokens_ are unchanged and the
    // bad string gets no number.
    const auto number = known_.insert(token).first;
    tokens_.push_back(std::move(read));
    return number;
}

std::uint32_t MandarinCustomLexiconTokenReader::read(std::string_view token,
                                                     std::string_view word) {
    // An empty token must not be packed, since packing reads the byte at length - 1; it goes on to
    // parseToken, which throws.
    if (token.empty() || token.size() > 8) {
        return readThroughIndex(token, word);
    }
    const std::uint64_t packed = packedShortToken(token);
    const std::size_t slot =
        static_cast<std::size_t>(((packed ^ token.size()) * 0x9E37'79B9'7F4A'7C15ULL) >> 56);
    static_assert(recentTokenCount == 256, "the slot is the top byte of the product");
    RecentToken& recent = recent_[slot];
    if (recent.length == token.size() && recent.bytes == packed) {
        return recent.number;
    }
    const std::uint32_t number = readThroughIndex(token, word);
    // This may evict another token that hashes to the same slot. That costs only time, because
    // known_ still holds the evicted token's number.
    recent = {packed, static_cast<std::uint32_t>(token.size()), number};
    return number;
}

}  // namespace sonavex
