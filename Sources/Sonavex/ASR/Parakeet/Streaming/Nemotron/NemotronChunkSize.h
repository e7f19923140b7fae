#pragma once

#include <optional>
#include <span>
#include <string>

#include "Sonavex/ModelNames/EnumCases.h"
#include "Sonavex/ModelNames/Repo.h"

namespace sonavex {

// The published chunk lengths of the English streaming transducer, each with a repository of
// its own. The raw value is the length in milliseconds.
enum class NemotronChunkSize { ms2240 = 2240, ms1120 = 1120, ms560 = 560 };

template <>
std::span<const NemotronChunkSize> allCases<NemotronChunkSize>();

int rawValue(NemotronChunkSize size);
// Exactly 2240, 1120 or 560; none for any other number.
std::optional<NemotronChunkSize> nemotronChunkSize(int rawValue);

Repo repo(NemotronChunkSize size);
// The size's folder inside the repository: "nemotron_coreml_" and the raw value, "ms".
std::string subdirectory(NemotronChunkSize size);

}  // namespace sonavex
