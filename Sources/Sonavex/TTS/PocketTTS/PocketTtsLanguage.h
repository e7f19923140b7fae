#pragma once

#include <span>
#include <string>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// The language packs of the Pocket model repository. Raw values are the packs' folder names
// ("english", "french_24l", …); fromString<PocketTtsLanguage> reads them exactly. There is no
// six-layer French pack.
enum class PocketTtsLanguage {
    english,
    french24L,
    german,
    german24L,
    italian,
    italian24L,
    portuguese,
    portuguese24L,
    spanish,
    spanish24L,
};

template <>
std::span<const PocketTtsLanguage> allCases<PocketTtsLanguage>();

std::string_view toString(PocketTtsLanguage language);

// The pack's folder inside the model repository: "v2.1/" followed by the raw value.
std::string repoSubdirectory(PocketTtsLanguage language);

// Transformer layers of the pack's flow language model (its key-value cache layers): 6 or 24.
int transformerLayers(PocketTtsLanguage language);

}  // namespace sonavex
