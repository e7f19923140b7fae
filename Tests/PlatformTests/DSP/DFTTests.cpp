/*
 * Checks a forward discrete Fourier transform that takes and returns real and imaginary parts in
 * separate arrays. A transform is made for one length, which may be refused, and can then be run
 * repeatedly. Its output is held against a direct double-precision sum, against signals whose
 * spectrum is known and against its own earlier output.
 */
#include "Platform/DSP/DFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "TestSupport/RandomValues.h"

using platform::dsp::DFT;

namespace {

struct Spectrum {
    std::vector<double> real;
    std::vector<double> imag;
};

// The definition, summed in double precision.
Spectrum naiveDFT(const std::vector<float>& real, const std::vector<float>& imag) {
    // The length comes from the real part alone, so the imaginary part must have at least as many
    // values.
    const std::size_t n = real.size();
    Spectrum spectrum{std::vector<double>(n), std::vector<double>(n)};
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t t = 0; t < n; ++t) {
            // The exponential repeats every n steps, so reducing k * t keeps the angle within one
            // turn, where rounding costs less. For n = 8, k = 3 and t = 5, 15 becomes 7.
            const double angle =
                -2.0 * std::numbers::pi * static_cast<double>((k * t) % n) / static_cast<double>(n);
            // The complex product of the sample and cos + i·sin, split into its two parts.
            spectrum.real[k] += real[t] * std::cos(angle) - imag[t] * std::sin(angle);
            spectrum.imag[k] += real[t] * std::sin(angle) + imag[t] * std::cos(angle);
        }
    }
    return spectrum;
}

}  // namespace

TEST(DFTTest, MatchesTheDefinitionWithoutScalingForEngineAndOddLengths) {
    // A mix of powers of two, small odd lengths, 400 = 16 · 25 and the prime 401.
    for (const std::size_t length : {1u, 2u, 3u, 7u, 15u, 256u, 400u, 401u, 512u, 1024u}) {
        SCOPED_TRACE(length);
        auto dft = DFT::forward(length);
        ASSERT_TRUE(dft.has_value());
        EXPECT_EQ(dft->length(), length);
        // Different seeds keep the two parts distinct, so swapping them would show.
        const auto realIn = testsupport::uniformRandomValues(length, 1);
        const auto imagIn = testsupport::uniformRandomValues(length, 2);
        std::vector<float> realOut(length), imagOut(length);
        dft->execute(realIn, imagIn, realOut, imagOut);

        const Spectrum expected = naiveDFT(realIn, imagIn);
        // Single-precision rounding grows with the length; an unscaled transform of values in
        // [-1, 1] has bins of size up to about sqrt(length).
        const double tolerance = 1e-5 * std::sqrt(static_cast<double>(length)) * 4;
        // The tolerance comes to 0.00004 for length 1 and 0.00128 for length 1024.
        for (std::size_t k = 0; k < length; ++k) {
            EXPECT_NEAR(realOut[k], expected.real[k], tolerance) << "bin " << k;
            EXPECT_NEAR(imagOut[k], expected.imag[k], tolerance) << "bin " << k;
        }
    }
}

TEST(DFTTest, RunsRepeatedlyInPlaceAndLeavesItsInputAlone) {
    const std::size_t length = 512;
    auto dft = DFT::forward(length);
    ASSERT_TRUE(dft.has_value());
    auto real = testsupport::uniformRandomValues(length, 3);
    auto imag = testsupport::uniformRandomValues(length, 4);
    const auto realCopy = real, imagCopy = imag;
    std::vector<float> realOut(length), imagOut(length);

    // Runs into separate arrays first, because the in-place run below overwrites its input.
    dft->execute(real, imag, realOut, imagOut);
    EXPECT_EQ(real, realCopy);
    EXPECT_EQ(imag, imagCopy);

    // The same arrays serve as input and output, and the result must equal the first run exactly.
    dft->execute(real, imag, real, imag);
    EXPECT_EQ(real, realOut);
    EXPECT_EQ(imag, imagOut);
}

TEST(DFTTest, AnImpulseGivesAFlatSpectrumAndAConstantGivesOneBin) {
    const std::size_t length = 400;
    auto dft = DFT::forward(length);
    ASSERT_TRUE(dft.has_value());
    std::vector<float> zeros(length, 0.0f), realOut(length), imagOut(length);

    std::vector<float> impulse(length, 0.0f);
    // Only t = 0 contributes, at angle zero, so every bin is 1 + 0i.
    impulse[0] = 1.0f;
    dft->execute(impulse, zeros, realOut, imagOut);
    for (std::size_t k = 0; k < length; ++k) {
        EXPECT_FLOAT_EQ(realOut[k], 1.0f);
        EXPECT_FLOAT_EQ(imagOut[k], 0.0f);
    }

    const std::vector<float> ones(length, 1.0f);
    dft->execute(ones, zeros, realOut, imagOut);
    EXPECT_NEAR(realOut[0], 400.0f, 1e-3f);  // no 1/N scaling
    // In the other bins the 400 unit vectors go round the circle a whole number of times and
    // cancel, except for rounding.
    for (std::size_t k = 1; k < length; ++k) {
        EXPECT_NEAR(realOut[k], 0.0f, 1e-3f);
        EXPECT_NEAR(imagOut[k], 0.0f, 1e-3f);
    }
}

TEST(DFTTest, RefusesLengthsItCannotDoAndArraysTooShort) {
    // An unsupported length gives an empty result, whereas arrays that are too short make
    // execute() throw.
    EXPECT_FALSE(DFT::forward(0).has_value());
    EXPECT_FALSE(DFT::forward(std::size_t{1} << 40).has_value());

    auto dft = DFT::forward(8);
    ASSERT_TRUE(dft.has_value());
    std::vector<float> full(8), shortArray(7);
    // One element short, first in an input and then in an output.
    EXPECT_THROW(dft->execute(shortArray, full, full, full), std::invalid_argument);
    EXPECT_THROW(dft->execute(full, full, full, shortArray), std::invalid_argument);
}
