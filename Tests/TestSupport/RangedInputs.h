#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Platform/ML/MLModelDescription.h"

namespace testsupport {

// A scripted model's input whose dimensions each take a range of sizes (an upper bound of -1
// has none), declared at the smallest shape the ranges allow.
inline platform::ml::MLFeatureDescription rangedInput(
    const std::string& name, platform::ml::MLMultiArrayDataType type,
    std::vector<platform::ml::MLSizeRange> ranges) {
    platform::ml::MLShape shape;
    for (const auto& range : ranges) {
        shape.push_back(range.lowerBound);
    }
    auto feature = platform::ml::MLFeatureDescription::multiArray(name, type, std::move(shape));
    feature.multiArrayConstraint->shapeConstraint.type = platform::ml::MLShapeConstraintType::range;
    feature.multiArrayConstraint->shapeConstraint.sizeRangeForDimension = std::move(ranges);
    return feature;
}

}  // namespace testsupport
