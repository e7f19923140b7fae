#pragma once

#include <cstddef>
#include <span>

namespace platform::dsp {

// out[c * outStride + r] = in[r * inStride + c] for every row r < rows and column c < columns:
// a matrix of rows x columns, its rows inStride values apart, written as columns x rows with
// its rows outStride values apart. The arrays must not overlap. Throws std::invalid_argument
// when a stride is shorter than its row or an array cannot hold the matrix.
void transpose(std::span<const float> in, std::size_t rows, std::size_t columns,
               std::size_t inStride, std::span<float> out, std::size_t outStride);

}  // namespace platform::dsp
