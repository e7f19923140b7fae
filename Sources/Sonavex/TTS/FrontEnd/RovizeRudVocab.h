#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/Shared/PhonemeIdTable.h"

namespace sonavex {

// The phoneme vocabulary of the Kokoro models, which Corvina's models speak too: one token id
// per phoneme character. The boundary id 0 framing every encoded chunk is not taken from the
// map.
class RovizeRudVocab {
  public:
    // Keys are single user-perceived characters (UTF-8).
    using Map = PhonemeIdTable<std::int32_t>::Entries;

    // The id put before and after the phonemes of a chunk.
    static constexpr std::int32_t boundaryId = 0;
    // Most phonemes (Unicode scalars) one encoded chunk holds.
    static constexpr int maxPhonemeLength = 510;

    RovizeRudVocab() = default;
    explicit RovizeRudVocab(Map map) : table_(std::move(map)) {}

    // Reads a "vocab.json": one object mapping one-character keys to integral ids. Members with
    // another key or value, or an id beyond 32 bits, are skipped; of two keys naming the same
    // character the later one stays. Throws RovizeRudError vocabMissing when no file is there,
    // vocabParseFailed("expected top-level JSON object") when the top level is no object, and
    // the platform's file and JSON errors unchanged.
    static RovizeRudVocab load(const std::filesystem::path& url);

    // The number of Unicode scalars of the phonemes (ill-formed UTF-8 counts a replacement
    // character per ill-formed sequence).
    static std::size_t phonemeLength(std::string_view phonemes);

    // 0, the id of every scalar found in the map in order (unknown scalars are skipped), 0.
    // Throws RovizeRudError phonemeSequenceTooLong when the phonemes hold more than 510
    // scalars, whether or not they are known.
    std::vector<std::int32_t> encode(std::string_view phonemes) const;

    const Map& map() const { return table_.entries(); }

  private:
    PhonemeIdTable<std::int32_t> table_;
};

}  // namespace sonavex
