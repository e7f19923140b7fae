#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace talvoro::kit {

// Why the recorder could not capture from the microphone, beyond the capture engine's own
// failures (which reach callers unchanged). `what()` is the message shown to people.
class RecorderError : public std::runtime_error {
  public:
    enum class Case {
        // "No microphone is available."
        noInput,
        // "The microphone's audio format isn't supported."
        unsupportedFormat,
    };

    static RecorderError noInput();
    static RecorderError unsupportedFormat();

    Case errorCase() const { return case_; }

    bool operator==(const RecorderError& other) const { return case_ == other.case_; }

  private:
    RecorderError(Case errorCase, const char* message)
        : std::runtime_error(message), case_(errorCase) {}

    Case case_;
};

}  // namespace talvoro::kit

template <>
struct std::hash<talvoro::kit::RecorderError> {
    std::size_t operator()(const talvoro::kit::RecorderError& error) const noexcept {
        return std::hash<int>()(static_cast<int>(error.errorCase()));
    }
};
