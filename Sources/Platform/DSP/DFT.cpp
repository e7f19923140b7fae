#include "Platform/DSP/DFT.h"

#include <fftw3.h>

#include <climits>
#include <mutex>
#include <stdexcept>
#include <string>

#include "Platform/DSP/FFTWPlanner.h"

namespace platform::dsp {

namespace {

// The copies around the transform cost about as much as the transform itself when done one
// value at a time. Written in fixed blocks of eight, the compiler turns each block into a few
// vector shuffles at its ordinary optimisation level.
constexpr std::size_t block = 8;

void interleave(const float* __restrict real, const float* __restrict imag,
                float* __restrict complex, std::size_t count) {
    std::size_t i = 0;
    for (; i + block <= count; i += block) {
        for (std::size_t lane = 0; lane < block; ++lane) {
            complex[2 * (i + lane)] = real[i + lane];
            complex[2 * (i + lane) + 1] = imag[i + lane];
        }
    }
    for (; i < count; ++i) {
        complex[2 * i] = real[i];
        complex[2 * i + 1] = imag[i];
    }
}

void deinterleave(const float* __restrict complex, float* __restrict real, float* __restrict imag,
                  std::size_t count) {
    std::size_t i = 0;
    for (; i + block <= count; i += block) {
        for (std::size_t lane = 0; lane < block; ++lane) {
            real[i + lane] = complex[2 * (i + lane)];
            imag[i + lane] = complex[2 * (i + lane) + 1];
        }
    }
    for (; i < count; ++i) {
        real[i] = complex[2 * i];
        imag[i] = complex[2 * i + 1];
    }
}

}  // namespace

// FFTW only uses its vectorised kernels on interleaved complex data, which is several times
// faster than its split-array path, so the plan runs on interleaved buffers of its own and
// the split arrays are copied in and out around it.
struct DFT::Plan {
    std::size_t length = 0;
    fftwf_complex* input = nullptr;
    fftwf_complex* output = nullptr;
    fftwf_plan plan = nullptr;

    ~Plan() {
        const std::lock_guard lock(fftwPlannerMutex());
        if (plan != nullptr) {
            fftwf_destroy_plan(plan);
        }
        fftwf_free(input);
        fftwf_free(output);
    }
};

std::optional<DFT> DFT::forward(std::size_t length) {
    if (length == 0 || length > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    auto plan = std::make_unique<Plan>();
    plan->length = length;
    plan->input = fftwf_alloc_complex(length);
    plan->output = fftwf_alloc_complex(length);
    if (plan->input == nullptr || plan->output == nullptr) {
        return std::nullopt;
    }
    {
        const std::lock_guard lock(fftwPlannerMutex());
        // Estimating keeps creation cheap; measuring costs tens of milliseconds per length
        // and gains little at the lengths used for speech features.
        plan->plan = fftwf_plan_dft_1d(static_cast<int>(length), plan->input, plan->output,
                                       FFTW_FORWARD, FFTW_ESTIMATE);
    }
    if (plan->plan == nullptr) {
        return std::nullopt;
    }
    return DFT(std::move(plan));
}

DFT::DFT(std::unique_ptr<Plan> plan) : plan_(std::move(plan)) {}
DFT::DFT(DFT&&) noexcept = default;
DFT& DFT::operator=(DFT&&) noexcept = default;
DFT::~DFT() = default;

std::size_t DFT::length() const {
    return plan_->length;
}

void DFT::execute(std::span<const float> realIn, std::span<const float> imagIn,
                  std::span<float> realOut, std::span<float> imagOut) {
    const std::size_t n = plan_->length;
    if (realIn.size() < n || imagIn.size() < n || realOut.size() < n || imagOut.size() < n) {
        throw std::invalid_argument("DFT arrays must hold " + std::to_string(n) + " values");
    }
    interleave(realIn.data(), imagIn.data(), reinterpret_cast<float*>(plan_->input), n);
    fftwf_execute(plan_->plan);
    deinterleave(reinterpret_cast<const float*>(plan_->output), realOut.data(), imagOut.data(), n);
}

}  // namespace platform::dsp
