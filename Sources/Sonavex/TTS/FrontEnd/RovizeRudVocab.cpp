/*
 * Reads the phoneme-to-id map from a JSON file and turns a phoneme string into the framed id
 * sequence of one chunk. Loading judges each member on its own, so an unusable entry is dropped
 * without ending the load, while a missing file or a wrong top level throws. Keys are admitted by
 * grapheme cluster, but length and encoding go by Unicode scalar.
 */
#include "Sonavex/TTS/FrontEnd/RovizeRudVocab.h"

#include <cmath>
#include <limits>
#include <optional>

#include "Platform/Coding/JSONDocument.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex {
namespace {

// A letter with a combining mark passes as one cluster although it holds two scalars; "ab" has two
// clusters and fails.
bool isOneCharacter(const std::string& key) {
    return !key.empty() && platform::text::graphemeClusters(key).size() == 1;
}

// The id a member's value names: an integral number within 32 bits.
std::optional<std::int32_t> tokenId(const platform::json::Value& value) {
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    // Unsigned values are tested first, so a number above the signed 64-bit range is never read
    // through a signed type. 3000000000 exceeds 2147483647 and gives none.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number <= static_cast<std::uint64_t>(highest)
                   ? std::optional<std::int32_t>(static_cast<std::int32_t>(number))
                   : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return number >= lowest && number <= highest
                   ? std::optional<std::int32_t>(static_cast<std::int32_t>(number))
                   : std::nullopt;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 12.0 names the id 12, 12.5 none. The range must be tested before the cast, since
        // converting an out-of-range double to an integer is undefined.
        if (std::isfinite(number) && number == std::trunc(number) && number >= lowest &&
            number <= highest) {
            return static_cast<std::int32_t>(number);
        }
    }
    return std::nullopt;
}

}  // namespace

RovizeRudVocab RovizeRudVocab::load(const std::filesystem::path& url) {
    if (!platform::files::fileExists(url)) {
        throw RovizeRudError::vocabMissing(url);
    }
    const auto root = platform::json::parseDocument(platform::files::readContents(url));
    if (!root.is_object()) {
        throw RovizeRudError::vocabParseFailed(url, "expected top-level JSON object");
    }
    Map map;
    map.reserve(root.size());
    for (const auto& [key, value] : root.items()) {
        const auto id = tokenId(value);
        if (id && isOneCharacter(key)) {
            map.insert_or_assign(key, *id);
        }
    }
    return RovizeRudVocab(std::move(map));
}

std::size_t RovizeRudVocab::phonemeLength(std::string_view phonemes) {
    return platform::text::unicodeScalars(phonemes).size();
}

std::vector<std::int32_t> RovizeRudVocab::encode(std::string_view phonemes) const {
    const std::u32string scalars = platform::text::unicodeScalars(phonemes);
    // With 510 scalars at most, the result never exceeds 512 ids, both boundaries included.
    if (scalars.size() > static_cast<std::size_t>(maxPhonemeLength)) {
        throw RovizeRudError::phonemeSequenceTooLong(static_cast<std::int64_t>(scalars.size()));
    }
    std::vector<std::int32_t> ids;
    ids.reserve(scalars.size() + 2);
    ids.push_back(boundaryId);
    table_.appendIds(scalars, ids, [](char32_t) {});
    ids.push_back(boundaryId);
    return ids;
}

}  // namespace sonavex
