/*
 * Describes PCM layouts and derives sizes from them. Formats come from a checked factory, so later
 * arithmetic can rely on a positive finite rate and at least one channel.
 */
#include "Platform/Audio/AudioFormat.h"

#include <cmath>

#include "Platform/Text/NumberFormatting.h"

namespace platform::audio {

std::string_view toString(CommonFormat format) {
    switch (format) {
        case CommonFormat::float32:
            return "float32";
        case CommonFormat::float64:
            return "float64";
        case CommonFormat::int16:
            return "int16";
        case CommonFormat::int32:
            return "int32";
    }
    return "unknown";
}

std::uint32_t bytesPerSample(CommonFormat format) {
    switch (format) {
        case CommonFormat::int16:
            return 2;
        case CommonFormat::float32:
        case CommonFormat::int32:
            return 4;
        case CommonFormat::float64:
            return 8;
    }
    // Reached only by a value outside the enumeration, since the switch handles each enumerator.
    return 0;
}

std::optional<AudioFormat> AudioFormat::make(CommonFormat commonFormat, double sampleRate,
                                             std::uint32_t channelCount, bool interleaved) {
    // The finite test also catches NaN, which would slip past the comparison with 0 and make a
    // format unequal to itself.
    if (!std::isfinite(sampleRate) || sampleRate <= 0 || channelCount == 0) {
        return std::nullopt;
    }
    return AudioFormat(commonFormat, sampleRate, channelCount, interleaved);
}

std::uint32_t AudioFormat::bytesPerFrame() const {
    // A plane holds all channels when interleaved and one otherwise: stereo int16 takes 4 bytes
    // interleaved, 2 per plane when not.
    return bytesPerSample(commonFormat_) * (interleaved_ ? channelCount_ : 1);
}

std::string AudioFormat::description() const {
    return "<AudioFormat " + std::to_string(channelCount_) + " ch, " +
           text::shortestDecimal(sampleRate_) + " Hz, " + std::string(toString(commonFormat_)) +
           (interleaved_ ? ", interleaved>" : ", non-interleaved>");
}

}  // namespace platform::audio
