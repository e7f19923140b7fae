#pragma once

#include <stdexcept>
#include <string>

namespace sonavex {

// Failures of the diarizers, including the aligned-memory failures they meet while
// preparing model inputs.
class DiarizerError : public std::runtime_error {
  public:
    enum class Case {
        memoryAllocationFailed,
        invalidArrayBounds,
    };

    static DiarizerError memoryAllocationFailed();
    static DiarizerError invalidArrayBounds();

    Case errorCase() const { return case_; }

  private:
    DiarizerError(Case errorCase, const std::string& message);

    Case case_;
};

}  // namespace sonavex
