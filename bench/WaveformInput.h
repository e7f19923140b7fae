#pragma once

// The "waveform" input of a stand-in preprocessor that takes audio of any length: float32
// [1, N].

#include "Platform/ML/MLModelDescription.h"

namespace bench {

inline platform::ml::MLFeatureDescription anyLengthWaveform() {
    auto description = platform::ml::MLFeatureDescription::multiArray(
        "waveform", platform::ml::MLMultiArrayDataType::float32, {1, 1});
    auto& shapes = description.multiArrayConstraint->shapeConstraint;
    shapes.type = platform::ml::MLShapeConstraintType::range;
    shapes.sizeRangeForDimension = {{1, 1}, {1, -1}};
    return description;
}

}  // namespace bench
