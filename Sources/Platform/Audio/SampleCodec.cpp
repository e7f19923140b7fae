/*
 * Converts samples between the PCM sample types and float, one range of frames at a time. Both
 * directions find a sample through SampleLayout, which hides whether the channels share one plane
 * or have one each, and pass it through decodeSample or encodeSample; float32 planes skip that and
 * are copied whole. Nothing is kept between calls and no range is checked here, so callers must
 * keep frame numbers and channel counts within the buffers.
 */
#include "Platform/Audio/SampleCodec.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace platform::audio {
namespace {

constexpr double int16Scale = 32768.0;
constexpr double int32Scale = 2147483648.0;

// Copying the bytes avoids reading through a pointer that may be misaligned for Sample.
template <typename Sample>
Sample load(const std::byte* address) {
    Sample sample;
    std::memcpy(&sample, address, sizeof sample);
    return sample;
}

template <typename Sample>
void store(std::byte* address, Sample sample) {
    std::memcpy(address, &sample, sizeof sample);
}

// Works in double, which holds both integer ranges exactly, and clips before the cast because
// casting an out-of-range value is undefined. For int16, 1.0 scales to 32768 and is clipped to
// 32767, while -1.0 gives -32768 unclipped.
template <typename Integer>
Integer quantise(float value, double scale) {
    // NaN would pass through the clamp unchanged, and casting it to an integer is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    const double scaled = std::nearbyint(static_cast<double>(value) * scale);
    const double clipped =
        std::clamp(scaled, static_cast<double>(std::numeric_limits<Integer>::min()),
                   static_cast<double>(std::numeric_limits<Integer>::max()));
    return static_cast<Integer>(clipped);
}

float decodeSample(CommonFormat format, const std::byte* address) {
    switch (format) {
        case CommonFormat::float32:
            return load<float>(address);
        case CommonFormat::float64:
            return static_cast<float>(load<double>(address));
        case CommonFormat::int16:
            // -32768 gives exactly -1, and 32767 gives 32767 / 32768, just below 1.
            return static_cast<float>(load<std::int16_t>(address) / int16Scale);
        case CommonFormat::int32:
            return static_cast<float>(load<std::int32_t>(address) / int32Scale);
    }
    return 0;
}

void encodeSample(CommonFormat format, float value, std::byte* address) {
    switch (format) {
        case CommonFormat::float32:
            store(address, value);
            return;
        case CommonFormat::float64:
            store(address, static_cast<double>(value));
            return;
        case CommonFormat::int16:
            store(address, quantise<std::int16_t>(value, int16Scale));
            return;
        case CommonFormat::int32:
            store(address, quantise<std::int32_t>(value, int32Scale));
            return;
    }
}

// Where sample (frame, channel) lives: its plane and its byte offset inside the plane.
struct SampleLayout {
    std::size_t sampleBytes;
    std::size_t frameStride;
    bool interleaved;

    explicit SampleLayout(const AudioFormat& format)
        : sampleBytes(bytesPerSample(format.commonFormat())),
          frameStride(format.bytesPerFrame()),
          interleaved(format.isInterleaved()) {}

    std::uint32_t plane(std::uint32_t channel) const { return interleaved ? 0 : channel; }
    // For interleaved stereo int16, frame 3 of channel 1 lies at byte 3 * 4 + 2 = 14; with
    // separate planes it lies at byte 3 * 2 = 6 of plane 1.
    std::size_t offset(std::uint32_t frame, std::uint32_t channel) const {
        return frame * frameStride + (interleaved ? channel * sampleBytes : 0);
    }
};

}  // namespace

void decodeFrames(const PCMBuffer& source, std::uint32_t firstFrame, std::uint32_t frameCount,
                  std::span<float* const> channels) {
    const auto& format = source.format();
    const SampleLayout layout(format);
    for (std::uint32_t channel = 0; channel < channels.size(); ++channel) {
        const std::byte* plane = source.plane(layout.plane(channel)).data();
        float* destination = channels[channel];
        // Such a plane holds consecutive floats of a single channel, so one copy does; the offset
        // does not depend on the channel here, hence the 0.
        if (format.commonFormat() == CommonFormat::float32 && !layout.interleaved) {
            std::memcpy(destination, plane + layout.offset(firstFrame, 0),
                        frameCount * sizeof(float));
            continue;
        }
        // With fewer arrays than source channels, the stride still spans whole frames, so the
        // extra channels are stepped over.
        for (std::uint32_t frame = 0; frame < frameCount; ++frame) {
            destination[frame] = decodeSample(format.commonFormat(),
                                              plane + layout.offset(firstFrame + frame, channel));
        }
    }
}

void encodeFrames(std::span<const float* const> channels, std::uint32_t frameCount,
                  PCMBuffer& destination, std::uint32_t firstFrame) {
    const auto& format = destination.format();
    const SampleLayout layout(format);
    for (std::uint32_t channel = 0; channel < channels.size(); ++channel) {
        std::byte* plane = destination.plane(layout.plane(channel)).data();
        const float* source = channels[channel];
        if (format.commonFormat() == CommonFormat::float32 && !layout.interleaved) {
            std::memcpy(plane + layout.offset(firstFrame, 0), source, frameCount * sizeof(float));
            continue;
        }
        // firstFrame shifts the destination alone; the channel arrays are read from index 0.
        for (std::uint32_t frame = 0; frame < frameCount; ++frame) {
            encodeSample(format.commonFormat(), source[frame],
                         plane + layout.offset(firstFrame + frame, channel));
        }
    }
}

}  // namespace platform::audio
