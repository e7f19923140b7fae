#include "Platform/DSP/Float16.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using platform::dsp::convertFloatToHalf;
using platform::dsp::convertHalfToFloat;
using platform::dsp::floatToHalf;
using platform::dsp::HalfBits;
using platform::dsp::halfToFloat;

namespace {

// The value a half-precision bit pattern stands for, straight from the IEEE 754 layout.
double decodeHalf(HalfBits bits) {
    const int sign = (bits & 0x8000) != 0 ? -1 : 1;
    const int exponent = (bits >> 10) & 0x1f;
    const int mantissa = bits & 0x3ff;
    if (exponent == 0) {
        return sign * std::ldexp(mantissa, -24);
    }
    return sign * std::ldexp(1024 + mantissa, exponent - 25);
}

bool isHalfNaN(HalfBits bits) {
    return (bits & 0x7c00) == 0x7c00 && (bits & 0x03ff) != 0;
}

}  // namespace

TEST(Float16Test, EveryHalfValueWidensExactlyAndRoundTrips) {
    for (std::uint32_t raw = 0; raw <= 0xffff; ++raw) {
        const auto bits = static_cast<HalfBits>(raw);
        const float widened = halfToFloat(bits);
        const HalfBits back = floatToHalf(widened);
        if (isHalfNaN(bits)) {
            ASSERT_TRUE(std::isnan(widened)) << std::hex << raw;
            ASSERT_TRUE(isHalfNaN(back)) << std::hex << raw;
            ASSERT_EQ(back & 0x8000, bits & 0x8000) << std::hex << raw;
            continue;
        }
        if ((bits & 0x7fff) == 0x7c00) {
            ASSERT_TRUE(std::isinf(widened)) << std::hex << raw;
            ASSERT_EQ(std::signbit(widened), (bits & 0x8000) != 0) << std::hex << raw;
        } else {
            ASSERT_EQ(static_cast<double>(widened), decodeHalf(bits)) << std::hex << raw;
            ASSERT_EQ(std::signbit(widened), (bits & 0x8000) != 0) << std::hex << raw;
        }
        ASSERT_EQ(back, bits) << std::hex << raw;
    }
}

TEST(Float16Test, FloatsRoundToNearestHalfWithTiesToEven) {
    struct Case {
        float value;
        HalfBits expected;
    };
    const float tiny = std::ldexp(1.0f, -24);  // the smallest subnormal half
    const Case cases[] = {
        {1.0f, 0x3c00},
        {-2.0f, 0xc000},
        {65504.0f, 0x7bff},                        // largest finite half
        {std::nextafter(65520.0f, 0.0f), 0x7bff},  // just under the overflow midpoint
        {65520.0f, 0x7c00},                        // the midpoint rounds to infinity
        {1e10f, 0x7c00},
        {1.0f + std::ldexp(1.0f, -11), 0x3c00},      // tie: stays on the even 1.0
        {1.0f + 3 * std::ldexp(1.0f, -11), 0x3c02},  // tie: up to the even neighbour
        {1.0f + std::ldexp(1.0f, -11) + std::ldexp(1.0f, -20), 0x3c01},  // just over a tie
        {std::ldexp(1.0f, -14), 0x0400},                                 // smallest normal half
        {1023 * tiny, 0x03ff},                                           // largest subnormal half
        {tiny, 0x0001},
        {tiny / 2, 0x0000},  // tie between 0 and the smallest
        {std::nextafter(tiny / 2, 1.0f), 0x0001},
        {3 * tiny / 2, 0x0002},  // tie between 1 and 2 ulps: even
        {-1e-10f, 0x8000},       // underflow keeps the sign
        {-0.0f, 0x8000},
        {std::numeric_limits<float>::infinity(), 0x7c00},
        {-std::numeric_limits<float>::infinity(), 0xfc00},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(floatToHalf(c.value), c.expected) << c.value;
    }
    EXPECT_TRUE(isHalfNaN(floatToHalf(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(isHalfNaN(floatToHalf(std::bit_cast<float>(0x7f800001u))));  // signalling NaN
}

TEST(Float16Test, VectorFormsMatchTheScalarConversions) {
    const std::vector<float> values{0.1f, -3.5f, 70000.0f, 1e-6f};
    std::vector<HalfBits> halves(values.size());
    convertFloatToHalf(values, halves);
    std::vector<float> widened(values.size());
    convertHalfToFloat(halves, widened);
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(halves[i], floatToHalf(values[i]));
        EXPECT_EQ(widened[i], halfToFloat(halves[i]));
    }
    std::vector<HalfBits> tooShort(values.size() - 1);
    EXPECT_THROW(convertFloatToHalf(values, tooShort), std::invalid_argument);
    EXPECT_THROW(convertHalfToFloat(halves, std::span<float>(widened).first(1)),
                 std::invalid_argument);
}

TEST(Float16Test, LongVectorNarrowingMatchesTheScalarConversionOnEveryKindOfValue) {
    // Long enough for the vector loop: a sweep of float bit patterns (normals, subnormals,
    // values that overflow or underflow a half, ties), then infinities and NaNs.
    std::vector<float> values;
    for (std::uint32_t bits = 0; bits < 0x80000000u; bits += 0x00012345u) {
        values.push_back(std::bit_cast<float>(bits));
        values.push_back(std::bit_cast<float>(bits | 0x80000000u));
    }
    for (const std::uint32_t bits : {0x7F800000u, 0xFF800000u, 0x7FC00001u, 0xFF812345u,
                                     0x3F801000u, 0x3F803000u, 0x477FF000u, 0x33000000u}) {
        values.push_back(std::bit_cast<float>(bits));
    }
    std::vector<HalfBits> halves(values.size());
    convertFloatToHalf(values, halves);
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(halves[i], floatToHalf(values[i])) << std::bit_cast<std::uint32_t>(values[i]);
    }
}
