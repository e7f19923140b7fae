#include "Platform/DSP/Blas.h"

#include <gtest/gtest.h>

#include <vector>

namespace blas = platform::dsp::blas;

TEST(BlasTest, MatrixVectorProductHonoursTransposeStridesAndScales) {
    // A is 2 x 3 inside rows of 4 values (the last column is padding and must be ignored).
    const std::vector<float> a = {1, 2, 3, 99, 4, 5, 6, 99};

    // y = 2 * A * x + 0.5 * y, with x read every second value.
    const std::vector<float> x = {1, -7, 0, -7, -1};
    std::vector<float> y = {10, 20};
    blas::sgemv(blas::Transpose::none, 2, 3, 2.0f, a.data(), 4, x.data(), 2, 0.5f, y.data(), 1);
    EXPECT_EQ(y, (std::vector<float>{2 * (1 - 3) + 5, 2 * (4 - 6) + 10}));

    // y = A^T * x, with y written every second value.
    const std::vector<float> xt = {1, 2};
    std::vector<float> yt = {0, -1, 0, -1, 0};
    blas::sgemv(blas::Transpose::transposed, 2, 3, 1.0f, a.data(), 4, xt.data(), 1, 0.0f, yt.data(),
                2);
    EXPECT_EQ(yt, (std::vector<float>{9, -1, 12, -1, 15}));
}

TEST(BlasTest, StridedCopyGathersAndScatters) {
    const std::vector<float> matrix = {1, 2, 3, 4, 5, 6};  // 3 x 2, row-major
    std::vector<float> column(3);
    blas::scopy(3, matrix.data() + 1, 2, column.data(), 1);
    EXPECT_EQ(column, (std::vector<float>{2, 4, 6}));

    std::vector<float> spread(5, 0.0f);
    blas::scopy(3, column.data(), 1, spread.data(), 2);
    EXPECT_EQ(spread, (std::vector<float>{2, 0, 4, 0, 6}));
}
