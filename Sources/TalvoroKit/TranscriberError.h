#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace talvoro::kit {

// The transcriber's own failure; the engine's errors reach callers unchanged. `what()` is the
// message shown to people.
class TranscriberError : public std::runtime_error {
  public:
    enum class Case {
        // "The speech model isn't loaded yet."
        notReady,
    };

    static TranscriberError notReady();

    Case errorCase() const { return case_; }

    bool operator==(const TranscriberError& other) const { return case_ == other.case_; }

  private:
    TranscriberError(Case errorCase, const char* message)
        : std::runtime_error(message), case_(errorCase) {}

    Case case_;
};

}  // namespace talvoro::kit

template <>
struct std::hash<talvoro::kit::TranscriberError> {
    std::size_t operator()(const talvoro::kit::TranscriberError& error) const noexcept {
        return std::hash<int>()(static_cast<int>(error.errorCase()));
    }
};
