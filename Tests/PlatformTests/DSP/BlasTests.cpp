#include "Platform/DSP/Blas.h"

#include <gtest/gtest.h>

#include <limits>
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

TEST(BlasTest, DoublePrecisionProductsHonourTransposesAndLeadingDimensions) {
    // A is 2 x 3 inside rows of 4 values.
    const std::vector<double> a = {1, 2, 3, 99, 4, 5, 6, 99};
    std::vector<double> y = {1, 1, 1};
    blas::dgemv(blas::Transpose::transposed, 2, 3, 1.0, a.data(), 4,
                std::vector<double>{1, 1}.data(), 1, 2.0, y.data(), 1);
    EXPECT_EQ(y, (std::vector<double>{7, 9, 11}));

    // C = A × Aᵀ (2 x 2) and C = Aᵀ × A (3 x 3, its first row).
    std::vector<double> c(4);
    blas::dgemm(blas::Transpose::none, blas::Transpose::transposed, 2, 2, 3, 1.0, a.data(), 4,
                a.data(), 4, 0.0, c.data(), 2);
    EXPECT_EQ(c, (std::vector<double>{14, 32, 32, 77}));
    std::vector<double> gram(9, 1);
    blas::dgemm(blas::Transpose::transposed, blas::Transpose::none, 3, 3, 2, 1.0, a.data(), 4,
                a.data(), 4, 1.0, gram.data(), 3);
    EXPECT_EQ(std::vector<double>(gram.begin(), gram.begin() + 3),
              (std::vector<double>{18, 23, 28}));
}

TEST(BlasTest, SingleProductsHonourLeadingDimensionsAndIgnoreOldValuesWithBetaZero) {
    // A is 2 x 3 inside rows of 4; B is 3 x 2 inside rows of 3.
    const std::vector<float> a = {1, 2, 3, 99, 4, 5, 6, 99};
    const std::vector<float> b = {1, 0, 99, 0, 1, 99, 1, 1, 99};
    std::vector<float> c(4, std::numeric_limits<float>::quiet_NaN());
    blas::sgemm(blas::Transpose::none, blas::Transpose::none, 2, 2, 3, 1.0f, a.data(), 4, b.data(),
                3, 0.0f, c.data(), 2);
    EXPECT_EQ(c, (std::vector<float>{4, 5, 10, 11}));
    blas::sgemm(blas::Transpose::none, blas::Transpose::none, 2, 2, 3, 2.0f, a.data(), 4, b.data(),
                3, 1.0f, c.data(), 2);
    EXPECT_EQ(c, (std::vector<float>{12, 15, 30, 33}));
}
