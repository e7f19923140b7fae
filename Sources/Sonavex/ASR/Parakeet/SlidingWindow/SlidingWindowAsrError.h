#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "Sonavex/Shared/AudioSource.h"

namespace sonavex {

// The sliding-window recognizer's failures. `what()` is the description shown to people; the
// cases that wrap another error carry it, and its description.
class SlidingWindowAsrError : public std::runtime_error {
  public:
    enum class Case {
        streamAlreadyExists,
        audioBufferProcessingFailed,
        audioConversionFailed,
        modelProcessingFailed,
        invalidConfiguration,
        modelsNotLoaded,
        bufferOverflow,
    };

    static SlidingWindowAsrError streamAlreadyExists(AudioSource source);
    static SlidingWindowAsrError audioBufferProcessingFailed(std::exception_ptr underlying);
    static SlidingWindowAsrError audioConversionFailed(std::exception_ptr underlying);
    static SlidingWindowAsrError modelProcessingFailed(std::exception_ptr underlying);
    static SlidingWindowAsrError invalidConfiguration(std::string message);
    static SlidingWindowAsrError modelsNotLoaded();
    static SlidingWindowAsrError bufferOverflow();

    Case errorCase() const { return case_; }
    // The wrapped error of the three failure cases; null otherwise.
    const std::exception_ptr& underlying() const { return underlying_; }
    // The case with its payload, as logs name it: "modelProcessingFailed(" and the wrapped
    // error's description ")", "streamAlreadyExists(microphone)", "modelsNotLoaded".
    const std::string& caseDescription() const { return caseDescription_; }

  private:
    SlidingWindowAsrError(Case errorCase, const std::string& message, std::string caseDescription,
                          std::exception_ptr underlying = nullptr);

    Case case_;
    std::string caseDescription_;
    std::exception_ptr underlying_;
};

}  // namespace sonavex
