#pragma once

#include <cstdint>
#include <memory>

#include "Platform/ML/MLMultiArray.h"

namespace sonavex {

// A new int32 array of `shape`, one element ([1] or [1, 1]), holding `value` cast to 32 bits:
// the lengths, positions, tokens and ids the recognizers and synthesizers hand their models.
std::shared_ptr<platform::ml::MLMultiArray> int32Input(platform::ml::MLShape shape,
                                                       std::int64_t value);

}  // namespace sonavex
