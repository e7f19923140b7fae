/*
 * Checks a strided transpose of floats, in which in[r * inStride + c] lands at out[c * outStride +
 * r]. The input stride must cover the columns and the output stride the rows; a stride or an array
 * that is too short throws std::invalid_argument.
 */
#include "Platform/DSP/Transpose.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace dsp = platform::dsp;

TEST(TransposeTest, MovesEveryValueForTilesAndEdgesWithStrides) {
    struct Case {
        std::size_t rows;
        std::size_t columns;
        std::size_t inStride;
        std::size_t outStride;
    };
    // Whole tiles, a ragged edge on either side or both, smaller than a tile, and strides
    // wider than the rows on both sides.
    const Case cases[] = {{8, 8, 8, 8},     {128, 32, 32, 128}, {128, 11, 32, 130},
                          {13, 16, 16, 13}, {3, 5, 7, 4},       {1, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns);
        std::vector<float> in(c.rows * c.inStride);
        for (std::size_t i = 0; i < in.size(); ++i) {
            // Each cell holds its own index, so a value taken from the wrong cell shows. The
            // largest, 4095, is exact in a float.
            in[i] = static_cast<float>(i);
        }
        std::vector<float> out(c.columns * c.outStride, -1.0f);
        dsp::transpose(in, c.rows, c.columns, c.inStride, out, c.outStride);
        for (std::size_t col = 0; col < c.columns; ++col) {
            // Runs over the whole stride, so cells past the rows must still hold the -1 fill: with
            // 128 rows and a stride of 130, those are cells 128 and 129 of each column.
            for (std::size_t r = 0; r < c.outStride; ++r) {
                const float expected = r < c.rows ? in[r * c.inStride + col] : -1.0f;
                ASSERT_EQ(out[col * c.outStride + r], expected) << "column " << col << " row " << r;
            }
        }
    }
}

TEST(TransposeTest, RefusesShortStridesAndArrays) {
    std::vector<float> in(16 * 8), out(16 * 8);
    EXPECT_THROW(dsp::transpose(in, 16, 8, 7, out, 16), std::invalid_argument);
    EXPECT_THROW(dsp::transpose(in, 16, 8, 8, out, 15), std::invalid_argument);
    // 16 rows of 8 need 128 values on either side, so 127 is one short.
    EXPECT_THROW(dsp::transpose(std::span(in).first(127), 16, 8, 8, out, 16),
                 std::invalid_argument);
    EXPECT_THROW(dsp::transpose(in, 16, 8, 8, std::span(out).first(127), 16),
                 std::invalid_argument);
    EXPECT_NO_THROW(dsp::transpose(in, 16, 8, 8, out, 16));
    // Zero rows are accepted as an empty input.
    EXPECT_NO_THROW(dsp::transpose(in, 0, 8, 8, out, 16));
}
