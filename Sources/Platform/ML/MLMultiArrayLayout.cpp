/*
 * Works out how shapes map to linear storage, using checked arithmetic so that an oversized layout
 * throws instead of wrapping.
 */
#include "Platform/ML/MLMultiArrayLayout.h"

#include <algorithm>
#include <sstream>

#include "Platform/ML/CheckedLayoutArithmetic.h"

namespace platform::ml {

MLShape rowMajorStrides(const MLShape& shape) {
    MLShape strides(shape.size(), 1);
    std::int64_t stride = 1;
    // Runs from the innermost axis outwards: [2, 3, 4] gives [12, 4, 1].
    for (std::size_t axis = shape.size(); axis-- > 0;) {
        strides[axis] = stride;
        // A zero dimension counts as 1, which keeps outer strides nonzero: [2, 0, 4] gives [4, 4,
        // 1].
        stride = checkedMultiply(stride, std::max<std::int64_t>(shape[axis], 1));
    }
    return strides;
}

std::int64_t storageElementCount(const MLShape& shape, const MLShape& strides) {
    if (std::ranges::any_of(shape, [](std::int64_t dimension) { return dimension == 0; })) {
        return 0;
    }
    // Shape [2, 3] with strides [4, 1] ends at offset 4 + 2 = 6, so it spans 7 elements.
    std::int64_t lastElement = 0;
    for (std::size_t axis = 0; axis < shape.size(); ++axis) {
        lastElement = checkedAdd(lastElement, checkedMultiply(shape[axis] - 1, strides[axis]));
    }
    return checkedAdd(lastElement, 1);
}

std::string formatShape(const MLShape& shape) {
    std::ostringstream text;
    text << '[';
    for (std::size_t i = 0; i < shape.size(); ++i) {
        text << (i == 0 ? "" : ", ") << shape[i];
    }
    text << ']';
    return text.str();
}

}  // namespace platform::ml
