#include "Platform/DSP/PowerFilterbank.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "TestSupport/RandomValues.h"

using platform::dsp::PowerFilterbank;

namespace {

// Filters of every shape the kernel treats apart: a run at the first bin, a single bin, a run
// through the last bin, zeros inside a run, and no weights at all.
const std::vector<std::vector<float>> weights = {
    {0.5f, 0.25f, 0, 0, 0, 0, 0}, {0, 0, 2.0f, 0, 0, 0, 0}, {0, 0, 0, 0, 0.1f, 0.2f, 0.3f},
    {0, 0.75f, 0, 0, 1.5f, 0, 0}, {0, 0, 0, 0, 0, 0, 0},
};

}  // namespace

TEST(PowerFilterbankTest, SumsWeightedPowerPerFrameForAnyFrameCount) {
    const PowerFilterbank filterbank(weights);
    ASSERT_EQ(filterbank.filterCount(), weights.size());
    ASSERT_EQ(filterbank.binCount(), 7u);
    // Whole groups of eight frames, a group and a rest, and fewer than eight.
    for (const std::size_t frames : {8u, 16u, 11u, 3u, 1u}) {
        SCOPED_TRACE(frames);
        const auto real = testsupport::uniformRandomValues(7 * frames, 1, 2.0f);
        const auto imag = testsupport::uniformRandomValues(7 * frames, 2, 2.0f);
        std::vector<float> energies(weights.size() * frames, -1.0f);
        filterbank.apply(real, imag, frames, energies);
        for (std::size_t m = 0; m < weights.size(); ++m) {
            for (std::size_t b = 0; b < frames; ++b) {
                double expected = 0;
                for (std::size_t k = 0; k < 7; ++k) {
                    const double re = real[k * frames + b];
                    const double im = imag[k * frames + b];
                    expected += weights[m][k] * (re * re + im * im);
                }
                EXPECT_NEAR(energies[m * frames + b], expected, 1e-5 * (1 + expected))
                    << "filter " << m << " frame " << b;
            }
        }
    }
}

TEST(PowerFilterbankTest, AFrameGivesTheSameBitsInEverySlot) {
    // Eleven frames: slots 0-7 run as a full group of eight, 8-10 as the rest.
    const PowerFilterbank filterbank(weights);
    const std::size_t frames = 11;
    const auto column = testsupport::uniformRandomValues(7, 5, 2.0f);
    std::vector<float> real(7 * frames), imag(7 * frames, 0.5f);
    for (std::size_t b = 0; b < frames; ++b) {
        for (std::size_t k = 0; k < 7; ++k) {
            real[k * frames + b] = column[k];
        }
    }
    std::vector<float> energies(weights.size() * frames);
    filterbank.apply(real, imag, frames, energies);
    for (std::size_t m = 0; m < weights.size(); ++m) {
        for (std::size_t b = 1; b < frames; ++b) {
            EXPECT_EQ(energies[m * frames + b], energies[m * frames]) << m << " " << b;
        }
    }
}

TEST(PowerFilterbankTest, RefusesRaggedRowsAndShortArrays) {
    EXPECT_THROW(PowerFilterbank({{1, 0}, {1}}), std::invalid_argument);
    const PowerFilterbank filterbank(weights);
    std::vector<float> spectrum(7 * 8), energies(weights.size() * 8);
    std::vector<float> shortSpectrum(7 * 8 - 1), shortEnergies(weights.size() * 8 - 1);
    EXPECT_THROW(filterbank.apply(shortSpectrum, spectrum, 8, energies), std::invalid_argument);
    EXPECT_THROW(filterbank.apply(spectrum, shortSpectrum, 8, energies), std::invalid_argument);
    EXPECT_THROW(filterbank.apply(spectrum, spectrum, 8, shortEnergies), std::invalid_argument);
    EXPECT_NO_THROW(filterbank.apply(spectrum, spectrum, 8, energies));
}
