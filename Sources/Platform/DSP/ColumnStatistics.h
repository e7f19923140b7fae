#pragma once

#include <cstddef>
#include <span>

namespace platform::dsp {

// Per-column statistics of a row-major matrix of floats (row r, column c at r * columns + c),
// in double precision: each column's totals grow row by row in order, and every value is
// rounded exactly as the scalar expression would be (no step is fused into another), on every
// processor; only the speed differs. The rows are as many as `values` holds whole; every other
// array holds at least one value per column. Throws std::invalid_argument for no columns or an
// array too short.

// totals[c] += value[r][c]
void addColumns(std::span<const float> values, std::size_t columns, std::span<double> totals);

// totals[c] += (value[r][c] - means[c])²
void addSquaredDeviations(std::span<const float> values, std::size_t columns,
                          std::span<const double> means, std::span<double> totals);

// out[r][c] = float((value[r][c] - means[c]) × scales[c]); `out` holds as many rows.
void standardizeColumns(std::span<const float> values, std::size_t columns,
                        std::span<const double> means, std::span<const double> scales,
                        std::span<float> out);

}  // namespace platform::dsp
