/*
 * Checks how single encoder frames are located and copied out of a model output, whichever of the
 * two axis orders it has. Outputs are filled with numbers that encode their own position, a view
 * is built over them, and copied frames are compared with the expected numbers. The remaining
 * tests provoke refusals, some when the view is built and others when a frame is copied, and
 * compare the exact error text.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/EncoderFrameView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProcessingFailure.h"
#include "Sonavex/Shared/ANEMemoryUtils.h"
#include "TestSupport/ScriptedParakeetModels.h"

using decodertest::processingFailure;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using sonavex::EncoderFrameView;
using testsupport::parakeet::FeatureLayout;
using testsupport::parakeet::scriptedEncoderOutput;

namespace {

// Frame values 1000 * t + h, so that every copied element names its place.
std::shared_ptr<MLMultiArray> numberedOutput(int hidden, int frames, FeatureLayout layout) {
    // Values stay distinct as long as there are at most 1000 features: frame 57, feature 5 holds
    // 57005. Only the index order differs between the layouts, so equal frames must copy out
    // equal.
    auto output = scriptedEncoderOutput(hidden, frames, frames, layout);
    for (int t = 0; t < frames; ++t) {
        for (int h = 0; h < hidden; ++h) {
            output->setValue(layout == FeatureLayout::featuresThenTime
                                 ? platform::ml::MLShape{0, h, t}
                                 : platform::ml::MLShape{0, t, h},
                             1000.0 * t + h);
        }
    }
    return output;
}

std::vector<float> copiedFrame(const EncoderFrameView& view, int index, std::int64_t stride) {
    // The -1 filler never occurs among the numbered values, so an element the copy missed shows
    // up. With 24 features and stride 16 the buffer has 384 floats and the last one read is at
    // 368.
    std::vector<float> destination(static_cast<std::size_t>(view.hiddenSize * stride), -1);
    view.copyFrame(index, destination.data(), stride);
    std::vector<float> frame;
    for (int h = 0; h < view.hiddenSize; ++h) {
        frame.push_back(destination[static_cast<std::size_t>(h * stride)]);
    }
    return frame;
}

}  // namespace

TEST(EncoderFrameViewTest, BothLayoutsGiveTheSameFramesIntoAnyDestinationStride) {
    const EncoderFrameView featuresFirst(numberedOutput(24, 188, FeatureLayout::featuresThenTime),
                                         188, 24);
    const EncoderFrameView timeFirst(numberedOutput(24, 188, FeatureLayout::timeThenFeatures), 188,
                                     24);
    EXPECT_EQ(featuresFirst.hiddenAxis, 1);
    EXPECT_EQ(featuresFirst.timeStride, 1);
    EXPECT_EQ(timeFirst.hiddenAxis, 2);
    EXPECT_EQ(timeFirst.hiddenStride, 1);
    // The first, a middle and the last frame. Comparing the layouts with each other would not
    // notice the same mistake in both, so element 5 is also checked against its known value.
    for (const int frame : {0, 57, 187}) {
        for (const std::int64_t stride : {1, 16}) {
            const auto expected = copiedFrame(featuresFirst, frame, stride);
            EXPECT_EQ(copiedFrame(timeFirst, frame, stride), expected);
            EXPECT_EQ(expected[5], 1000.0f * frame + 5);
        }
    }
}

TEST(EncoderFrameViewTest, FramesCopyIntoTheJointInputsPaddedLayout) {
    const EncoderFrameView view(numberedOutput(24, 10, FeatureLayout::timeThenFeatures), 10, 24);
    const auto step = sonavex::ANEMemoryUtils::createAlignedArray(
        {1, 24, 1}, MLMultiArrayDataType::float32, true);
    // Stops the test if the array came out dense, because the copy would then not exercise
    // padding. A stride of 16 floats is 64 bytes per feature.
    ASSERT_EQ(step->strides()[1], 16);
    view.copyFrame(3, step->data<float>(), step->strides()[1]);
    for (int h = 0; h < 24; ++h) {
        // Reads by logical index, so the value is found only if the copy placed it at h times the
        // stride.
        ASSERT_EQ(step->value(h), 3000.0 + h);
    }
}

// With a 12 by 12 output the shape cannot tell the axes apart, and axis 1 is taken as hidden.
// Frame 2, feature 1 is 2001; with the axes swapped it would read 1002.
TEST(EncoderFrameViewTest, WhenHiddenSizeEqualsTheTimeExtentAxisOneIsHidden) {
    const EncoderFrameView view(numberedOutput(12, 12, FeatureLayout::featuresThenTime), 12, 12);
    EXPECT_EQ(view.hiddenAxis, 1);
    EXPECT_EQ(view.timeAxis, 2);
    EXPECT_EQ(copiedFrame(view, 2, 1)[1], 2001.0f);
}

TEST(EncoderFrameViewTest, TheUsableFramesAreTheSmallerOfExtentAndValidLength) {
    const auto output = numberedOutput(8, 20, FeatureLayout::featuresThenTime);
    EXPECT_EQ(EncoderFrameView(output, 500, 8).count, 20);
    EXPECT_EQ(EncoderFrameView(output, 7, 8).count, 7);
    const EncoderFrameView seven(output, 7, 8);
    // Frame 7 exists in the array's 20 frames but lies past the valid length of 7, so the bound is
    // the usable count rather than the extent.
    EXPECT_EQ(processingFailure([&] { copiedFrame(seven, 7, 1); }),
              "Encoder frame index out of range: 7");
    EXPECT_EQ(processingFailure([&] { copiedFrame(seven, -1, 1); }),
              "Encoder frame index out of range: -1");
}

TEST(EncoderFrameViewTest, UnusableOutputsAreRefusedWithTheirShape) {
    struct Case {
        std::shared_ptr<MLMultiArray> output;
        std::int64_t validLength;
        std::string message;
    };
    // Each row breaks one condition and meets the others, so the message identifies the check that
    // refused it: rank, batch size, hidden size, valid length, then element type.
    const Case cases[] = {
        {MLMultiArray::make({8, 20}, MLMultiArrayDataType::float32), 20,
         "Invalid encoder output shape: [8, 20]"},
        {MLMultiArray::make({2, 8, 20}, MLMultiArrayDataType::float32), 20,
         "Unsupported batch dimension: 2"},
        {MLMultiArray::make({1, 9, 20}, MLMultiArrayDataType::float32), 20,
         "Encoder hidden size mismatch: [1, 9, 20], expected 8"},
        {MLMultiArray::make({1, 8, 20}, MLMultiArrayDataType::float32), 0,
         "Encoder output has no frames"},
        {MLMultiArray::make({1, 8, 20}, MLMultiArrayDataType::float16), 20,
         "Unsupported encoder output type: float16 (65552)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(processingFailure([&] { EncoderFrameView(c.output, c.validLength, 8); }),
                  c.message);
    }
}

TEST(EncoderFrameViewTest, StridesBeyondThe32BitRangeAreRefused) {
    EncoderFrameView view(numberedOutput(8, 4, FeatureLayout::featuresThenTime), 4, 8);
    std::vector<float> destination(64);
    // The refusal must come before any write, as the destination has only 64 floats.
    EXPECT_EQ(processingFailure([&] { view.copyFrame(0, destination.data(), 1LL << 33); }),
              "Destination stride exceeds supported range");
    // The stride is overwritten after construction, so copyFrame has to validate it on each copy
    // and cannot rely on the constructor.
    view.hiddenStride = 0;
    EXPECT_EQ(processingFailure([&] { view.copyFrame(0, destination.data(), 1); }),
              "Invalid hidden stride: 0");
    view.hiddenStride = 1LL << 40;
    EXPECT_EQ(processingFailure([&] { view.copyFrame(0, destination.data(), 1); }),
              "Hidden stride exceeds supported range");
}
