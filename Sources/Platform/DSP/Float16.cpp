#include "Platform/DSP/Float16.h"

#include <bit>
#include <stdexcept>

namespace platform::dsp {

namespace {

// The compiler's half type converts through its runtime library, which rounds exactly as
// IEEE 754 asks; no conversion table of our own is needed.
static_assert(sizeof(_Float16) == sizeof(HalfBits));

void requireSameCount(std::size_t source, std::size_t destination) {
    if (source != destination) {
        throw std::invalid_argument("half-precision conversion needs equally long buffers");
    }
}

// Where the processor converts halves itself (x86-64-v3 has F16C), the loop becomes its vector
// conversion; elsewhere each value goes through the runtime library.
[[gnu::target_clones("arch=x86-64-v3", "default")]] void widenHalves(const HalfBits* __restrict in,
                                                                     float* __restrict out,
                                                                     std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(std::bit_cast<_Float16>(in[i]));
    }
}

// The same for the narrowing direction, rounding to nearest, ties to even, as the scalar form.
[[gnu::target_clones("arch=x86-64-v3", "default")]] void narrowFloats(const float* __restrict in,
                                                                      HalfBits* __restrict out,
                                                                      std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = std::bit_cast<HalfBits>(static_cast<_Float16>(in[i]));
    }
}

}  // namespace

HalfBits floatToHalf(float value) {
    return std::bit_cast<HalfBits>(static_cast<_Float16>(value));
}

float halfToFloat(HalfBits bits) {
    return static_cast<float>(std::bit_cast<_Float16>(bits));
}

void convertFloatToHalf(std::span<const float> source, std::span<HalfBits> destination) {
    requireSameCount(source.size(), destination.size());
    narrowFloats(source.data(), destination.data(), source.size());
}

void convertHalfToFloat(std::span<const HalfBits> source, std::span<float> destination) {
    requireSameCount(source.size(), destination.size());
    widenHalves(source.data(), destination.data(), source.size());
}

}  // namespace platform::dsp
