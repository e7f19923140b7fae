// Seeded noise and the fused flow decoder on a stand-in whose latent is the noise plus the
// transformer output, so the draws show in the result.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowDecoder.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "SonavexTestSupport/PocketTtsCacheStandIns.h"
#include "TestSupport/Failures.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

namespace pocket = sonavex::PocketTtsSynthesizer;
namespace ml = platform::ml;
using sonavex::SeededRNG;

// A [1, 1, 1024] transformer output holding 100 + i at i.
std::shared_ptr<ml::MLMultiArray> flowTransformerOut(std::int64_t values = 1024) {
    // The length can be changed so that a test can hand the decoder an input of the wrong size.
    auto array = ml::MLMultiArray::make({1, 1, values}, ml::MLMultiArrayDataType::float32);
    for (std::int64_t i = 0; i < values; ++i) {
        array->setValue(i, 100.0 + static_cast<double>(i));
    }
    return array;
}

class PocketTtsFlowDecoderTest : public ::testing::Test {
  protected:
    std::shared_ptr<ml::MLModel> decoder(
        testsupport::pocket::FlowDecoderStandInOptions options = {}) {
        return testsupport::pocket::addingFlowDecoder(
            folder_.path(), "pocket-flow-decoder-" + std::to_string(++models_), std::move(options));
    }

    static std::string failureOf(const std::function<void()>& action) {
        return testsupport::failureOf<sonavex::PocketTTSError>(action).message();
    }

    testsupport::TemporaryDirectory folder_;
    int models_ = 0;
};

// The scale is the square root of the temperature, not the temperature itself. At 0.7 the factor
// is about 0.83666, which takes the first value from -2.20618 to about -1.84582.
TEST(PocketTtsFlowNoise, NoiseComesFromPairsOfDrawsScaledByTheTemperature) {
    SeededRNG rng(42);
    const pocket::Latent unit = pocket::flowNoise(rng, 1.0F);
    EXPECT_NEAR(unit[0], -2.20617905, 1e-5);
    EXPECT_NEAR(unit[1], 1.71717870, 1e-5);

    SeededRNG again(42);
    const pocket::Latent scaled = pocket::flowNoise(again, 0.7F);
    EXPECT_NEAR(scaled[0], -2.20617905 * std::sqrt(0.7), 1e-5);
    // Temperature changes the size of the noise but not how far the generator advances, so later
    // draws stay the same for a given seed.
    EXPECT_EQ(again.state, rng.state);

    SeededRNG cold(42);
    for (const float value : pocket::flowNoise(cold, 0.0F)) {
        EXPECT_EQ(value, 0.0F);
    }
}

TEST_F(PocketTtsFlowDecoderTest, LatentsRepeatPerSeedAndCarryTheNoise) {
    const auto model = decoder();
    SeededRNG first(7);
    SeededRNG second(7);
    const auto transformer = flowTransformerOut();
    const pocket::Latent a = pocket::flowDecode(*transformer, 0.7F, *model, first);
    EXPECT_EQ(a, pocket::flowDecode(*transformer, 0.7F, *model, second));

    SeededRNG noiseOnly(7);
    const pocket::Latent noise = pocket::flowNoise(noiseOnly, 0.7F);
    // The last element of the transformer output that reaches the latent is 100 + 31, and the rest
    // of the value is the noise drawn from an equal seed.
    EXPECT_FLOAT_EQ(a[31], 131.0F + noise[31]);

    SeededRNG cold(7);
    // At temperature zero the noise vanishes, leaving the transformer value 100 + 5 exactly.
    EXPECT_EQ(pocket::flowDecode(*transformer, 0.0F, *model, cold)[5], 105.0F);
}

// The lookup by name fails here, so the decoder falls back to the model's single output.
TEST_F(PocketTtsFlowDecoderTest, AnOnlyOutputUnderAnotherNameServesAsTheLatent) {
    const auto model = decoder({.outputName = "var_latent"});
    SeededRNG rng(1);
    EXPECT_EQ(pocket::flowDecode(*flowTransformerOut(), 0.0F, *model, rng)[0], 100.0F);
}

TEST_F(PocketTtsFlowDecoderTest, MissingOrShortArraysFailAfterTheDraws) {
    SeededRNG rng(3);
    SeededRNG untouched(3);
    EXPECT_EQ(failureOf([&] {
                  pocket::flowDecode(*flowTransformerOut(), 0.7F, *decoder({.outputName = ""}),
                                     rng);
              }),
              "Missing fused flow decoder latent_final output");
    // The noise is drawn before the output is checked, so a failed decode still advances the
    // generator. Trying again with the same generator would use different noise.
    EXPECT_NE(rng.state, untouched.state);

    EXPECT_EQ(failureOf([&] {
                  pocket::flowDecode(*flowTransformerOut(), 0.7F, *decoder({.latentValues = 31}),
                                     rng);
              }),
              "fused flow decoder latent_final output has 31 values, expected 32");
    EXPECT_EQ(
        failureOf([&] { pocket::flowDecode(*flowTransformerOut(1000), 0.7F, *decoder(), rng); }),
        "flowlm_step transformer output has 1000 values, expected 1024");
}

TEST(PocketTtsFlowReshape, Float16OutputsAreReadByValue) {
    // Half-precision storage has to be converted element by element, since its bytes read as
    // float32 would give other numbers. 1.5 is exact in both formats, so the comparison needs no
    // tolerance.
    auto half = ml::MLMultiArray::make({1, 1, 1024}, ml::MLMultiArrayDataType::float16);
    half->setValue(3, 1.5);
    EXPECT_EQ(pocket::reshapeToFlat(*half, 1024, "transformer")->value(3), 1.5);
}

}  // namespace
