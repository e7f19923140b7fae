// Built at a higher optimisation level than the rest (see CMakeLists.txt); the kernels are
// cloned for processors with AVX2 and FMA and for any x86-64, chosen once when loaded.
#include "Platform/DSP/RealDFTBatch.h"

#include <fftw3.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/DSP/FFTWPlanner.h"
#include "Platform/DSP/FloatLanes.h"

namespace platform::dsp {

namespace {

using lanes::Float8;
using lanes::width;

std::size_t roundedUp(std::size_t value, std::size_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// Rows lie a whole number of 64 bytes apart, so that every frame keeps the alignment of the
// buffer (FFTW plans its vector kernels only for aligned frames).
constexpr std::size_t rowAlignment = 16;

// Turns `frames` (a multiple of eight) interleaved complex rows of `count` values, row b at
// spectra + b * stride, into split columns: value k of row b at real[k * frames + b]. Eight
// rows times four complex values go through the registers as one 8 x 8 transpose.
[[gnu::target_clones("arch=x86-64-v3", "default")]] void transposeComplex(
    const float* __restrict spectra, std::size_t stride, std::size_t count, std::size_t frames,
    float* __restrict real, float* __restrict imag) {
    constexpr std::size_t complexPerRow = width / 2;
    const std::size_t whole = count / complexPerRow * complexPerRow;
    for (std::size_t b0 = 0; b0 < frames; b0 += width) {
        for (std::size_t k0 = 0; k0 < whole; k0 += complexPerRow) {
            Float8 rows[width];
#pragma GCC unroll 8
            for (std::size_t i = 0; i < width; ++i) {
                lanes::load(rows[i], spectra + (b0 + i) * stride + 2 * k0);
            }
            lanes::transpose(rows);
#pragma GCC unroll 8
            for (std::size_t j = 0; j < complexPerRow; ++j) {
                lanes::store(real + (k0 + j) * frames + b0, rows[2 * j]);
                lanes::store(imag + (k0 + j) * frames + b0, rows[2 * j + 1]);
            }
        }
        for (std::size_t k = whole; k < count; ++k) {
#pragma GCC unroll 8
            for (std::size_t i = 0; i < width; ++i) {
                real[k * frames + b0 + i] = spectra[(b0 + i) * stride + 2 * k];
                imag[k * frames + b0 + i] = spectra[(b0 + i) * stride + 2 * k + 1];
            }
        }
    }
}

// The spectra of real frames of even length N = 2M from the transforms Z of length M of the
// same frames read as M complex values (even samples real, odd samples imaginary), held
// bin-major: Z[k] of frame b at zReal[k * frames + b]. With Zm = Z[(M - k) mod M], the halves
// E = (Z + conj(Zm)) / 2 and O = (Z - conj(Zm)) / 2i are the transforms of the even and odd
// samples, and X[k] = E + W^k O with W = exp(-2 pi i / N). The twiddles come halved.
[[gnu::target_clones("arch=x86-64-v3", "default")]] void combineHalves(
    const float* __restrict zReal, const float* __restrict zImag, std::size_t half,
    std::size_t frames, const float* __restrict twiddleReal, const float* __restrict twiddleImag,
    float* __restrict real, float* __restrict imag) {
    for (std::size_t k = 0; k <= half; ++k) {
        const std::size_t own = k == half ? 0 : k;
        const std::size_t mirror = own == 0 ? 0 : half - own;
        const float* a = zReal + own * frames;
        const float* b = zImag + own * frames;
        const float* c = zReal + mirror * frames;
        const float* d = zImag + mirror * frames;
        const float wr = twiddleReal[k];
        const float wi = twiddleImag[k];
        float* xr = real + k * frames;
        float* xi = imag + k * frames;
        for (std::size_t f = 0; f < frames; f += width) {
            Float8 av, bv, cv, dv;
            lanes::load(av, a + f);
            lanes::load(bv, b + f);
            lanes::load(cv, c + f);
            lanes::load(dv, d + f);
            const Float8 sum = bv + dv;
            const Float8 difference = cv - av;
            lanes::store(xr + f, 0.5f * (av + cv) + wr * sum - wi * difference);
            lanes::store(xi + f, 0.5f * (bv - dv) + wr * difference + wi * sum);
        }
    }
}

// cos and -sin of 2 pi k / N, halved, for k = 0 ... N/2. Where the exact value is 0 the
// rounding of pi leaves a tiny remainder, which would give the Nyquist bin of a real frame an
// imaginary part; those become exact zeros.
void halvedTwiddles(std::size_t length, std::vector<float>& real, std::vector<float>& imag) {
    const std::size_t half = length / 2;
    real.resize(half + 1);
    imag.resize(half + 1);
    for (std::size_t k = 0; k <= half; ++k) {
        const long double angle = 2.0L * std::numbers::pi_v<long double> *
                                  static_cast<long double>(k) / static_cast<long double>(length);
        long double cosine = std::cos(angle);
        long double sine = std::sin(angle);
        if (std::fabs(cosine) < 1e-12L) {
            cosine = 0;
        }
        if (std::fabs(sine) < 1e-12L) {
            sine = 0;
        }
        real[k] = static_cast<float>(0.5L * cosine);
        imag[k] = static_cast<float>(-0.5L * sine);
    }
}

}  // namespace

// An even length goes through FFTW's complex transform of half the length, which reads each
// real frame in place as complex values, and one pass of twiddles. FFTW's own real-input plan,
// made without measuring, splits each frame in two with scalar kernels and takes over three
// times as long as that complex transform; measured plans cost tens of milliseconds to make
// and still take about twice as long. Written bin-major (a stride per bin) FFTW is slower
// again, so the transpose is ours. An odd length uses FFTW's real-input plan.
struct RealDFTBatch::Plan {
    std::size_t length = 0;
    std::size_t frames = 0;
    std::size_t bins = 0;
    std::size_t frameStride = 0;
    // FFTW's output, frame-major interleaved complex: M values of the half-length transform
    // for an even length, the bins for an odd one.
    std::size_t spectrumStride = 0;
    std::size_t spectrumValues = 0;
    float* input = nullptr;
    float* spectra = nullptr;
    // The half-length transform made bin-major, for an even length.
    float* halfReal = nullptr;
    float* halfImag = nullptr;
    float* real = nullptr;
    float* imag = nullptr;
    std::vector<float> twiddleReal;
    std::vector<float> twiddleImag;
    fftwf_plan plan = nullptr;

    ~Plan() {
        const std::lock_guard lock(fftwPlannerMutex());
        if (plan != nullptr) {
            fftwf_destroy_plan(plan);
        }
        for (float* buffer : {input, spectra, halfReal, halfImag, real, imag}) {
            fftwf_free(buffer);
        }
    }

    bool evenLength() const { return length % 2 == 0; }
};

std::optional<RealDFTBatch> RealDFTBatch::forward(std::size_t length, std::size_t frames) {
    // FFTW counts in int.
    constexpr auto limit = static_cast<std::size_t>(INT_MAX);
    if (length == 0 || frames == 0 || length > limit / 2 || frames > limit / 2) {
        return std::nullopt;
    }
    auto plan = std::make_unique<Plan>();
    plan->length = length;
    plan->frames = roundedUp(frames, width);
    plan->bins = length / 2 + 1;
    plan->frameStride = roundedUp(length, rowAlignment);
    plan->spectrumValues = plan->evenLength() ? length / 2 : plan->bins;
    plan->spectrumStride = roundedUp(2 * plan->spectrumValues, rowAlignment);
    const std::size_t inputSize = plan->frames * plan->frameStride;
    const std::size_t planeSize = plan->bins * plan->frames;
    plan->input = fftwf_alloc_real(inputSize);
    plan->spectra = fftwf_alloc_real(plan->frames * plan->spectrumStride);
    plan->real = fftwf_alloc_real(planeSize);
    plan->imag = fftwf_alloc_real(planeSize);
    if (plan->evenLength()) {
        plan->halfReal = fftwf_alloc_real(plan->spectrumValues * plan->frames);
        plan->halfImag = fftwf_alloc_real(plan->spectrumValues * plan->frames);
        if (plan->halfReal == nullptr || plan->halfImag == nullptr) {
            return std::nullopt;
        }
        halvedTwiddles(length, plan->twiddleReal, plan->twiddleImag);
    }
    if (plan->input == nullptr || plan->spectra == nullptr || plan->real == nullptr ||
        plan->imag == nullptr) {
        return std::nullopt;
    }
    std::fill_n(plan->input, inputSize, 0.0f);
    std::fill_n(plan->real, planeSize, 0.0f);
    std::fill_n(plan->imag, planeSize, 0.0f);

    const int count = static_cast<int>(plan->frames);
    const int outputDistance = static_cast<int>(plan->spectrumStride / 2);
    {
        const std::lock_guard lock(fftwPlannerMutex());
        if (plan->evenLength()) {
            const int size[] = {static_cast<int>(length / 2)};
            plan->plan =
                fftwf_plan_many_dft(1, size, count, reinterpret_cast<fftwf_complex*>(plan->input),
                                    nullptr, 1, static_cast<int>(plan->frameStride / 2),
                                    reinterpret_cast<fftwf_complex*>(plan->spectra), nullptr, 1,
                                    outputDistance, FFTW_FORWARD, FFTW_ESTIMATE);
        } else {
            const int size[] = {static_cast<int>(length)};
            plan->plan = fftwf_plan_many_dft_r2c(1, size, count, plan->input, nullptr, 1,
                                                 static_cast<int>(plan->frameStride),
                                                 reinterpret_cast<fftwf_complex*>(plan->spectra),
                                                 nullptr, 1, outputDistance, FFTW_ESTIMATE);
        }
    }
    if (plan->plan == nullptr) {
        return std::nullopt;
    }
    return RealDFTBatch(std::move(plan));
}

RealDFTBatch::RealDFTBatch(std::unique_ptr<Plan> plan) : plan_(std::move(plan)) {}
RealDFTBatch::RealDFTBatch(RealDFTBatch&&) noexcept = default;
RealDFTBatch& RealDFTBatch::operator=(RealDFTBatch&&) noexcept = default;
RealDFTBatch::~RealDFTBatch() = default;

std::size_t RealDFTBatch::length() const {
    return plan_->length;
}

std::size_t RealDFTBatch::frameCount() const {
    return plan_->frames;
}

std::size_t RealDFTBatch::binCount() const {
    return plan_->bins;
}

std::span<float> RealDFTBatch::frame(std::size_t index) {
    if (index >= plan_->frames) {
        throw std::out_of_range("frame " + std::to_string(index) + " of a batch of " +
                                std::to_string(plan_->frames));
    }
    return {plan_->input + index * plan_->frameStride, plan_->length};
}

void RealDFTBatch::execute() {
    Plan& plan = *plan_;
    fftwf_execute(plan.plan);
    if (plan.evenLength()) {
        transposeComplex(plan.spectra, plan.spectrumStride, plan.spectrumValues, plan.frames,
                         plan.halfReal, plan.halfImag);
        combineHalves(plan.halfReal, plan.halfImag, plan.spectrumValues, plan.frames,
                      plan.twiddleReal.data(), plan.twiddleImag.data(), plan.real, plan.imag);
    } else {
        transposeComplex(plan.spectra, plan.spectrumStride, plan.bins, plan.frames, plan.real,
                         plan.imag);
    }
}

std::span<const float> RealDFTBatch::real() const {
    return {plan_->real, plan_->bins * plan_->frames};
}

std::span<const float> RealDFTBatch::imag() const {
    return {plan_->imag, plan_->bins * plan_->frames};
}

}  // namespace platform::dsp
