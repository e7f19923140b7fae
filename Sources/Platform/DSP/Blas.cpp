/*
 * Forwards matrix products and strided copies to CBLAS. Each wrapper first makes sure OpenBLAS is
 * limited to the calling thread, then passes its sizes, strides and pointers through unchanged,
 * with the matrix products also fixing row-major layout and translating the transpose flags.
 * Nothing is checked here, so callers must supply dimensions and strides that match their buffers.
 */
#include "Platform/DSP/Blas.h"

#include <cblas.h>

#include <mutex>

namespace platform::dsp::blas {

namespace {

// The engine's products are small and run once per audio frame; handing each to a pool of
// threads costs more than the product itself, so the library works on the calling thread.
void useCallingThreadOnly() {
    // Concurrent first callers wait in call_once until the limit is set, so no product starts
    // before it. The limit is OpenBLAS's own global setting, not one per wrapper.
    static std::once_flag once;
    std::call_once(once, [] { openblas_set_num_threads(1); });
}

CBLAS_TRANSPOSE order(Transpose transpose) {
    return transpose == Transpose::none ? CblasNoTrans : CblasTrans;
}

}  // namespace

// `rows` and `columns` describe A as stored, before any transpose: a transposed 2 x 3 matrix takes
// 2 values from x and updates 3 in y.
void sgemv(Transpose transpose, int rows, int columns, float alpha, const float* a,
           int leadingDimension, const float* x, int incrementX, float beta, float* y,
           int incrementY) {
    useCallingThreadOnly();
    cblas_sgemv(CblasRowMajor, order(transpose), rows, columns, alpha, a, leadingDimension, x,
                incrementX, beta, y, incrementY);
}

void dgemv(Transpose transpose, int rows, int columns, double alpha, const double* a,
           int leadingDimension, const double* x, int incrementX, double beta, double* y,
           int incrementY) {
    useCallingThreadOnly();
    cblas_dgemv(CblasRowMajor, order(transpose), rows, columns, alpha, a, leadingDimension, x,
                incrementX, beta, y, incrementY);
}

void dgemm(Transpose transposeA, Transpose transposeB, int m, int n, int k, double alpha,
           const double* a, int leadingA, const double* b, int leadingB, double beta, double* c,
           int leadingC) {
    useCallingThreadOnly();
    cblas_dgemm(CblasRowMajor, order(transposeA), order(transposeB), m, n, k, alpha, a, leadingA, b,
                leadingB, beta, c, leadingC);
}

void sgemm(Transpose transposeA, Transpose transposeB, int m, int n, int k, float alpha,
           const float* a, int leadingA, const float* b, int leadingB, float beta, float* c,
           int leadingC) {
    useCallingThreadOnly();
    cblas_sgemm(CblasRowMajor, order(transposeA), order(transposeB), m, n, k, alpha, a, leadingA, b,
                leadingB, beta, c, leadingC);
}

void scopy(int count, const float* x, int incrementX, float* y, int incrementY) {
    useCallingThreadOnly();
    cblas_scopy(count, x, incrementX, y, incrementY);
}

}  // namespace platform::dsp::blas
