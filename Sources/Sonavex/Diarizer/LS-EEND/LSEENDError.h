#pragma once

#include <stdexcept>
#include <string>

namespace sonavex {

// Failures of the LS-EEND diarizer, its front end and its model. `what()` is the case's message.
class LSEENDError : public std::runtime_error {
  public:
    enum class Case { initializationFailed, inferenceFailed, invalidInputSize, notInitialized };

    // A model file without usable metadata, or a model missing after its download.
    static LSEENDError initializationFailed(const std::string& message);
    // A probability output that is not contiguous in its last dimension.
    static LSEENDError inferenceFailed(const std::string& message);
    // A chunk or mask whose length differs from the model input it is copied into.
    static LSEENDError invalidInputSize(const std::string& message);
    // An operation that needs a model before one is attached.
    static LSEENDError notInitialized();

    Case errorCase() const { return case_; }

  private:
    LSEENDError(Case errorCase, const std::string& message);

    Case case_;
};

}  // namespace sonavex
