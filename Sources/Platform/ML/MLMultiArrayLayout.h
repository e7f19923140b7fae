#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::ml {

using MLShape = std::vector<std::int64_t>;

// The strides of a densely packed row-major layout of the shape.
MLShape rowMajorStrides(const MLShape& shape);
// How many elements a layout spans, from its first element to its last inclusive (padding
// between rows counts, padding after the last row does not); 0 when any dimension is 0.
// Throws MLModelError when the count overflows.
std::int64_t storageElementCount(const MLShape& shape, const MLShape& strides);
// "[1, 80, 100]".
std::string formatShape(const MLShape& shape);

// Walks the rows (runs along the last dimension) of a shape laid out twice, once with each
// list of strides: visit(firstOffset, secondOffset) receives every row's starting element
// offset in each layout, outer indices in row-major order. Nothing is visited when any
// dimension is 0; a one-dimensional shape is one row.
template <typename Visit>
void forEachRow(const MLShape& shape, const MLShape& firstStrides, const MLShape& secondStrides,
                Visit visit) {
    if (shape.empty() || std::ranges::any_of(shape, [](std::int64_t size) { return size == 0; })) {
        return;
    }
    const std::size_t outerRank = shape.size() - 1;
    std::vector<std::int64_t> index(outerRank, 0);
    std::int64_t first = 0;
    std::int64_t second = 0;
    while (true) {
        visit(first, second);
        // Advance the outer index like an odometer, keeping both offsets in step.
        std::size_t axis = outerRank;
        for (; axis > 0; --axis) {
            const std::size_t current = axis - 1;
            if (++index[current] < shape[current]) {
                first += firstStrides[current];
                second += secondStrides[current];
                break;
            }
            first -= (shape[current] - 1) * firstStrides[current];
            second -= (shape[current] - 1) * secondStrides[current];
            index[current] = 0;
        }
        if (axis == 0) {
            return;
        }
    }
}

}  // namespace platform::ml
