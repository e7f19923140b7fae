// Column statistics: the same bits as plain loops over the rows, for column counts on and off
// the vector blocks, and arrays that do not fit.

#include "Platform/DSP/ColumnStatistics.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "TestSupport/RandomValues.h"

namespace dsp = platform::dsp;

// The values lie row by row, with column c of row r at r * columns + c. The comparisons are exact,
// so the reference loops add in row order: floating-point sums depend on the order of their terms.
TEST(ColumnStatisticsTest, EveryColumnRoundsAsAPlainLoopOverTheRows) {
    // 8 and 128 are multiples of eight, 1 and 7 fall short of it, and 19 leaves three columns
    // over.
    for (const std::size_t columns : {1u, 7u, 8u, 19u, 128u}) {
        SCOPED_TRACE(columns);
        const std::size_t rows = 37;
        const auto values = testsupport::uniformRandomValues(rows * columns, 11, 3.0f);
        // Starting at 0.5 shows that the function adds to the totals it is given and does not
        // overwrite them.
        std::vector<double> sums(columns, 0.5);
        std::vector<double> expectedSums(columns, 0.5);
        std::vector<double> squares(columns, 0.0);
        std::vector<double> expectedSquares(columns, 0.0);
        std::vector<double> scales(columns);
        for (std::size_t c = 0; c < columns; ++c) {
            // A different scale per column (1, 1/2, 1/3 and so on) exposes a mix-up between
            // columns.
            scales[c] = 1.0 / (1.0 + static_cast<double>(c));
        }
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t c = 0; c < columns; ++c) {
                expectedSums[c] += values[r * columns + c];
            }
        }
        dsp::addColumns(values, columns, sums);
        EXPECT_EQ(sums, expectedSums);

        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t c = 0; c < columns; ++c) {
                // The totals serve as centres in place of means; the function subtracts whatever
                // value it is handed for the column.
                const double deviation = values[r * columns + c] - expectedSums[c];
                expectedSquares[c] += deviation * deviation;
            }
        }
        dsp::addSquaredDeviations(values, columns, sums, squares);
        EXPECT_EQ(squares, expectedSquares);

        std::vector<float> standardized(values.size());
        std::vector<float> expected(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::size_t c = i % columns;
            // The arithmetic is done in double and rounded to float once, at the end.
            expected[i] = static_cast<float>((values[i] - sums[c]) * scales[c]);
        }
        dsp::standardizeColumns(values, columns, sums, scales, standardized);
        EXPECT_EQ(standardized, expected);
    }
}

// Twelve values in 4 columns make 3 rows, and each refused call breaks one size rule.
TEST(ColumnStatisticsTest, ArraysThatDoNotFitAreRefused) {
    const std::vector<float> values(12, 1.0f);
    std::vector<double> totals(4);
    std::vector<double> shortTotals(3);
    std::vector<float> out(12);
    std::vector<float> shortOut(11);
    EXPECT_THROW(dsp::addColumns(values, 0, totals), std::invalid_argument);
    EXPECT_THROW(dsp::addColumns(values, 4, shortTotals), std::invalid_argument);
    EXPECT_THROW(dsp::addSquaredDeviations(values, 4, shortTotals, totals), std::invalid_argument);
    EXPECT_THROW(dsp::standardizeColumns(values, 4, totals, totals, shortOut),
                 std::invalid_argument);
    // The last refused call with one more output element, so the length alone caused the refusal.
    EXPECT_NO_THROW(dsp::standardizeColumns(values, 4, totals, totals, out));
}
