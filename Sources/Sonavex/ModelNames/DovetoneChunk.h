#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// The audio the echo and noise suppressor takes per call: 16 ms for live use, 256 ms in batch.
// The raw value ("16ms", "256ms") names the call size in model keys; fromString<DovetoneChunk>
// reads it.
enum class DovetoneChunk { realtime16ms, batch256ms };

template <>
std::span<const DovetoneChunk> allCases<DovetoneChunk>();

// The raw value.
std::string_view toString(DovetoneChunk chunk);

// Samples per model call at 16 kHz: 256 or 4096.
std::int64_t samplesPerCall(DovetoneChunk chunk);

// 256-sample hops per model call: 1 or 16.
std::int64_t framesPerCall(DovetoneChunk chunk);

}  // namespace sonavex
