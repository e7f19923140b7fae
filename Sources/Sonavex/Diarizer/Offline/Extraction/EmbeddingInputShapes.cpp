#include "Sonavex/Diarizer/Offline/Extraction/EmbeddingInputShapes.h"

#include <algorithm>

namespace sonavex::EmbeddingInputShapes {

namespace {

using platform::ml::MLShape;

std::int64_t fallbackEntry(const MLShape& fallback, std::size_t position) {
    if (fallback.empty()) {
        return 1;
    }
    return std::max<std::int64_t>(
        1, position < fallback.size() ? fallback[position] : fallback.back());
}

}  // namespace

std::int64_t resolveElementCount(const platform::ml::MLMultiArrayConstraint* constraint,
                                 std::int64_t fallback) {
    if (constraint == nullptr || constraint->shape.empty()) {
        return fallback;
    }
    const auto& shape = constraint->shape;
    if (shape.back() >= 1) {
        return shape.back();
    }
    if (shape.size() >= 2 && shape[shape.size() - 2] >= 1) {
        return shape[shape.size() - 2];
    }
    return fallback;
}

std::int64_t dimensionHint(const platform::ml::MLMultiArrayConstraint& constraint) {
    const auto& enumerated = constraint.shapeConstraint.enumeratedShapes;
    if (!enumerated.empty()) {
        return static_cast<std::int64_t>(enumerated.front().size());
    }
    if (!constraint.shape.empty()) {
        return static_cast<std::int64_t>(constraint.shape.size());
    }
    return static_cast<std::int64_t>(constraint.shapeConstraint.sizeRangeForDimension.size());
}

MLShape sanitizedShape(const MLShape& shape, const MLShape& fallback) {
    MLShape result(shape.size());
    for (std::size_t i = 0; i < shape.size(); ++i) {
        result[i] = shape[i] >= 1 ? shape[i] : fallbackEntry(fallback, i);
    }
    return result;
}

MLShape sanitizedShape(const platform::ml::MLMultiArrayConstraint* constraint,
                       const MLShape& fallback) {
    if (constraint == nullptr) {
        return sanitizedShape(fallback, fallback);
    }
    const auto& enumerated = constraint->shapeConstraint.enumeratedShapes;
    if (!enumerated.empty() && !enumerated.front().empty()) {
        return sanitizedShape(enumerated.front(), fallback);
    }
    if (!constraint->shape.empty()) {
        return sanitizedShape(constraint->shape, fallback);
    }
    const auto& ranges = constraint->shapeConstraint.sizeRangeForDimension;
    if (!ranges.empty()) {
        MLShape result(ranges.size());
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            result[i] =
                ranges[i].lowerBound >= 1 ? ranges[i].lowerBound : fallbackEntry(fallback, i);
        }
        return result;
    }
    return sanitizedShape(fallback, fallback);
}

}  // namespace sonavex::EmbeddingInputShapes
