#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sonavex {

// Failures of the echo and noise suppressor. `what()` is the description shown to people.
class DovetoneError : public std::runtime_error {
  public:
    enum class Case { modelLoadingFailed, lengthMismatch, modelProcessingFailed, notInitialized };

    // "Failed to load DoveTone model: " followed by the detail.
    static DovetoneError modelLoadingFailed(const std::string& detail);
    // "DoveTone mic (m) and reference (r) sample counts differ".
    static DovetoneError lengthMismatch(std::int64_t micCount, std::int64_t referenceCount);
    // "DoveTone processing failed: " followed by the detail.
    static DovetoneError modelProcessingFailed(const std::string& detail);
    // "DoveTone not initialized".
    static DovetoneError notInitialized();

    Case errorCase() const { return case_; }
    // modelLoadingFailed and modelProcessingFailed: the detail; empty otherwise.
    const std::string& detail() const { return detail_; }
    // lengthMismatch: the two counts; 0 otherwise.
    std::int64_t micCount() const { return micCount_; }
    std::int64_t referenceCount() const { return referenceCount_; }

  private:
    DovetoneError(Case errorCase, const std::string& description);

    Case case_;
    std::string detail_;
    std::int64_t micCount_ = 0;
    std::int64_t referenceCount_ = 0;
};

}  // namespace sonavex
