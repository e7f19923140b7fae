#include "Platform/DSP/DFT.h"

#include <fftw3.h>

#include <climits>
#include <mutex>
#include <stdexcept>
#include <string>

namespace platform::dsp {

namespace {

// FFTW's planner and plan destruction share global state and are not thread-safe;
// executing a finished plan is.
std::mutex& plannerMutex() {
    static std::mutex mutex;
    return mutex;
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
        const std::lock_guard lock(plannerMutex());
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
        const std::lock_guard lock(plannerMutex());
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
    fftwf_complex* input = plan_->input;
    for (std::size_t i = 0; i < n; ++i) {
        input[i][0] = realIn[i];
        input[i][1] = imagIn[i];
    }
    fftwf_execute(plan_->plan);
    const fftwf_complex* output = plan_->output;
    for (std::size_t i = 0; i < n; ++i) {
        realOut[i] = output[i][0];
        imagOut[i] = output[i][1];
    }
}

}  // namespace platform::dsp
