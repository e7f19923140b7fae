#pragma once

#include <stdexcept>
#include <string>

namespace sonavex {

// A model of the end-of-utterance transducer decoder returned without an output it needs.
class RnntDecoderError : public std::runtime_error {
  public:
    enum class Case { missingOutput };

    // "RNNT decoder missing expected output: " and the output's name.
    static RnntDecoderError missingOutput(std::string name);

    Case errorCase() const { return Case::missingOutput; }
    const std::string& outputName() const { return outputName_; }

  private:
    explicit RnntDecoderError(std::string name);

    std::string outputName_;
};

}  // namespace sonavex
