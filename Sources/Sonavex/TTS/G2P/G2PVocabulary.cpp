/*
 * Turns the vocabulary's JSON into two lookup maps and three special ids, or throws without
 * returning a partial result. Strictness depends on the place: a bad value in either map rejects
 * the whole text, while an unsuitable key there only drops its entry. The special ids are read
 * last, over the struct's defaults.
 */
#include "Sonavex/TTS/G2P/G2PVocabulary.h"

#include <cmath>
#include <limits>
#include <optional>

#include "Platform/Coding/JSON.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/NumberParsing.h"
#include "Sonavex/TTS/G2P/G2PModelError.h"

namespace sonavex {

namespace {

using platform::json::Value;

// The number as a 32-bit id when it is integral and fits; none otherwise (and for non-numbers).
std::optional<std::int32_t> integralId(const Value& value) {
    if (value.is_number_integer()) {
        // Unsigned numbers are compared as 64-bit unsigned first: 18446744073709551615 converted
        // to a signed 64-bit value would become -1 and pass the range test below.
        if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                return std::nullopt;
            }
            return static_cast<std::int32_t>(number);
        }
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The range is tested before the cast, since converting an out-of-range double to an
        // integer is undefined behaviour. 7.0 gives 7 and 7.5 none; NaN differs from its own
        // truncation, and an infinity fails the range.
        if (std::trunc(number) != number || number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(number);
    }
    return std::nullopt;
}

[[noreturn]] void invalidStructure() {
    throw G2PModelError::vocabLoadFailed("invalid JSON structure");
}

// Whether a number is integral, whatever its size.
bool isIntegral(const Value& value) {
    return value.is_number_integer() ||
           (value.is_number_float() && std::isfinite(value.get<double>()) &&
            std::trunc(value.get<double>()) == value.get<double>());
}

void readSpecialId(const Value& json, const char* key, std::int32_t& id) {
    const auto found = json.find(key);
    // A missing key, a string or 2.5 keeps the default, but 3000000000 is integral, gets past this
    // test and is rejected below for its size.
    if (found == json.end() || !isIntegral(*found)) {
        return;
    }
    const auto value = integralId(*found);
    if (!value) {
        invalidStructure();
    }
    id = *value;
}

}  // namespace

G2PVocabulary readG2PVocabulary(std::string_view text) {
    const Value json = Value::parse(text);
    if (!json.is_object()) {
        invalidStructure();
    }
    const auto graphemes = json.find("grapheme_to_id");
    const auto phonemes = json.find("id_to_phoneme");
    if (graphemes == json.end() || !graphemes->is_object() || phonemes == json.end() ||
        !phonemes->is_object()) {
        invalidStructure();
    }
    G2PVocabulary vocabulary;
    for (const auto& [key, value] : graphemes->items()) {
        const auto id = integralId(value);
        if (!id) {
            invalidStructure();
        }
        // The id has already been checked, so a bad one rejects the text even under a key left out
        // here. Counting clusters instead of bytes keeps "é", which takes two bytes or more in
        // UTF-8.
        if (platform::text::graphemeClusters(key).size() == 1) {
            vocabulary.graphemeToId.insert_or_assign(key, *id);
        }
    }
    for (const auto& [key, value] : phonemes->items()) {
        if (!value.is_string()) {
            invalidStructure();
        }
        // When two keys read as the same id, the later one in iteration order replaces the
        // earlier.
        if (const auto id = platform::text::wholeNumberAllowingPlus<std::int32_t>(key)) {
            vocabulary.idToPhoneme.insert_or_assign(*id, value.get<std::string>());
        }
    }
    readSpecialId(json, "bos_token_id", vocabulary.bosTokenId);
    readSpecialId(json, "eos_token_id", vocabulary.eosTokenId);
    readSpecialId(json, "unk_token_id", vocabulary.unkTokenId);
    return vocabulary;
}

}  // namespace sonavex
