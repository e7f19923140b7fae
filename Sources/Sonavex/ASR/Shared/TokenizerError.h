#pragma once

#include <filesystem>
#include <stdexcept>

namespace sonavex {

// A vocabulary file that is well-formed JSON but no vocabulary.
class TokenizerError : public std::runtime_error {
  public:
    enum class Case { notAnObject, nonStringPiece };

    // The top-level value is not an object.
    static TokenizerError notAnObject(const std::filesystem::path& file);
    // A member's value is not a string.
    static TokenizerError nonStringPiece(const std::filesystem::path& file);

    Case errorCase() const { return case_; }
    const std::filesystem::path& file() const { return file_; }

  private:
    TokenizerError(Case errorCase, const std::string& message, std::filesystem::path file);

    Case case_;
    std::filesystem::path file_;
};

}  // namespace sonavex
