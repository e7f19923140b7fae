// The per-band normalisation: standardised bands over the valid frames, zeros after them, the
// short and constant bands, and arrays that do not fit.

#include "Sonavex/Shared/MelBandNormalization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <stdexcept>
#include <vector>

using sonavex::normalizeMelBands;

namespace {

// Band-major storage of `bands` rows of `frames` values, each row seen as a span.
struct Rows {
    Rows(std::size_t bands, std::size_t frames) : values(bands * frames, -100.0f) {
        for (std::size_t band = 0; band < bands; ++band) {
            rows.push_back(std::span(values).subspan(band * frames, frames));
        }
    }
    std::vector<float> values;
    std::vector<std::span<float>> rows;
};

}  // namespace

TEST(MelBandNormalizationTest, BandsAreStandardisedOverTheValidFramesAndZeroAfterThem) {
    // Three bands of five frames, frame-major; four frames are valid. Band 0 rises, band 1 is
    // constant, band 2 alternates.
    const std::vector<float> frames = {1, 7, -1,  //
                                       2, 7, 1,   //
                                       3, 7, -1,  //
                                       4, 7, 1,   //
                                       9, 9, 9};
    Rows bands(3, 5);
    normalizeMelBands(frames, 4, 1e-5, bands.rows);

    // Band 0: mean 2.5, unbiased deviation sqrt(5 / 3).
    const double deviation = std::sqrt(5.0 / 3.0) + 1e-5;
    for (int t = 0; t < 4; ++t) {
        EXPECT_NEAR(bands.rows[0][static_cast<std::size_t>(t)], (t + 1 - 2.5) / deviation, 1e-6)
            << t;
    }
    // A constant band is exactly 0; the alternating one is ±1 over its deviation.
    const double alternating = std::sqrt(4.0 / 3.0) + 1e-5;
    for (std::size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(bands.rows[1][t], 0.0f) << t;
        EXPECT_NEAR(bands.rows[2][t], (t % 2 == 0 ? -1 : 1) / alternating, 1e-6) << t;
    }
    // The frame past the valid ones is 0 in every band.
    for (const auto& row : bands.rows) {
        EXPECT_EQ(row[4], 0.0f);
    }
}

TEST(MelBandNormalizationTest, FewValidFramesAndArraysThatDoNotFit) {
    const std::vector<float> frames = {3, 4, 5, 6};
    Rows bands(2, 2);
    // One valid frame: no deviation, so the value less its own mean, 0.
    normalizeMelBands(frames, 1, 1e-5, bands.rows);
    EXPECT_EQ(bands.values, (std::vector<float>{0, 0, 0, 0}));
    normalizeMelBands(frames, 0, 1e-5, bands.rows);
    EXPECT_EQ(bands.values, (std::vector<float>{0, 0, 0, 0}));

    EXPECT_THROW(normalizeMelBands(frames, 3, 1e-5, bands.rows), std::invalid_argument);
    EXPECT_THROW(normalizeMelBands(frames, -1, 1e-5, bands.rows), std::invalid_argument);
    Rows shortRows(2, 1);
    EXPECT_THROW(normalizeMelBands(frames, 2, 1e-5, shortRows.rows), std::invalid_argument);
}
