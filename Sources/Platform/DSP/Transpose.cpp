// Built at a higher optimisation level than the rest (see CMakeLists.txt); the kernel is
// cloned for processors with AVX2 and for any x86-64, chosen once when loaded.
#include "Platform/DSP/Transpose.h"

#include <stdexcept>

#include "Platform/DSP/FloatLanes.h"

namespace platform::dsp {

namespace {

using lanes::Float8;
using lanes::width;

// Eight by eight tiles through the registers; the edges that do not fill a tile one value at
// a time.
[[gnu::target_clones("arch=x86-64-v3", "default")]] void transposeValues(
    const float* __restrict in, std::size_t rows, std::size_t columns, std::size_t inStride,
    float* __restrict out, std::size_t outStride) {
    const std::size_t wholeRows = rows / width * width;
    const std::size_t wholeColumns = columns / width * width;
    for (std::size_t r0 = 0; r0 < wholeRows; r0 += width) {
        for (std::size_t c0 = 0; c0 < wholeColumns; c0 += width) {
            Float8 tile[width];
#pragma GCC unroll 8
            for (std::size_t i = 0; i < width; ++i) {
                lanes::load(tile[i], in + (r0 + i) * inStride + c0);
            }
            lanes::transpose(tile);
#pragma GCC unroll 8
            for (std::size_t j = 0; j < width; ++j) {
                lanes::store(out + (c0 + j) * outStride + r0, tile[j]);
            }
        }
    }
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t firstColumn = r < wholeRows ? wholeColumns : 0;
        for (std::size_t c = firstColumn; c < columns; ++c) {
            out[c * outStride + r] = in[r * inStride + c];
        }
    }
}

}  // namespace

void transpose(std::span<const float> in, std::size_t rows, std::size_t columns,
               std::size_t inStride, std::span<float> out, std::size_t outStride) {
    if (rows == 0 || columns == 0) {
        return;
    }
    if (inStride < columns || outStride < rows || in.size() < (rows - 1) * inStride + columns ||
        out.size() < (columns - 1) * outStride + rows) {
        throw std::invalid_argument("transpose: a stride or an array is too short");
    }
    transposeValues(in.data(), rows, columns, inStride, out.data(), outStride);
}

}  // namespace platform::dsp
