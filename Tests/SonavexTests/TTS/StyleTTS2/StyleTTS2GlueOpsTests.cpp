// The arithmetic between the StyleTTS2 stages, the diffusion noise and the Karras schedule.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/TTS/StyleTTS2/Pipeline/Sampler/StyleTTS2DiffusionSchedule.h"
#include "Sonavex/TTS/StyleTTS2/Pipeline/Sampler/StyleTTS2NoiseSource.h"
#include "Sonavex/TTS/StyleTTS2/Pipeline/Synthesize/StyleTTS2GlueOps.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"
#include "TestSupport/Ramps.h"

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using sonavex::StyleTTS2Error;
using sonavex::StyleTTS2NoiseSource;
namespace glue = sonavex::StyleTTS2GlueOps;

namespace {

// Checks the pure arithmetic used around the models with inputs small enough to work out by hand.
// Duration logits become frame counts, the counts become an alignment matrix, and that matrix
// stretches token features over frames; the tests follow the same path and feed one result into
// the next. Transposing, shifting, style blending, seeded noise and the sigma schedule are tested
// on their own. This helper inverts the sigmoid, so a test can state the probability it wants:
// logitOf(0.4f) gives a logit whose sigmoid is 0.4.
float logitOf(float p) {
    return std::log(p / (1 - p));
}

TEST(StyleTTS2GlueOpsTests, DurationsRoundTheSigmoidSumsHalfAwayAndReadThroughStrides) {
    // Four tokens of three logits, seen through a view that skips a fourth padding column.
    const auto storage = MLMultiArray::make({1, 4, 4}, MLMultiArrayDataType::float32);
    // The sigmoid sums are 0.4, 1.5, 2.49 and 2.5. They round to 0, 2, 2 and 3, and the 0 is
    // raised to 1 because a token lasts at least one frame. Rounding half to even would turn 2.5
    // into 2, so the last row tells the two rules apart.
    const float rows[4][3] = {
        {logitOf(0.4f), -100, -100}, {0, 100, -100}, {logitOf(0.49f), 100, 100}, {0, 100, 100}};
    for (std::int64_t i = 0; i < 4; ++i) {
        for (std::int64_t j = 0; j < 3; ++j)
            storage->setValue(MLShape{0, i, j}, rows[i][j]);
        // The sigmoid of 1000 is 1, so a reader that ignored the strides would take padding for
        // logits: row 1 would be read as 1000, 0, 100 and give 3 instead of 2.
        storage->setValue(MLShape{0, i, 3}, 1000);
    }
    const auto view = MLMultiArray::view(*storage, 0, {1, 4, 3}, {16, 4, 1});
    EXPECT_EQ(glue::roundDurations(*view), (std::vector<std::int64_t>{1, 2, 2, 3}));

    // With no classes the sum is 0 for both tokens, and the minimum of one frame still applies.
    const auto noClasses = MLMultiArray::make({1, 2, 0}, MLMultiArrayDataType::float32);
    EXPECT_EQ(glue::roundDurations(*noClasses), (std::vector<std::int64_t>{1, 1}));
}

TEST(StyleTTS2GlueOpsTests, DurationsRefuseAnotherRankAndLogitsThatAreNotFinite) {
    const auto flat = MLMultiArray::make({1, 40}, MLMultiArrayDataType::float32);
    try {
        glue::roundDurations(*flat);
        FAIL() << "rank 2 accepted";
    } catch (const StyleTTS2Error& error) {
        EXPECT_EQ(
            std::string(error.what()),
            "StyleTTS2 duration_logits tensor shape mismatch: expected [1, T, C], got [1, 40]");
    }
    // No batch row to read the tokens from.
    const auto empty = MLMultiArray::make({0, 3, 2}, MLMultiArrayDataType::float32);
    EXPECT_THROW(glue::roundDurations(*empty), StyleTTS2Error);
    // Infinity matters as much as NaN here: its sigmoid is a finite 1, so a check of the sum alone
    // would let it through.
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        const auto logits = MLMultiArray::make({1, 3, 2}, MLMultiArrayDataType::float32);
        for (std::int64_t i = 0; i < 6; ++i)
            logits->setValue(i, 0.5);
        // Token 2, counted from zero, is the one the message below must name.
        logits->setValue(MLShape{0, 2, 1}, bad);
        try {
            glue::roundDurations(*logits);
            FAIL() << "accepted " << bad;
        } catch (const StyleTTS2Error& error) {
            EXPECT_EQ(error.errorCase(), StyleTTS2Error::Case::inferenceFailed);
            EXPECT_EQ(std::string(error.what()),
                      "StyleTTS2 duration_predictor inference failed: "
                      "duration logit of token 2 is not finite");
        }
    }
}

// A token's row starts where the previous one ended: durations 2, 1, 3 put the ones in columns
// 0-1, 2 and 3-5, and the total of 6 is the width.
TEST(StyleTTS2GlueOpsTests, AlignmentGivesEachFrameToOneTokenInOrder) {
    const std::vector<std::int64_t> durations = {2, 1, 3};
    const glue::Alignment alignment = glue::buildAlignmentMatrix(durations);
    EXPECT_EQ(alignment.totalFrames, 6);
    EXPECT_EQ(alignment.matrix, (std::vector<float>{1, 1, 0, 0, 0, 0,  //
                                                    0, 0, 1, 0, 0, 0,  //
                                                    0, 0, 0, 1, 1, 1}));
    // These sum to 0, so a check of the total alone would not notice the negative entry.
    const std::vector<std::int64_t> negative = {1, -1};
    EXPECT_THROW(glue::buildAlignmentMatrix(negative), std::invalid_argument);
}

TEST(StyleTTS2GlueOpsTests, AlignedProductRepeatsEachTokenOverItsFrames) {
    const std::vector<std::int64_t> durations = {2, 1, 3};
    const glue::Alignment alignment = glue::buildAlignmentMatrix(durations);
    const std::vector<float> features = {1,  2, 3,  //
                                         -4, 5, 6};
    // A 2x3 matrix times the 3x6 alignment gives 2x6: the values 1, 2, 3 are repeated 2, 1 and 3
    // times.
    EXPECT_EQ(glue::matmulAligned(features, 2, 3, alignment.matrix, 6),
              (std::vector<float>{1, 1, 2, 3, 3, 3, -4, -4, 5, 6, 6, 6}));
    EXPECT_THROW(glue::matmulAligned(features, 3, 3, alignment.matrix, 6), std::invalid_argument);
    // Cut to 32 bits, this frame count would become 0; the size check has to work at full width.
    EXPECT_THROW(glue::matmulAligned(features, 2, 3, alignment.matrix, std::int64_t{1} << 32),
                 std::invalid_argument);
}

TEST(StyleTTS2GlueOpsTests, TransposeAndShiftMoveValuesAsStated) {
    EXPECT_EQ(glue::transposeLast2D(std::vector<float>{1, 2, 3, 4, 5, 6}, 2, 3),
              (std::vector<float>{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(glue::hifiganShift(std::vector<float>{1, 2, 3, 4}, 1, 4),
              (std::vector<float>{1, 1, 2, 3}));
    EXPECT_EQ(glue::hifiganShift(std::vector<float>{5}, 1, 1), (std::vector<float>{5}));
    // Each row shifts by itself: the second begins with its own 3, not with the 2 that ends the
    // first.
    EXPECT_EQ(glue::hifiganShift(std::vector<float>{1, 2, 3, 4}, 2, 2),
              (std::vector<float>{1, 1, 3, 3}));
    // With no frames there is no first value to repeat.
    EXPECT_THROW(glue::hifiganShift(std::vector<float>{}, 2, 0), std::invalid_argument);
}

TEST(StyleTTS2GlueOpsTests, BlendStyleWeighsTheHalvesSeparately) {
    const auto predicted = testsupport::ramp(256);
    const auto reference = testsupport::ramp(256, 0.0f, -1.0f);
    // Both weights apply to the predicted style, the first over entries 0-127 and the second over
    // 128-255; the reference gets the remainder. Weights 1 and 0 therefore pick one source per
    // half.
    const glue::BlendedStyle pure = glue::blendStyle(predicted, reference, 1.0f, 0.0f);
    EXPECT_EQ(pure.ref128, std::vector<float>(predicted.begin(), predicted.begin() + 128));
    EXPECT_EQ(pure.s128, std::vector<float>(reference.begin() + 128, reference.end()));
    const glue::BlendedStyle mixed = glue::blendStyle(predicted, reference, 0.25f, 0.75f);
    // Entry 8 is 8 in one ramp and -8 in the other, giving 2 - 6 = -4. Entry 2 of the second half
    // is entry 130 of the whole, giving 65.
    EXPECT_FLOAT_EQ(mixed.ref128[8], 0.25f * 8 - 0.75f * 8);
    EXPECT_FLOAT_EQ(mixed.s128[2], 0.75f * 130 - 0.25f * 130);
    EXPECT_THROW(glue::blendStyle(std::vector<float>(255), reference, 0.3f, 0.7f),
                 std::invalid_argument);
}

TEST(StyleTTS2NoiseSourceTests, ZeroSeedIsTheFixedSeedAndFirstValuesMatch) {
    StyleTTS2NoiseSource zero(0);
    StyleTTS2NoiseSource fixed(0xDEADBEEFCAFEBABEull);
    const std::vector<float> values = zero.nextGaussianArray(3);
    EXPECT_EQ(values, fixed.nextGaussianArray(3));
    EXPECT_NEAR(values[0], -0.538383, 1e-5);
    EXPECT_NEAR(values[1], 0.871572, 1e-5);
    EXPECT_NEAR(values[2], -0.178760, 1e-5);
    // The state moves by a fixed step per value drawn. The sum passes 2^64 and wraps, which
    // unsigned arithmetic defines.
    EXPECT_EQ(zero.state, 0xDEADBEEFCAFEBABEull + 3 * 0x3C6EF372FE94F82Aull);
    EXPECT_TRUE(zero.nextGaussianArray(0).empty());
}

TEST(StyleTTS2DiffusionScheduleTests, KarrasSigmasFallFromMaxToMinThenZero) {
    const std::vector<double> sigmas =
        sonavex::StyleTTS2DiffusionSchedule::karrasSigmas(5, 0.0001, 3.0, 9.0);
    const double expected[] = {3.0, 0.557915, 0.0703622, 0.00475782, 0.0001};
    ASSERT_EQ(sigmas.size(), 6u);
    // The tolerance is relative because the sigmas span more than four decades; a fixed 1e-5 would
    // allow an error of 10% at 0.0001.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(sigmas[i], expected[i], expected[i] * 1e-5) << i;
    EXPECT_EQ(sigmas[5], 0.0);
    // The spacing divides by the number of steps less one, so a single step has no schedule.
    EXPECT_THROW(sonavex::StyleTTS2DiffusionSchedule::karrasSigmas(1, 0.0001, 3.0, 9.0),
                 std::invalid_argument);
}

}  // namespace
