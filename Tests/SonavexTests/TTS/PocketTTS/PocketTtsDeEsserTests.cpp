// The de-esser's two stages against the difference equations they implement.

#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsDeEsser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace pocket = sonavex::PocketTtsSynthesizer;

// The shelf's impulse response from its difference equation, in double precision.
std::vector<double> deEsserShelfImpulseResponse(std::size_t length) {
    const double b0 = 0.84139514, b1 = 0.085031606, b2 = 0.14581876;
    const double a1 = -0.10106043, a2 = 0.17330593;
    std::vector<double> x(length, 0.0);
    x[0] = 1.0;
    std::vector<double> y(length, 0.0);
    for (std::size_t n = 0; n < length; ++n) {
        y[n] = b0 * x[n];
        // Samples before the start count as zero, so each delayed term joins once its index
        // exists. For the impulse, y[0] is b0 and y[1] is 0.085031606 + 0.10106043 * 0.84139514,
        // about 0.170063.
        if (n >= 1) {
            y[n] += b1 * x[n - 1] - a1 * y[n - 1];
        }
        if (n >= 2) {
            y[n] += b2 * x[n - 2] - a2 * y[n - 2];
        }
    }
    return y;
}

// The first stage keeps the first sample and turns the later ones into scaled differences, which
// are zero for a constant. The shelf then sees a single impulse of height c.
TEST(PocketTtsDeEsser, AConstantBecomesItTimesTheShelfImpulseResponse) {
    const float c = 0.5F;
    std::vector<float> samples(12, c);
    pocket::deEss(samples);
    EXPECT_FLOAT_EQ(samples[0], 0.84139514F * c);
    const auto impulse = deEsserShelfImpulseResponse(samples.size());
    for (std::size_t n = 0; n < samples.size(); ++n) {
        EXPECT_NEAR(samples[n], c * impulse[n], 1e-7) << n;
    }
}

TEST(PocketTtsDeEsser, ShortSignalsGetOnlyTheStagesTheyFit) {
    std::vector<float> none;
    pocket::deEss(none);
    EXPECT_TRUE(none.empty());

    std::vector<float> one{0.75F};
    pocket::deEss(one);
    EXPECT_EQ(one, std::vector<float>{0.75F});

    std::vector<float> two{1.0F, 3.0F};
    pocket::deEss(two);
    // The leading 1.0 is unscaled, so two samples get the difference stage but not the shelf,
    // which would have multiplied it by 0.84139514.
    EXPECT_EQ(two, (std::vector<float>{1.0F, 0.9794857F * 2.0F}));
}

}  // namespace
