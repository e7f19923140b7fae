#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace sonavex {

// Why the audio converter could not deliver samples.
class AudioConverterError : public std::runtime_error {
  public:
    enum class Case {
        conversionFailed,
        sampleBufferCopyFailed,
        failedToCreateConverter,
        failedToCreateBuffer,
        sampleBufferFormatMissing,
        failedToCreateSourceFormat,
        unsupportedSampleRate,
    };

    // The platform converter failed; carries its description when it gave one.
    static AudioConverterError conversionFailed(std::optional<std::string> underlyingError);
    static AudioConverterError sampleBufferCopyFailed(std::int32_t status);
    static AudioConverterError failedToCreateConverter();
    static AudioConverterError failedToCreateBuffer();
    static AudioConverterError sampleBufferFormatMissing();
    // Used for every audio format that cannot be made, not only those of sample buffers.
    static AudioConverterError failedToCreateSourceFormat();
    // In-memory audio held to the bound files have: a positive rate below
    // AudioFile::minimumSampleRate, which converted to a usual rate would make every second of
    // it into thousands of seconds of samples.
    static AudioConverterError unsupportedSampleRate(double sampleRate);

    Case errorCase() const { return case_; }
    const std::optional<std::string>& underlyingError() const { return underlyingError_; }
    // The copy status of sampleBufferCopyFailed, otherwise 0.
    std::int32_t status() const { return status_; }

  private:
    AudioConverterError(Case errorCase, const std::string& message,
                        std::optional<std::string> underlyingError = std::nullopt,
                        std::int32_t status = 0);

    Case case_;
    std::optional<std::string> underlyingError_;
    std::int32_t status_;
};

}  // namespace sonavex
