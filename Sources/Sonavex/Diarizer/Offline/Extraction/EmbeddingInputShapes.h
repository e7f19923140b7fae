#pragma once

#include <cstdint>

#include "Platform/ML/MLModelDescription.h"

namespace sonavex {

// How the embedding extractor reads the sizes of a model input from its multi-array
// constraint, whatever form the constraint takes (a fixed shape, enumerated shapes or size
// ranges), with a fallback for what it leaves open. Pure.
namespace EmbeddingInputShapes {

// The fallback without a constraint or with an empty shape; else the shape's last entry when
// at least 1, else the entry before it when at least 1, else the fallback.
std::int64_t resolveElementCount(const platform::ml::MLMultiArrayConstraint* constraint,
                                 std::int64_t fallback);

// The rank the constraint suggests: the first enumerated shape's, else its shape's when
// non-empty, else its number of size ranges.
std::int64_t dimensionHint(const platform::ml::MLMultiArrayConstraint& constraint);

// The shape with every entry ≤ 0 replaced by the fallback's entry at that place (its last
// entry past its end, 1 when it is empty), each at least 1.
platform::ml::MLShape sanitizedShape(const platform::ml::MLShape& shape,
                                     const platform::ml::MLShape& fallback);

// The first enumerated shape when it is non-empty, else the constraint's shape when
// non-empty, both sanitized; else one entry per size range (its lower bound, or the
// fallback's entry when that is below 1); else the fallback. Every entry at least 1.
platform::ml::MLShape sanitizedShape(const platform::ml::MLMultiArrayConstraint* constraint,
                                     const platform::ml::MLShape& fallback);

}  // namespace EmbeddingInputShapes

}  // namespace sonavex
