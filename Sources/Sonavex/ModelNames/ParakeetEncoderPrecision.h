#pragma once

#include <span>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// The encoder build of the multilingual Parakeet TDT v3 repository. Its raw values are the
// variant texts by which callers ask for that repository's files; its encoder file is the
// model-name table's (`encoderFileName` in ModelNamesParakeet.h).
enum class ParakeetEncoderPrecision { int8, int8V2, int4 };

template <>
std::span<const ParakeetEncoderPrecision> allCases<ParakeetEncoderPrecision>();

std::string_view toString(ParakeetEncoderPrecision precision);

}  // namespace sonavex
