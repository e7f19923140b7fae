/*
 * Builds each error through a factory that sets its case together with two texts, one for people
 * and one for logs. Where another error is wrapped, its description goes into both texts and the
 * pointer is kept, so a handler can still rethrow the original.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrError.h"

#include <utility>

#include "Platform/Errors/Error.h"

namespace sonavex {

namespace {

// A null pointer gives an empty description, so the message then ends right after its colon and
// space.
std::string describe(const std::exception_ptr& error) {
    return error ? platform::Error::from(error).localizedDescription() : std::string();
}

}  // namespace

// The message is taken by reference because std::runtime_error keeps its own copy; the other
// arguments are moved into the members.
SlidingWindowAsrError::SlidingWindowAsrError(Case errorCase, const std::string& message,
                                             std::string caseDescription,
                                             std::exception_ptr underlying)
    : std::runtime_error(message),
      case_(errorCase),
      caseDescription_(std::move(caseDescription)),
      underlying_(std::move(underlying)) {}

SlidingWindowAsrError SlidingWindowAsrError::streamAlreadyExists(AudioSource source) {
    const std::string name(toString(source));
    return {Case::streamAlreadyExists, "A stream already exists for source: " + name,
            "streamAlreadyExists(" + name + ")"};
}

SlidingWindowAsrError SlidingWindowAsrError::audioBufferProcessingFailed(
    std::exception_ptr underlying) {
    // Described before the pointer is moved into the result, and only once for the two texts.
    const std::string description = describe(underlying);
    return {Case::audioBufferProcessingFailed, "Audio buffer processing failed: " + description,
            "audioBufferProcessingFailed(" + description + ")", std::move(underlying)};
}

SlidingWindowAsrError SlidingWindowAsrError::audioConversionFailed(std::exception_ptr underlying) {
    const std::string description = describe(underlying);
    return {Case::audioConversionFailed, "Audio conversion failed: " + description,
            "audioConversionFailed(" + description + ")", std::move(underlying)};
}

SlidingWindowAsrError SlidingWindowAsrError::modelProcessingFailed(std::exception_ptr underlying) {
    const std::string description = describe(underlying);
    return {Case::modelProcessingFailed, "Model processing failed: " + description,
            "modelProcessingFailed(" + description + ")", std::move(underlying)};
}

// Nothing is wrapped here, so underlying() stays null; the caller's message is the whole payload.
SlidingWindowAsrError SlidingWindowAsrError::invalidConfiguration(std::string message) {
    return {Case::invalidConfiguration, "Invalid configuration: " + message,
            "invalidConfiguration(" + message + ")"};
}

// Without a payload the log text is the bare case name, with no parentheses.
SlidingWindowAsrError SlidingWindowAsrError::modelsNotLoaded() {
    return {Case::modelsNotLoaded, "ASR models have not been loaded", "modelsNotLoaded"};
}

SlidingWindowAsrError SlidingWindowAsrError::bufferOverflow() {
    return {Case::bufferOverflow, "Audio buffer overflow occurred", "bufferOverflow"};
}

}  // namespace sonavex
