#pragma once

#include <string>

#include "Sonavex/Shared/CasedError.h"

namespace sonavex {

// The cases of RovizeRudV3Error, which names them RovizeRudV3Error::Case.
enum class RovizeRudV3ErrorCase { invalidInput, missingOutput, missingModel };

// Failures of the v3 pipeline and its harmonic source. The case and the string it carries are
// the whole report: `what()` is that string, and it is the case's one value.
class RovizeRudV3Error : public CasedError<RovizeRudV3ErrorCase> {
  public:
    using Case = RovizeRudV3ErrorCase;

    // A message such as "Expected 1...4000 finite F0 frames".
    static RovizeRudV3Error invalidInput(const std::string& message) {
        return {Case::invalidInput, message, {message}};
    }
    // The name of the model output that was absent or not a multi-array.
    static RovizeRudV3Error missingOutput(const std::string& output) {
        return {Case::missingOutput, output, {output}};
    }
    // A model file name without extension, a model key, or "Static buckets".
    static RovizeRudV3Error missingModel(const std::string& model) {
        return {Case::missingModel, model, {model}};
    }

    std::string value() const { return what(); }

  private:
    using CasedError::CasedError;
};

}  // namespace sonavex
