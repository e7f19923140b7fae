#pragma once

#include <cstddef>
#include <cstring>

// Eight floats handled as one value, for the DSP kernels whose data layout the compiler cannot
// see through on its own (transposes, mirrored bins). GCC's vector extension compiles each
// operation to one 256-bit instruction where the function is built for a processor that has
// them, and to two 128-bit ones elsewhere, so one source serves every clone of a kernel.
//
// The helpers pass vectors by reference: a 256-bit value passed or returned by value has a
// different calling convention with and without AVX.
namespace platform::dsp::lanes {

using Float8 = float __attribute__((vector_size(32)));
using Index8 = int __attribute__((vector_size(32)));

inline constexpr std::size_t width = 8;

// The lanes of two vectors picked by constant indices (0-7 from the first, 8-15 from the
// second): GCC's builtin takes the indices as a vector, clang's (for the fuzzing build) as
// arguments.
#if defined(__clang__)
#define TALVORO_SHUFFLE8(first, second, ...) __builtin_shufflevector(first, second, __VA_ARGS__)
#else
#define TALVORO_SHUFFLE8(first, second, ...) __builtin_shuffle(first, second, Index8{__VA_ARGS__})
#endif

[[gnu::always_inline]] inline void load(Float8& vector, const float* values) {
    std::memcpy(&vector, values, sizeof vector);
}

[[gnu::always_inline]] inline void store(float* values, const Float8& vector) {
    std::memcpy(values, &vector, sizeof vector);
}

// rows[i][j] becomes rows[j][i]: three rounds of pairwise shuffles.
[[gnu::always_inline]] inline void transpose(Float8 (&rows)[width]) {
    Float8 pairs[width];
#pragma GCC unroll 8
    for (std::size_t i = 0; i < width; i += 2) {
        pairs[i] = TALVORO_SHUFFLE8(rows[i], rows[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        pairs[i + 1] = TALVORO_SHUFFLE8(rows[i], rows[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    Float8 quads[width];
#pragma GCC unroll 8
    for (std::size_t i = 0; i < width; i += 4) {
#pragma GCC unroll 8
        for (std::size_t j = 0; j < 2; ++j) {
            quads[i + 2 * j] =
                TALVORO_SHUFFLE8(pairs[i + j], pairs[i + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            quads[i + 2 * j + 1] =
                TALVORO_SHUFFLE8(pairs[i + j], pairs[i + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    }
#pragma GCC unroll 8
    for (std::size_t i = 0; i < width / 2; ++i) {
        rows[i] = TALVORO_SHUFFLE8(quads[i], quads[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        rows[i + 4] = TALVORO_SHUFFLE8(quads[i], quads[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

}  // namespace platform::dsp::lanes

#undef TALVORO_SHUFFLE8
