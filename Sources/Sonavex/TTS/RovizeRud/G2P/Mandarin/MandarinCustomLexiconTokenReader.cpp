/*
 * Turns the token strings of a custom Mandarin lexicon into typed tokens. A string seen before is
 * answered from the reader's map; a new one is parsed, checked against the bopomofo characters or
 * the pinyin encoder, and stored. Each failure becomes an error naming the lexicon word, which is
 * passed along for that purpose only and plays no part in the lookup.
 */
#include "Sonavex/TTS/RovizeRud/G2P/Mandarin/MandarinCustomLexiconTokenReader.h"

#include <utility>

#include "Platform/Text/GraphemeClusters.h"
#include "Sonavex/TTS/RovizeRud/G2P/Mandarin/MandarinBopomofoMap.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex {

namespace {

RovizeRudError tokenError(std::string_view word, const std::string& detail) {
    return RovizeRudError::inputProcessingFailed("MandarinCustomLexicon: '" + std::string(word) +
                                                 "' " + detail);
}

void validateBopomofo(std::string_view text, std::string_view word) {
    const auto& allowed = MandarinCustomLexicon::allowedBopomofoCharSet();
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
        // The '@' is already cut off here, so the check and the stored token see only the text
        // after it.
        validateBopomofo(text, word);
        return MandarinCustomLexicon::Token::bopomofo(std::string(text));
    }
    auto syllable = MandarinPinyinNormalizer::parseDigitForm(token);
    if (!syllable) {
        throw tokenError(word, "has invalid pinyin token '" + std::string(token) +
                                   "' (expected base+tone-digit, e.g. 'zi4')");
    }
    // parseDigitForm checks only the shape, letters and then a digit from 1 to 5: "zzz4" passes it
    // as base "zzz" and tone 4. Here the encoding serves only as a yes or no; the token keeps the
    // syllable.
    if (!MandarinBopomofoMap::encode(syllable->base, syllable->tone, false)) {
        throw tokenError(word, "token '" + std::string(token) +
                                   "' parsed but MandarinBopomofoMap can't encode it");
    }
    return MandarinCustomLexicon::Token::syllable(std::move(*syllable));
}

}  // namespace

const MandarinCustomLexicon::Token& MandarinCustomLexiconTokenReader::read(std::string_view token,
                                                                           std::string_view word) {
    if (const auto found = known_.find(token); found != known_.end()) {
        return found->second;
    }
    // The token is parsed before emplace runs, so one that throws is not remembered. References to
    // map elements survive rehashing, which lets a caller hold earlier results while reading more.
    return known_.emplace(std::string(token), parseToken(token, word)).first->second;
}

}  // namespace sonavex
