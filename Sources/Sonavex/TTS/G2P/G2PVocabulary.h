#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace sonavex {

// The English grapheme-to-phoneme model's vocabulary, "g2p_vocab.json".
struct G2PVocabulary {
    // Input ids of single user-perceived characters.
    std::map<std::string, std::int32_t, std::less<>> graphemeToId;
    // Output strings by id.
    std::map<std::int32_t, std::string> idToPhoneme;
    std::int32_t bosTokenId = 1;
    std::int32_t eosTokenId = 2;
    std::int32_t unkTokenId = 3;
};

// Reads the file's JSON: an object whose "grapheme_to_id" maps strings to integer ids (keys of
// more than one character, the special tokens, are left out) and whose "id_to_phoneme" maps
// decimal ids to strings (keys that are no base-10 number of 32 bits are skipped); the integral
// numbers "bos_token_id", "eos_token_id" and "unk_token_id" replace the defaults 1, 2 and 3
// where present, anything else under those keys is ignored.
//
// Throws the JSON parser's error for text that is not JSON, and
// G2PModelError::vocabLoadFailed("invalid JSON structure") for another shape, an id that is not
// integral or lies outside 32 bits included.
G2PVocabulary readG2PVocabulary(std::string_view json);

}  // namespace sonavex
