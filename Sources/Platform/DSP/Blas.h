#pragma once

namespace platform::dsp::blas {

enum class Transpose { none, transposed };

// y = alpha * op(A) * x + beta * y in single precision, where A is a row-major matrix of
// `rows` x `columns` whose rows start `leadingDimension` values apart, and op(A) is A or its
// transpose. x and y are read and written every `incrementX` and `incrementY` values.
void sgemv(Transpose transpose, int rows, int columns, float alpha, const float* a,
           int leadingDimension, const float* x, int incrementX, float beta, float* y,
           int incrementY);

// Copies `count` values from every `incrementX`-th place of x to every `incrementY`-th place
// of y.
void scopy(int count, const float* x, int incrementX, float* y, int incrementY);

}  // namespace platform::dsp::blas
