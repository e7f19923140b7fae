/*
 * Pairs each failure case of the audio converter with the text that what() returns. The named
 * functions are the route to a new error, since the constructor is private: each hands on its case
 * and finished message, and leaves the underlying error empty and the status 0 unless it has one
 * to give. A caller can thus tell failures apart by the case without reading the text.
 */
#include "Sonavex/Shared/AudioConverterError.h"

#include <utility>

#include "Platform/Audio/AudioFile.h"
#include "Platform/Text/NumberFormatting.h"

namespace sonavex {

AudioConverterError::AudioConverterError(Case errorCase, const std::string& message,
                                         std::optional<std::string> underlyingError,
                                         std::int32_t status)
    : std::runtime_error(message),
      case_(errorCase),
      underlyingError_(std::move(underlyingError)),
      status_(status) {}

AudioConverterError AudioConverterError::conversionFailed(
    std::optional<std::string> underlyingError) {
    // The text is copied into the message before the optional is moved from, so what() and
    // underlyingError() both carry it. With no text the message ends in "Unknown error", while
    // underlyingError() stays empty.
    const std::string message =
        "Audio conversion failed: " + underlyingError.value_or("Unknown error");
    return {Case::conversionFailed, message, std::move(underlyingError)};
}

AudioConverterError AudioConverterError::sampleBufferCopyFailed(std::int32_t status) {
    // A status of -50, for instance, appears in the message and is also returned by status().
    return {Case::sampleBufferCopyFailed,
            "Failed to copy samples from CMSampleBuffer (status: " + std::to_string(status) + ")",
            std::nullopt, status};
}

AudioConverterError AudioConverterError::failedToCreateConverter() {
    return {Case::failedToCreateConverter, "Failed to create audio converter"};
}

AudioConverterError AudioConverterError::failedToCreateBuffer() {
    return {Case::failedToCreateBuffer, "Failed to create conversion buffer"};
}

AudioConverterError AudioConverterError::sampleBufferFormatMissing() {
    return {Case::sampleBufferFormatMissing,
            "Sample buffer is missing a valid audio format description."};
}

AudioConverterError AudioConverterError::failedToCreateSourceFormat() {
    return {Case::failedToCreateSourceFormat,
            "Failed to create a source audio format description for CMSampleBuffer."};
}

AudioConverterError AudioConverterError::unsupportedSampleRate(double sampleRate) {
    return {Case::unsupportedSampleRate,
            "The audio gives a sample rate of " + platform::text::shortestDecimal(sampleRate) +
                " Hz; rates below " +
                std::to_string(platform::audio::AudioFile::minimumSampleRate) +
                " Hz are not supported"};
}

}  // namespace sonavex
