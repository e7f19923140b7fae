#pragma once

#include <span>

#include "Sonavex/Shared/EnumCases.h"

namespace sonavex {

// The audio the echo and noise suppressor takes per call: 16 ms for live use, 256 ms in batch.
enum class DovetoneChunk { realtime16ms, batch256ms };

template <>
inline std::span<const DovetoneChunk> allCases<DovetoneChunk>() {
    static constexpr DovetoneChunk cases[] = {DovetoneChunk::realtime16ms,
                                              DovetoneChunk::batch256ms};
    return cases;
}

}  // namespace sonavex
