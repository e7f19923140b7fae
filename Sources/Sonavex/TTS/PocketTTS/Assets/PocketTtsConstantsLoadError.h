#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sonavex::PocketTtsConstantsLoader {

// A language pack's constants or voice file that is missing, of the wrong size or damaged.
// `what()` is the message; `invalidSize` also carries the size it wanted and the one it found.
class LoadError : public std::runtime_error {
  public:
    enum class Case { fileNotFound, invalidSize, malformed, tokenizerLoadFailed };

    static LoadError fileNotFound(const std::string& message);
    static LoadError invalidSize(const std::string& message, std::int64_t expected,
                                 std::int64_t actual);
    static LoadError malformed(const std::string& message);
    static LoadError tokenizerLoadFailed(const std::string& message);

    Case errorCase() const { return case_; }
    const std::string& message() const { return message_; }
    // invalidSize only; 0 for the other cases.
    std::int64_t expected() const { return expected_; }
    std::int64_t actual() const { return actual_; }

    bool operator==(const LoadError& other) const {
        return case_ == other.case_ && message_ == other.message_ && expected_ == other.expected_ &&
               actual_ == other.actual_;
    }

  private:
    LoadError(Case errorCase, std::string message, std::int64_t expected = 0,
              std::int64_t actual = 0);

    Case case_;
    std::string message_;
    std::int64_t expected_;
    std::int64_t actual_;
};

}  // namespace sonavex::PocketTtsConstantsLoader
