#pragma once

#include <stdexcept>
#include <string>

namespace sonavex {

// Failures of the Nemotron 3 diarizer. `what()` is the case's fixed text followed directly by
// its detail.
class Nemotron3Error : public std::runtime_error {
  public:
    enum class Case { modelLoadFailed, inferenceFailed, invalidState };

    // "Failed to load Nemotron 3 diarization model: " and the detail.
    static Nemotron3Error modelLoadFailed(std::string detail);
    // "Nemotron 3 diarization inference failed: " and the detail.
    static Nemotron3Error inferenceFailed(std::string detail);
    // "Invalid Nemotron 3 diarization state: " and the detail.
    static Nemotron3Error invalidState(std::string detail);

    Case errorCase() const { return case_; }
    const std::string& detail() const { return detail_; }

  private:
    Nemotron3Error(Case errorCase, const std::string& prefix, std::string detail);

    Case case_;
    std::string detail_;
};

}  // namespace sonavex
