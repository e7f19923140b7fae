#pragma once

namespace platform::dsp::blas {

enum class Transpose { none, transposed };

// y = alpha * op(A) * x + beta * y in single precision, where A is a row-major matrix of
// `rows` x `columns` whose rows start `leadingDimension` values apart, and op(A) is A or its
// transpose. x and y are read and written every `incrementX` and `incrementY` values.
void sgemv(Transpose transpose, int rows, int columns, float alpha, const float* a,
           int leadingDimension, const float* x, int incrementX, float beta, float* y,
           int incrementY);

// The same in double precision.
void dgemv(Transpose transpose, int rows, int columns, double alpha, const double* a,
           int leadingDimension, const double* x, int incrementX, double beta, double* y,
           int incrementY);

// C = alpha * op(A) * op(B) + beta * C in double precision, all row-major: op(A) is m x k,
// op(B) is k x n and C is m x n, the rows of A, B and C starting `leadingA`, `leadingB` and
// `leadingC` values apart.
void dgemm(Transpose transposeA, Transpose transposeB, int m, int n, int k, double alpha,
           const double* a, int leadingA, const double* b, int leadingB, double beta, double* c,
           int leadingC);

// C = alpha * op(A) * op(B) + beta * C in single precision, laid out as dgemm's operands are.
// C must not overlap A or B; with beta 0 its previous values are never read, NaN included.
void sgemm(Transpose transposeA, Transpose transposeB, int m, int n, int k, float alpha,
           const float* a, int leadingA, const float* b, int leadingB, float beta, float* c,
           int leadingC);

// Copies `count` values from every `incrementX`-th place of x to every `incrementY`-th place
// of y.
void scopy(int count, const float* x, int incrementX, float* y, int incrementY);

}  // namespace platform::dsp::blas
