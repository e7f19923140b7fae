/*
 * Computes element-wise float arithmetic over spans: products, scaled sums, squared magnitudes,
 * clipping and running accumulations. The public functions at the end reduce their spans to raw
 * pointers and one count, then hand these to a kernel in the unnamed namespace that does the loop.
 * Where input and output are separate spans, the count passes through a length check first, and
 * the kernels themselves check nothing. No state is kept between calls, so running totals live
 * entirely in the caller's accumulator array.
 */
#include "Platform/DSP/VectorArithmetic.h"

#include <algorithm>
#include <stdexcept>

namespace platform::dsp {

// Each loop runs in fixed blocks of eight over non-overlapping arrays, then one value at a
// time for the rest: the compiler turns a fixed block into vector instructions at its ordinary
// optimisation level, which it does not do for a loop of unknown length. Each loop is cloned
// for processors with AVX2, where a block is one instruction instead of two, and this file is
// built without fusing a multiply into an add (see CMakeLists.txt), which would round
// differently from the scalar expression.

namespace {

// Elements never depend on one another here, so this width affects speed and not results. It has
// to stay a compile-time constant for the inner loops to have a fixed length.
constexpr std::size_t block = 8;

// Runs while the kernel's arguments are being evaluated, so a short output throws before anything
// is written. With inputs of 10 and 12 values the caller passes 10: an output of 9 throws, while
// one of 11 is accepted and its last value stays untouched.
std::size_t checkedCount(std::size_t inputCount, std::size_t outputCount) {
    if (outputCount < inputCount) {
        throw std::invalid_argument("the output array is shorter than the input");
    }
    return inputCount;
}

// The __restrict qualifiers promise the compiler that out shares no memory with the inputs.
// Nothing checks this at run time, and breaking it is undefined behaviour.
[[gnu::target_clones("arch=x86-64-v3", "default")]] void multiplyValues(const float* __restrict a,
                                                                        const float* __restrict b,
                                                                        float* __restrict out,
                                                                        std::size_t count) {
    std::size_t i = 0;
    // Written as i + block <= count because count - block would wrap around for counts below 8.
    // For a count of 19 the blocks start at 0 and 8, and the loop stops at i = 16.
    for (; i + block <= count; i += block) {
        for (std::size_t lane = i; lane < i + block; ++lane) {
            out[lane] = a[lane] * b[lane];
        }
    }
    // Continues from where the blocks stopped, so 19 values leave 16, 17 and 18 for here, and a
    // count below 8 is handled here entirely.
    for (; i < count; ++i) {
        out[i] = a[i] * b[i];
    }
}

[[gnu::target_clones("arch=x86-64-v3", "default")]] void multiplyAddValues(
    const float* __restrict a, float scalar, const float* __restrict c, float* __restrict out,
    std::size_t count) {
    std::size_t i = 0;
    for (; i + block <= count; i += block) {
        for (std::size_t lane = i; lane < i + block; ++lane) {
            // Rounds twice, once after the product and once after the sum. The remainder loop must
            // use the same expression, or a value's result would depend on its position in the
            // array.
            out[lane] = a[lane] * scalar + c[lane];
        }
    }
    for (; i < count; ++i) {
        out[i] = a[i] * scalar + c[i];
    }
}

[[gnu::target_clones("arch=x86-64-v3", "default")]] void multiplyAddMultiplyValues(
    const float* __restrict a, float scalar, const float* __restrict c, const float* __restrict b,
    float* __restrict out, std::size_t count) {
    std::size_t i = 0;
    for (; i + block <= count; i += block) {
        for (std::size_t lane = i; lane < i + block; ++lane) {
            // Gives what multiplyAdd followed by multiply would give, without an intermediate
            // array to store and reload.
            out[lane] = (a[lane] * scalar + c[lane]) * b[lane];
        }
    }
    for (; i < count; ++i) {
        out[i] = (a[i] * scalar + c[i]) * b[i];
    }
}

[[gnu::target_clones("arch=x86-64-v3", "default")]] void multiplyAccumulateValues(
    const float* __restrict a, float scalar, float* __restrict accumulator, std::size_t count) {
    std::size_t i = 0;
    for (; i + block <= count; i += block) {
        for (std::size_t lane = i; lane < i + block; ++lane) {
            // The accumulator is read as well as written, so its contents on entry count towards
            // the result and the caller has to set the starting values.
            accumulator[lane] += a[lane] * scalar;
        }
    }
    for (; i < count; ++i) {
        accumulator[i] += a[i] * scalar;
    }
}

[[gnu::target_clones("arch=x86-64-v3", "default")]] void squaredMagnitudeValues(
    const float* __restrict real, const float* __restrict imag, float* __restrict out,
    std::size_t count) {
    std::size_t i = 0;
    for (; i + block <= count; i += block) {
        for (std::size_t lane = i; lane < i + block; ++lane) {
            // No square root is taken: parts 3 and 4 give 25. A part beyond about 1.8e19 in
            // magnitude squares to infinity.
            out[lane] = real[lane] * real[lane] + imag[lane] * imag[lane];
        }
    }
    for (; i < count; ++i) {
        out[i] = real[i] * real[i] + imag[i] * imag[i];
    }
}

[[gnu::target_clones("arch=x86-64-v3", "default")]] void accumulateValues(
    const float* __restrict a, float* __restrict accumulator, std::size_t count) {
    std::size_t i = 0;
    for (; i + block <= count; i += block) {
        for (std::size_t lane = i; lane < i + block; ++lane) {
            accumulator[lane] += a[lane];
        }
    }
    for (; i < count; ++i) {
        accumulator[i] += a[i];
    }
}

[[gnu::target_clones("arch=x86-64-v3", "default")]] void accumulateSquaredDifferenceValues(
    const float* __restrict a, const float* __restrict b, float* __restrict accumulator,
    std::size_t count) {
    std::size_t i = 0;
    for (; i + block <= count; i += block) {
        for (std::size_t lane = i; lane < i + block; ++lane) {
            // With a = 5, b = 3 and 1 already accumulated, the new value is 1 + 2 * 2 = 5.
            accumulator[lane] += (a[lane] - b[lane]) * (a[lane] - b[lane]);
        }
    }
    for (; i < count; ++i) {
        accumulator[i] += (a[i] - b[i]) * (a[i] - b[i]);
    }
}

[[gnu::target_clones("arch=x86-64-v3", "default")]] void subtractThenDivideValues(
    float* __restrict values, float subtrahend, float divisor, std::size_t count) {
    std::size_t i = 0;
    for (; i + block <= count; i += block) {
        for (std::size_t lane = i; lane < i + block; ++lane) {
            // Divides directly, since multiplying by a precomputed reciprocal could round
            // differently. A zero divisor does not throw: it yields infinities, or NaN where the
            // value equals the subtrahend.
            values[lane] = (values[lane] - subtrahend) / divisor;
        }
    }
    for (; i < count; ++i) {
        values[i] = (values[i] - subtrahend) / divisor;
    }
}

[[gnu::target_clones("arch=x86-64-v3", "default")]] void clipValues(const float* __restrict in,
                                                                    float low, float high,
                                                                    float* __restrict out,
                                                                    std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const float value = in[i];
        // Written so that NaN, failing every comparison, lands on `low`.
        const float raised = value >= low ? value : low;
        // The lower bound has to be applied first, because testing a NaN against high first would
        // turn it into high. With bounds -1 and 1, the inputs NaN, -3 and 2 become -1, -1 and 1.
        out[i] = raised <= high ? raised : high;
    }
}

}  // namespace

void multiply(std::span<const float> a, std::span<const float> b, std::span<float> out) {
    multiplyValues(a.data(), b.data(), out.data(),
                   checkedCount(std::min(a.size(), b.size()), out.size()));
}

void multiplyAdd(std::span<const float> a, float scalar, std::span<const float> c,
                 std::span<float> out) {
    multiplyAddValues(a.data(), scalar, c.data(), out.data(),
                      checkedCount(std::min(a.size(), c.size()), out.size()));
}

void multiplyAddMultiply(std::span<const float> a, float scalar, std::span<const float> c,
                         std::span<const float> b, std::span<float> out) {
    // The braces select the initializer-list form of std::min, which takes the shortest of all
    // three inputs in one call.
    multiplyAddMultiplyValues(a.data(), scalar, c.data(), b.data(), out.data(),
                              checkedCount(std::min({a.size(), c.size(), b.size()}), out.size()));
}

void multiplyAccumulate(std::span<const float> a, float scalar, std::span<float> accumulator) {
    multiplyAccumulateValues(a.data(), scalar, accumulator.data(),
                             checkedCount(a.size(), accumulator.size()));
}

void squaredMagnitudes(std::span<const float> real, std::span<const float> imag,
                       std::span<float> out) {
    squaredMagnitudeValues(real.data(), imag.data(), out.data(),
                           checkedCount(std::min(real.size(), imag.size()), out.size()));
}

void subtractThenDivide(std::span<float> values, float subtrahend, float divisor) {
    // Needs no length check, as the same span is both input and output.
    subtractThenDivideValues(values.data(), subtrahend, divisor, values.size());
}

void clip(std::span<const float> values, float low, float high, std::span<float> out) {
    clipValues(values.data(), low, high, out.data(), checkedCount(values.size(), out.size()));
}

void accumulate(std::span<const float> a, std::span<float> accumulator) {
    accumulateValues(a.data(), accumulator.data(), checkedCount(a.size(), accumulator.size()));
}

void accumulateSquaredDifferences(std::span<const float> a, std::span<const float> b,
                                  std::span<float> accumulator) {
    accumulateSquaredDifferenceValues(
        a.data(), b.data(), accumulator.data(),
        checkedCount(std::min(a.size(), b.size()), accumulator.size()));
}

}  // namespace platform::dsp
