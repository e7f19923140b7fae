/*
 * Checks copyPCMData, which copies a range of frames from a SampleBuffer into a PCMBuffer, for
 * both channel layouts and for requests it must turn down. A helper builds a small buffer whose
 * sample values name their frame and channel, so a wrong offset or a swapped channel shows up as a
 * wrong number. The failure cases spoil one field, ask for a bad range or pass an unsuitable
 * destination, and compare the returned status.
 */
#include "Platform/Audio/SampleBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform::audio {
namespace {

// Four frames of two int16 channels, 1000 × frame + channel.
SampleBuffer interleavedInt16(bool interleaved) {
    SampleBuffer buffer;
    // A frame takes 4 bytes when both channels sit side by side, but the planar description counts
    // the bytes of one channel, hence 2.
    buffer.formatDescription = AudioFormatDescription{
        AudioStreamDescription{16000, CommonFormat::int16, 2, interleaved, interleaved ? 4u : 2u}};
    buffer.sampleCount = 4;
    buffer.data.resize(16);
    for (int frame = 0; frame < 4; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            const auto value = static_cast<std::int16_t>(1000 * frame + channel);
            // Planar data holds all of channel 0 first. Frame 1 of channel 1 is sample 5 (byte 10)
            // there, but sample 3 (byte 6) when interleaved.
            const int index = interleaved ? frame * 2 + channel : channel * 4 + frame;
            std::memcpy(buffer.data.data() + index * 2, &value, 2);
        }
    }
    return buffer;
}

std::int16_t sampleAt(const PCMBuffer& buffer, std::uint32_t plane, std::size_t index) {
    std::int16_t value;
    std::memcpy(&value, buffer.plane(plane).data() + index * 2, 2);
    return value;
}

TEST(SampleBufferTests, CopiesInterleavedAndPlanarFramesFromAnOffset) {
    for (const bool interleaved : {true, false}) {
        const auto source = interleavedInt16(interleaved);
        const auto format = makeFormat(*source.formatDescription->streamDescription).value();
        auto destination = PCMBuffer::make(format, 3).value();
        ASSERT_EQ(source.copyPCMData(1, 3, destination), SampleBufferStatus::noError);
        if (interleaved) {
            EXPECT_EQ(sampleAt(destination, 0, 0), 1000);
            // Sample 5 is frame 2, channel 1 of the copy; with the offset of 1 that is source
            // frame 3, so 3 * 1000 + 1.
            EXPECT_EQ(sampleAt(destination, 0, 5), 3001);
        } else {
            EXPECT_EQ(sampleAt(destination, 0, 0), 1000);
            EXPECT_EQ(sampleAt(destination, 1, 2), 3001);
        }
    }
}

TEST(SampleBufferTests, ReportsWhyNothingWasCopied) {
    const auto valid = interleavedInt16(true);
    const auto format = makeFormat(*valid.formatDescription->streamDescription).value();
    auto destination = PCMBuffer::make(format, 4).value();

    auto noDescription = valid;
    noDescription.formatDescription.reset();
    auto inconsistentFrameSize = valid;
    inconsistentFrameSize.formatDescription->streamDescription->bytesPerFrame = 3;
    auto shortData = valid;
    shortData.data.resize(15);
    auto overstatedCount = valid;
    // At 4 bytes a frame this count needs 2^64 bytes, which wraps to 0 in 64 bits, so a size check
    // that multiplies plainly would let it through.
    overstatedCount.sampleCount = 1LL << 62;

    struct Case {
        const char* name;
        const SampleBuffer& source;
        std::int64_t offset;
        std::int64_t count;
        std::int32_t status;
    };
    const Case cases[] = {
        {"no description", noDescription, 0, 4, SampleBufferStatus::invalidFormat},
        {"inconsistent frame size", inconsistentFrameSize, 0, 4, SampleBufferStatus::invalidFormat},
        {"negative offset", valid, -1, 2, SampleBufferStatus::invalidRange},
        {"beyond the end", valid, 2, 3, SampleBufferStatus::invalidRange},
        {"short data", shortData, 0, 4, SampleBufferStatus::missingData},
        {"overstated count", overstatedCount, 0, 4, SampleBufferStatus::missingData},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(entry.source.copyPCMData(entry.offset, entry.count, destination), entry.status)
            << entry.name;
    }

    auto small = PCMBuffer::make(format, 2).value();
    EXPECT_EQ(valid.copyPCMData(0, 4, small), SampleBufferStatus::destinationMismatch);
    auto planar =
        PCMBuffer::make(AudioFormat::make(CommonFormat::int16, 16000, 2, false).value(), 4).value();
    EXPECT_EQ(valid.copyPCMData(0, 4, planar), SampleBufferStatus::destinationMismatch);
}

}  // namespace
}  // namespace platform::audio
