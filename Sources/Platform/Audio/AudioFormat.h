#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::audio {

// The PCM sample types the audio layer reads, writes and converts between.
enum class CommonFormat { float32, float64, int16, int32 };

std::string_view toString(CommonFormat format);
std::uint32_t bytesPerSample(CommonFormat format);

// A PCM stream layout: sample type, rate, channel count and whether the channels of a
// frame lie side by side (interleaved) or in one plane per channel.
class AudioFormat {
  public:
    // Nothing when the rate is not a positive finite number or there is no channel.
    static std::optional<AudioFormat> make(CommonFormat commonFormat, double sampleRate,
                                           std::uint32_t channelCount, bool interleaved);

    CommonFormat commonFormat() const { return commonFormat_; }
    double sampleRate() const { return sampleRate_; }
    std::uint32_t channelCount() const { return channelCount_; }
    bool isInterleaved() const { return interleaved_; }

    // One plane per channel unless interleaved (a single channel counts as one plane
    // either way).
    std::uint32_t planeCount() const { return interleaved_ ? 1 : channelCount_; }
    // Bytes one frame occupies in one plane.
    std::uint32_t bytesPerFrame() const;

    // For instance "<AudioFormat 2 ch, 48000.0 Hz, float32, non-interleaved>".
    std::string description() const;

    bool operator==(const AudioFormat&) const = default;

  private:
    AudioFormat(CommonFormat commonFormat, double sampleRate, std::uint32_t channelCount,
                bool interleaved)
        : commonFormat_(commonFormat),
          sampleRate_(sampleRate),
          channelCount_(channelCount),
          interleaved_(interleaved) {}

    CommonFormat commonFormat_;
    double sampleRate_;
    std::uint32_t channelCount_;
    bool interleaved_;
};

}  // namespace platform::audio
