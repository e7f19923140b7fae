/*
 * Checks which formats and buffers the factories accept, and how a format's layout shapes the
 * memory of a buffer made from it. AudioFormat::make and PCMBuffer::make answer bad arguments with
 * a result that tests false, whereas a bad length or channel index on an existing buffer throws
 * std::out_of_range. Most tests run a small table of cases and print the failing case.
 */
#include "Platform/Audio/AudioFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/Audio/PCMBuffer.h"

namespace platform::audio {
namespace {

TEST(AudioFormatTests, RefusesRatesThatAreNotPositiveAndFiniteAndFormatsWithoutChannels) {
    struct Case {
        double sampleRate;
        std::uint32_t channels;
    };
    // NaN needs its own case because every ordered comparison with it is false, so a plain test
    // for "zero or less" would let it through.
    const Case refused[] = {{0, 1},
                            {-16000, 1},
                            {std::nan(""), 1},
                            {std::numeric_limits<double>::infinity(), 1},
                            {16000, 0}};
    for (const auto& entry : refused) {
        EXPECT_FALSE(
            AudioFormat::make(CommonFormat::float32, entry.sampleRate, entry.channels, false))
            << entry.sampleRate << " Hz, " << entry.channels << " ch";
    }
    // Any positive rate will do for a format; the floor of 1000 Hz applies to the headers of audio
    // files, not here.
    EXPECT_TRUE(AudioFormat::make(CommonFormat::float32, 0.5, 1, false));
}

TEST(AudioFormatTests, FrameSizeAndPlanesFollowTheLayout) {
    struct Case {
        CommonFormat format;
        std::uint32_t channels;
        bool interleaved;
        std::uint32_t bytesPerFrame;
        std::uint32_t planes;
    };
    // Interleaved samples share one plane, so a frame spans all channels: three float64 channels
    // take 3 * 8 = 24 bytes. Otherwise each channel has its own plane and the frame size counts a
    // single sample: six float32 channels give 4 bytes and 6 planes.
    const Case cases[] = {{CommonFormat::int16, 2, true, 4, 1},
                          {CommonFormat::int16, 2, false, 2, 2},
                          {CommonFormat::float32, 6, false, 4, 6},
                          {CommonFormat::float64, 3, true, 24, 1},
                          {CommonFormat::int32, 1, true, 4, 1}};
    for (const auto& entry : cases) {
        const auto format =
            AudioFormat::make(entry.format, 8000, entry.channels, entry.interleaved);
        ASSERT_TRUE(format);
        EXPECT_EQ(format->bytesPerFrame(), entry.bytesPerFrame) << format->description();
        EXPECT_EQ(format->planeCount(), entry.planes) << format->description();
    }
}

TEST(AudioFormatTests, DescriptionNamesEveryProperty) {
    const auto format = AudioFormat::make(CommonFormat::int16, 48000, 2, true);
    EXPECT_EQ(format->description(), "<AudioFormat 2 ch, 48000.0 Hz, int16, interleaved>");
}

TEST(PCMBufferTests, RefusesCapacitiesBeyondA32BitFrameCount) {
    const auto format = AudioFormat::make(CommonFormat::float32, 16000, 1, false).value();
    EXPECT_FALSE(PCMBuffer::make(format, -1));
    // One more than the largest 32-bit count. The shift is done in 64 bits because shifting a
    // 32-bit int by 32 is undefined.
    EXPECT_FALSE(PCMBuffer::make(format, std::int64_t{1} << 32));
    // Zero is a valid capacity and gives an empty buffer, not a refusal.
    const auto empty = PCMBuffer::make(format, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->frameCapacity(), 0u);
}

TEST(PCMBufferTests, FrameLengthCannotExceedTheCapacity) {
    const auto format = AudioFormat::make(CommonFormat::float32, 16000, 1, false).value();
    auto buffer = PCMBuffer::make(format, 10).value();
    // The full capacity is still allowed; one frame more throws.
    buffer.setFrameLength(10);
    EXPECT_EQ(buffer.frameLength(), 10u);
    EXPECT_THROW(buffer.setFrameLength(11), std::out_of_range);
}

TEST(PCMBufferTests, OffersFloatChannelDataOnlyForNonInterleavedFloat32) {
    struct Case {
        CommonFormat format;
        bool interleaved;
        bool hasFloatChannels;
    };
    const Case cases[] = {{CommonFormat::float32, false, true},
                          {CommonFormat::float32, true, false},
                          {CommonFormat::int16, false, false},
                          {CommonFormat::float64, false, false}};
    for (const auto& entry : cases) {
        const auto format = AudioFormat::make(entry.format, 16000, 2, entry.interleaved).value();
        auto buffer = PCMBuffer::make(format, 4).value();
        // Asks for the last valid channel. Layouts without float channels answer with null, but
        // index 2 lies past both channels and throws in every layout, even where a valid index
        // gives null.
        EXPECT_EQ(buffer.floatChannelData(1) != nullptr, entry.hasFloatChannels)
            << format.description();
        EXPECT_THROW(buffer.floatChannelData(2), std::out_of_range);
    }
}

TEST(PCMBufferTests, ChannelsOfANonInterleavedBufferDoNotOverlap) {
    const auto format = AudioFormat::make(CommonFormat::float32, 16000, 2, false).value();
    auto buffer = PCMBuffer::make(format, 3).value();
    // Both channels are filled before either is checked, so an overlap would show as a 2 at the
    // end of the first or a wrong value at the start of the second.
    std::fill_n(buffer.floatChannelData(0), 3, 1.0f);
    std::fill_n(buffer.floatChannelData(1), 3, 2.0f);
    EXPECT_EQ(buffer.floatChannelData(0)[2], 1.0f);
    EXPECT_EQ(buffer.floatChannelData(1)[0], 2.0f);
    // The plane's size is in bytes: 3 frames of 4 bytes.
    EXPECT_EQ(buffer.plane(1).size(), 12u);
}

}  // namespace
}  // namespace platform::audio
