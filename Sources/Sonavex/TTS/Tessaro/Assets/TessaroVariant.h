#pragma once

#include <span>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"
#include "Sonavex/ModelNames/Repo.h"

namespace sonavex {

// The two sizes of the Tessaro model, each a folder of its own in one hub repository. Raw
// values "micro" and "nano"; fromString<TessaroVariant> reads them exactly (case-sensitive).
enum class TessaroVariant { micro, nano };

template <>
std::span<const TessaroVariant> allCases<TessaroVariant>();

// The raw value, which log lines name the variant by.
std::string_view toString(TessaroVariant variant);

// The repository entry holding the variant's models: Repo::tessaroMicro or Repo::tessaroNano,
// kept in the cache folders "tessaro-v2-coreml/micro" and "tessaro-v2-coreml/nano".
Repo repo(TessaroVariant variant);

}  // namespace sonavex
