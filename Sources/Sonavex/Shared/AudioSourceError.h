#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sonavex {

// Why a disk-backed sample source could not be made.
class AudioSourceError : public std::runtime_error {
  public:
    enum class Case { processingFailed };

    // Reads "Processing failed: " followed by the message.
    static AudioSourceError processingFailed(const std::string& message);
    // processingFailed with "Failed to allocate <kind in lower case> buffer (<frames> frames)";
    // the kind is "Input" or "Output".
    static AudioSourceError failedToAllocateBuffer(std::string_view kind,
                                                   std::int64_t requestedFrames);

    Case errorCase() const { return Case::processingFailed; }
    const std::string& message() const { return message_; }

  private:
    explicit AudioSourceError(const std::string& message);

    std::string message_;
};

}  // namespace sonavex
