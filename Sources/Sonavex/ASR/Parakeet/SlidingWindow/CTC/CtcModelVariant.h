#pragma once

#include <span>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"
#include "Sonavex/ModelNames/Repo.h"

namespace sonavex {

// The CTC keyword-spotting model pairs of vocabulary boosting. The raw value ("ctc110m",
// "ctc06b") identifies a variant wherever one is stored; fromString<CtcModelVariant> reads it.
enum class CtcModelVariant { ctc110m, ctc06b };

template <>
std::span<const CtcModelVariant> allCases<CtcModelVariant>();

// The raw value.
std::string_view toString(CtcModelVariant variant);

// The repository the variant's files come from.
Repo repo(CtcModelVariant variant);

// The name shown in log lines, such as "Parakeet CTC 110M (hybrid)".
std::string_view displayName(CtcModelVariant variant);

}  // namespace sonavex
