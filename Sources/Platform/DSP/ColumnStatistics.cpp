/*
 * Accumulates column sums and squared deviations over a row-major float matrix, and standardizes
 * its values. Each public function checks its spans and derives the row count through one shared
 * helper, then hands raw pointers to a kernel that walks the matrix row by row. Totals are added
 * to what the caller's array already holds, so it must start at zero, and a large matrix can be
 * fed in successive pieces of whole rows. Means and scales are taken as given, so they must be
 * final before the later passes.
 */
#include "Platform/DSP/ColumnStatistics.h"

#include <stdexcept>

namespace platform::dsp {

// Each row runs in fixed blocks of eight columns, then one column at a time for the rest: the
// compiler turns a fixed block into vector instructions, which it does not do for a loop of
// unknown length. Each loop is cloned for processors with AVX2, and this file is built without
// fusing a multiply into an add (see CMakeLists.txt), which would round differently from the
// scalar expression.

namespace {

constexpr std::size_t block = 8;

// Rejecting zero columns first keeps the division below defined. The division drops an incomplete
// last row: 10 values in 4 columns give 2 rows, and the last 2 values are ignored. An empty matrix
// gives 0 rows, and the kernels then do nothing.
std::size_t rowsOf(std::span<const float> values, std::size_t columns,
                   std::initializer_list<std::size_t> columnArrays) {
    if (columns == 0) {
        throw std::invalid_argument("column statistics of a matrix without columns");
    }
    for (const std::size_t size : columnArrays) {
        if (size < columns) {
            throw std::invalid_argument("a column array is shorter than the columns");
        }
    }
    return values.size() / columns;
}

[[gnu::target_clones("arch=x86-64-v3", "default")]] void addColumnValues(
    const float* __restrict values, std::size_t rows, std::size_t columns,
    double* __restrict totals) {
    for (std::size_t r = 0; r < rows; ++r) {
        const float* row = values + r * columns;
        std::size_t c = 0;
        // With 19 columns the blocks start at 0 and 8, and columns 16 to 18 fall to the scalar
        // loop. Both loops use the same expression, so a column's result does not depend on which
        // one handles it.
        for (; c + block <= columns; c += block) {
            for (std::size_t lane = c; lane < c + block; ++lane) {
                totals[lane] += static_cast<double>(row[lane]);
            }
        }
        for (; c < columns; ++c) {
            totals[c] += static_cast<double>(row[c]);
        }
    }
}

[[gnu::target_clones("arch=x86-64-v3", "default")]] void addSquaredDeviationValues(
    const float* __restrict values, std::size_t rows, std::size_t columns,
    const double* __restrict means, double* __restrict totals) {
    for (std::size_t r = 0; r < rows; ++r) {
        const float* row = values + r * columns;
        std::size_t c = 0;
        for (; c + block <= columns; c += block) {
            for (std::size_t lane = c; lane < c + block; ++lane) {
                // Widening before subtracting keeps the deviation from being rounded to float
                // before it is squared. A value of 3 against a mean of 1 adds 4.
                const double deviation = static_cast<double>(row[lane]) - means[lane];
                totals[lane] += deviation * deviation;
            }
        }
        for (; c < columns; ++c) {
            const double deviation = static_cast<double>(row[c]) - means[c];
            totals[c] += deviation * deviation;
        }
    }
}

[[gnu::target_clones("arch=x86-64-v3", "default")]] void standardizeColumnValues(
    const float* __restrict values, std::size_t rows, std::size_t columns,
    const double* __restrict means, const double* __restrict scales, float* __restrict out) {
    for (std::size_t r = 0; r < rows; ++r) {
        const float* row = values + r * columns;
        float* target = out + r * columns;
        std::size_t c = 0;
        for (; c + block <= columns; c += block) {
            for (std::size_t lane = c; lane < c + block; ++lane) {
                // Scales multiply, so unit variance needs the reciprocal of the standard
                // deviation: value 5, mean 3 and scale 0.5 give 1. The only rounding to float is
                // this last one.
                target[lane] = static_cast<float>((static_cast<double>(row[lane]) - means[lane]) *
                                                  scales[lane]);
            }
        }
        for (; c < columns; ++c) {
            target[c] = static_cast<float>((static_cast<double>(row[c]) - means[c]) * scales[c]);
        }
    }
}

}  // namespace

void addColumns(std::span<const float> values, std::size_t columns, std::span<double> totals) {
    const std::size_t rows = rowsOf(values, columns, {totals.size()});
    addColumnValues(values.data(), rows, columns, totals.data());
}

void addSquaredDeviations(std::span<const float> values, std::size_t columns,
                          std::span<const double> means, std::span<double> totals) {
    const std::size_t rows = rowsOf(values, columns, {means.size(), totals.size()});
    addSquaredDeviationValues(values.data(), rows, columns, means.data(), totals.data());
}

void standardizeColumns(std::span<const float> values, std::size_t columns,
                        std::span<const double> means, std::span<const double> scales,
                        std::span<float> out) {
    const std::size_t rows = rowsOf(values, columns, {means.size(), scales.size()});
    // Only whole rows are written, so 10 values in 4 columns need room for 8. The product cannot
    // overflow, since it is at most values.size(). `out` must not overlap `values`, because the
    // kernel's pointers are declared __restrict.
    if (out.size() < rows * columns) {
        throw std::invalid_argument("the output matrix is shorter than the input");
    }
    standardizeColumnValues(values.data(), rows, columns, means.data(), scales.data(), out.data());
}

}  // namespace platform::dsp
