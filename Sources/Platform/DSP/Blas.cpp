#include "Platform/DSP/Blas.h"

#include <cblas.h>

#include <mutex>

namespace platform::dsp::blas {

namespace {

// The engine's products are small and run once per audio frame; handing each to a pool of
// threads costs more than the product itself, so the library works on the calling thread.
void useCallingThreadOnly() {
    static std::once_flag once;
    std::call_once(once, [] { openblas_set_num_threads(1); });
}

}  // namespace

void sgemv(Transpose transpose, int rows, int columns, float alpha, const float* a,
           int leadingDimension, const float* x, int incrementX, float beta, float* y,
           int incrementY) {
    useCallingThreadOnly();
    cblas_sgemv(CblasRowMajor, transpose == Transpose::none ? CblasNoTrans : CblasTrans, rows,
                columns, alpha, a, leadingDimension, x, incrementX, beta, y, incrementY);
}

void scopy(int count, const float* x, int incrementX, float* y, int incrementY) {
    useCallingThreadOnly();
    cblas_scopy(count, x, incrementX, y, incrementY);
}

}  // namespace platform::dsp::blas
