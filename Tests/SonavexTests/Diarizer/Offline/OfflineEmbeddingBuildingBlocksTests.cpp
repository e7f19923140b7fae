// The embedding stage's pure pieces: silent frames and re-centring of filter-bank features,
// mask resampling, the reading of input shapes from constraints, and mask selection.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/Diarizer/Offline/Extraction/EmbeddingInputShapes.h"
#include "Sonavex/Diarizer/Offline/Extraction/EmbeddingMaskSelection.h"
#include "Sonavex/Diarizer/Offline/Extraction/SilenceAwareFbank.h"
#include "Sonavex/Diarizer/Offline/Extraction/WeightInterpolation.h"
#include "TestSupport/MultiArrayValues.h"

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayConstraint;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::MLShapeConstraintType;
using sonavex::SilenceAwareFbank::recenterOnSignal;
using sonavex::SilenceAwareFbank::silentFrames;
using sonavex::WeightInterpolation::InterpolationCoefficients;
namespace shapes = sonavex::EmbeddingInputShapes;
namespace masks = sonavex::EmbeddingMaskSelection;

namespace {

// Features [1, 1, bins, frames] whose bin b of frame n is b × 10 + n, in a padded layout
// when asked.
std::shared_ptr<MLMultiArray> features(std::int64_t bins, std::int64_t frames,
                                       MLMultiArrayDataType type = MLMultiArrayDataType::float32) {
    auto array = MLMultiArray::make({1, 1, bins, frames}, type);
    for (std::int64_t b = 0; b < bins; ++b) {
        for (std::int64_t n = 0; n < frames; ++n) {
            // Written by index and not through the raw pointer, so the values land correctly
            // whatever the strides and element type. Bin 1 of frame 2, for example, holds 12.
            array->setValue(MLShape{0, 0, b, n}, static_cast<double>(b * 10 + n));
        }
    }
    return array;
}

std::shared_ptr<MLMultiArray> audioOf(const std::vector<float>& samples) {
    auto array = MLMultiArray::make({1, 1, static_cast<std::int64_t>(samples.size())},
                                    MLMultiArrayDataType::float32);
    // Copies straight into the storage, which relies on the array being float32 and its samples
    // lying next to each other.
    std::copy(samples.begin(), samples.end(), array->data<float>());
    return array;
}

// The default shape and the shape constraint are set independently, so a case can give either or
// both. If both lists were passed, the ranges would decide the type, being applied last.
MLMultiArrayConstraint constraint(MLShape shape, std::vector<MLShape> enumerated = {},
                                  std::vector<platform::ml::MLSizeRange> ranges = {}) {
    MLMultiArrayConstraint c;
    c.shape = std::move(shape);
    if (!enumerated.empty()) {
        c.shapeConstraint.type = MLShapeConstraintType::enumerated;
        c.shapeConstraint.enumeratedShapes = std::move(enumerated);
    }
    if (!ranges.empty()) {
        c.shapeConstraint.type = MLShapeConstraintType::range;
        c.shapeConstraint.sizeRangeForDimension = std::move(ranges);
    }
    return c;
}

}  // namespace

// The expected values follow from windows of 400 samples starting every 160, so frame n covers
// samples n × 160 up to n × 160 + 399.
TEST(SilenceAwareFbankTest, FramesWithoutANonZeroSampleAreSilent) {
    EXPECT_EQ(silentFrames({}, 3), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(silentFrames(std::vector<float>(10, 1.0f), 0).empty());

    std::vector<float> audio(1000, 0.0f);
    // Sample 399 is the last of frame 0 and also lies in frames 1 (160...559) and 2 (320...719).
    // Frame 3 starts at 480 and misses it.
    audio[399] = 0.25f;
    EXPECT_EQ(silentFrames(audio, 5), (std::vector<bool>{false, false, false, true, true}));

    // Negative zero equals zero and counts as silence. NaN differs from zero and counts as signal:
    // at sample 500 it marks frames 1, 2 and 3, but not frame 0, which ends at 399.
    std::vector<float> signed_(1000, -0.0f);
    EXPECT_EQ(silentFrames(signed_, 2), (std::vector<bool>{true, true}));
    signed_[500] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(silentFrames(signed_, 4), (std::vector<bool>{true, false, false, false}));
    // Frames past the end of the buffer are silent.
    EXPECT_EQ(silentFrames(std::vector<float>(160, 1.0f), 3),
              (std::vector<bool>{false, true, true}));
}

TEST(SilenceAwareFbankTest, FeaturesAreCentredOnTheFramesCarryingSignal) {
    // Four frames; the audio is silent from sample 480 on, so frame 3 (480...879) is silent.
    std::vector<float> samples(900, 0.0f);
    // Sample 100 lies in frame 0 alone; sample 470 lies in frames 1 and 2 and just before the
    // start of frame 3. Together they give exactly three frames with signal.
    samples[100] = 1.0f;
    samples[470] = 1.0f;
    const auto audio = audioOf(samples);
    auto centred = features(2, 4);
    recenterOnSignal(*centred, *audio);
    for (std::int64_t b = 0; b < 2; ++b) {
        // After centring, the three frames hold -1, 0 and 1 in either bin, so their sum vanishes.
        // Averaging over all four frames would have subtracted b×10 + 1.5 and left a sum of -1.5.
        double voicedSum = 0;
        for (std::int64_t n = 0; n < 3; ++n) {
            voicedSum += centred->value(MLShape{0, 0, b, n});
        }
        EXPECT_NEAR(voicedSum, 0.0, 1e-5);
        // Mean of b×10 + {0, 1, 2} is b×10 + 1: every frame moves by it, the silent one too.
        EXPECT_FLOAT_EQ(centred->value(MLShape{0, 0, b, 3}), 2.0f);
    }

    struct Unchanged {
        const char* name;
        std::shared_ptr<MLMultiArray> features;
        std::shared_ptr<MLMultiArray> audio;
    };
    // Without silent frames there is nothing to correct, and with only silence there are no frames
    // to average. The last two cases reuse the audio that moved the features above, so it is the
    // element type or the rank that leaves them alone.
    const std::vector<Unchanged> unchanged{
        {"no silent frame", features(2, 4), audioOf(std::vector<float>(900, 1.0f))},
        {"only silence", features(2, 4), audioOf(std::vector<float>(900, 0.0f))},
        {"float16 features", features(2, 4, MLMultiArrayDataType::float16), audio},
        {"rank 3", testsupport::filled({1, 2, 4}, {1, 2, 3, 4, 5, 6, 7, 8}), audio},
    };
    for (const auto& c : unchanged) {
        // Taken before the call because the features are changed in place.
        const auto before = testsupport::valuesOf(*c.features);
        recenterOnSignal(*c.features, *c.audio);
        EXPECT_EQ(testsupport::valuesOf(*c.features), before) << c.name;
    }
}

TEST(WeightInterpolationTest, HalfSampleCentresClampedToTheInput) {
    struct Case {
        std::int64_t in;
        std::int64_t out;
        std::vector<float> input;
        std::vector<float> expected;
    };
    // Output i reads the input at (i + 0.5) × in / out - 0.5, held within the input. For 2→4 these
    // positions are -0.25, 0.25, 0.75 and 1.25; the outer two clamp to the ends, giving 4, 5, 7
    // and 8. For 3→1 the position is 1, the middle value 5.
    const std::vector<Case> cases{
        {3, 3, {1, 2, 3}, {1, 2, 3}},
        {2, 4, {4, 8}, {4, 5, 7, 8}},
        {3, 1, {1, 5, 9}, {5}},
        {1, 3, {7}, {7, 7, 7}},
    };
    for (const auto& c : cases) {
        const InterpolationCoefficients coefficients(c.in, c.out);
        EXPECT_EQ(coefficients.interpolate(c.input), c.expected) << c.in << "→" << c.out;
        EXPECT_EQ(coefficients.maxUpperIndex, c.in - 1 < 1 ? 0 : c.in - 1);
        EXPECT_TRUE(coefficients.interpolate({}).empty());
        // Weights that add up to one keep a constant mask constant, and ordered indices keep each
        // pair of neighbours the right way round, also at the clamped ends.
        for (std::size_t i = 0; i < coefficients.lowerWeights.size(); ++i) {
            EXPECT_FLOAT_EQ(coefficients.lowerWeights[i] + coefficients.upperWeights[i], 1.0f);
            EXPECT_LE(coefficients.lowerIndices[i], coefficients.upperIndices[i]);
        }
    }
    // With equal lengths each position falls exactly on an input sample, so the lower neighbour
    // carries the full weight.
    const InterpolationCoefficients identity(4, 4);
    EXPECT_EQ(identity.lowerIndices, (std::vector<std::int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(identity.lowerWeights, (std::vector<float>{1, 1, 1, 1}));
}

TEST(EmbeddingInputShapesTest, ConstraintsOfEveryFormResolveToUsableShapes) {
    struct Case {
        const char* name;
        std::optional<MLMultiArrayConstraint> constraint;
        std::int64_t count;
        std::int64_t hint;
        MLShape shape;
    };
    const MLShape fallback{1, 1, 99};
    // The count comes from the default shape alone: the enumerated case without one yields the
    // fallback 99, and the one with a default yields 16000 although its resolved shape is the
    // enumerated {1, 1, 8000}. Open dimensions, zero or negative, take the fallback's size at the
    // same position, and past its end the last size, so four zeros become {1, 1, 99, 99}. A range
    // contributes its first number, with 0 becoming 1.
    const std::vector<Case> cases{
        {"none", std::nullopt, 99, 0, {1, 1, 99}},
        {"fixed", constraint({1, 1, 160000}), 160000, 3, {1, 1, 160000}},
        {"open last", constraint({1, 40, 0}), 40, 3, {1, 40, 99}},
        {"open last two", constraint({1, 0, -1}), 99, 3, {1, 1, 99}},
        {"enumerated", constraint({}, {{1, 1, 8000}, {1, 1, 16000}}), 99, 3, {1, 1, 8000}},
        {"enumerated with default",
         constraint({1, 1, 16000}, {{1, 1, 8000}}),
         16000,
         3,
         {1, 1, 8000}},
        {"ranges", constraint({}, {}, {{1, 32}, {0, 4}, {5, 50}}), 99, 3, {1, 1, 5}},
        {"longer than the fallback", constraint({0, 0, 0, 0}), 99, 4, {1, 1, 99, 99}},
    };
    for (const auto& c : cases) {
        // The missing constraint is passed as a null pointer, which the count and the shape
        // accept. The hint takes a reference, so it is skipped for that case.
        const auto* pointer = c.constraint ? &*c.constraint : nullptr;
        EXPECT_EQ(shapes::resolveElementCount(pointer, 99), c.count) << c.name;
        if (pointer != nullptr) {
            EXPECT_EQ(shapes::dimensionHint(*pointer), c.hint) << c.name;
        }
        EXPECT_EQ(shapes::sanitizedShape(pointer, fallback), c.shape) << c.name;
    }
    // With no fallback to borrow from, non-positive dimensions become 1.
    EXPECT_EQ(shapes::sanitizedShape(MLShape{0, -3}, MLShape{}), (MLShape{1, 1}));
}

TEST(EmbeddingMaskSelectionTest, OverlapTheFifthOfTheWindowAndTheFallback) {
    // Ten frames of three speakers: speaker 0 in frames 0...5, speaker 1 in 4...9, speaker 2
    // only in frame 9.
    std::vector<float> weights(30, 0.0f);
    for (int f = 0; f < 6; ++f) {
        // The weights are stored frame by frame, so speaker s of frame f sits at f × 3 + s.
        weights[static_cast<std::size_t>(f * 3)] = 1;
    }
    for (int f = 4; f < 10; ++f) {
        weights[static_cast<std::size_t>(f * 3 + 1)] = 1;
    }
    weights[9 * 3 + 2] = 1;
    // Frames 4 and 5 are shared by speakers 0 and 1, frame 9 by speakers 1 and 2.
    const auto overlapped = masks::overlappedFrames(weights, 10, 3);
    EXPECT_EQ(overlapped, (std::vector<bool>{false, false, false, false, true, true, false, false,
                                             false, true}));

    const std::vector<float> speaker0{1, 1, 1, 1, 1, 1, 0, 0, 0, 0};
    struct Case {
        const char* name;
        std::vector<float> mask;
        std::vector<bool> overlapped;
        std::int64_t minFrames;
        masks::Outcome outcome;
        float sum;
    };
    // Overlapped frames are removed first, and the remainder must reach a fifth of the window,
    // here 2 of 10 frames, or the result is empty. Only then does minFrames choose between the
    // clean mask and the full one: speaker 0 keeps 4 of 6 frames, enough for a minimum of 4 but
    // not of 5. A mask in frames 3...5 keeps one frame and is empty, although its full form has
    // three.
    const std::vector<Case> cases{
        {"clean", speaker0, overlapped, 4, masks::Outcome::clean, 4},
        {"too short clean: full", speaker0, overlapped, 5, masks::Outcome::fallback, 6},
        {"overlap kept when off", speaker0, {}, 6, masks::Outcome::clean, 6},
        {"under a fifth", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {}, 1, masks::Outcome::empty, 0},
        {"a fifth after overlap removal is not enough",
         {0, 0, 0, 1, 1, 1, 0, 0, 0, 0},
         overlapped,
         1,
         masks::Outcome::empty,
         0},
        {"silent", std::vector<float>(10, 0), {}, 1, masks::Outcome::empty, 0},
        {"exactly a fifth", {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {}, 1, masks::Outcome::clean, 2},
    };
    for (const auto& c : cases) {
        const auto selection = masks::select(c.mask, c.overlapped, c.minFrames);
        EXPECT_EQ(selection.outcome, c.outcome) << c.name;
        EXPECT_EQ(selection.sum, c.sum) << c.name;
    }
    // The mask handed back has the overlapped frames 4 and 5 zeroed, not just left out of the sum.
    EXPECT_EQ(masks::select(speaker0, overlapped, 4).mask,
              (std::vector<float>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));

    // One second at 10/589 s per frame is 58.9 frames and gives 59. A zero frame length or
    // duration still asks for one frame, and a quotient too large for a double saturates, since
    // converting infinity to an integer is undefined.
    EXPECT_EQ(masks::minimumFrames(1.0, 10.0 / 589), 59);
    EXPECT_EQ(masks::minimumFrames(1.0, 0), 1);
    EXPECT_EQ(masks::minimumFrames(0, 0.1), 1);
    EXPECT_EQ(masks::minimumFrames(1e300, 1e-300), std::numeric_limits<std::int64_t>::max());

    EXPECT_FLOAT_EQ(masks::maskCosineSimilarity(speaker0, speaker0), 1.0f);
    // Empty masks, masks of different lengths and a mask without energy have no meaningful angle
    // and give 0 in place of a division by zero or a read past the end.
    EXPECT_EQ(masks::maskCosineSimilarity({}, {}), 0.0f);
    EXPECT_EQ(masks::maskCosineSimilarity(speaker0, std::vector<float>(9, 1)), 0.0f);
    EXPECT_EQ(masks::maskCosineSimilarity(speaker0, std::vector<float>(10, 0)), 0.0f);

    // The end is the last active frame itself, not one past it. The 0.001 is too weak to count as
    // active, while the gap at frame 3 stays inside the range.
    const auto range = masks::activeFrameRange(std::vector<float>{0, 0.001f, 0.5f, 0, 1, 0});
    EXPECT_EQ(range.startFrame, 2);
    EXPECT_EQ(range.endFrame, 4);
    const auto none = masks::activeFrameRange(std::vector<float>(4, 0));
    EXPECT_EQ(none.startFrame, 0);
    EXPECT_EQ(none.endFrame, 0);
}
