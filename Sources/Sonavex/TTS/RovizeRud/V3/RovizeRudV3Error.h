#pragma once

#include <stdexcept>
#include <string>

namespace sonavex {

// Failures of the v3 pipeline and its harmonic source. The case and the string it carries are
// the whole report: `what()` is that string.
class RovizeRudV3Error : public std::runtime_error {
  public:
    enum class Case { invalidInput, missingOutput, missingModel };

    // A message such as "Expected 1...4000 finite F0 frames".
    static RovizeRudV3Error invalidInput(const std::string& message) {
        return {Case::invalidInput, message};
    }
    // The name of the model output that was absent or not a multi-array.
    static RovizeRudV3Error missingOutput(const std::string& output) {
        return {Case::missingOutput, output};
    }
    // A model file name without extension, a model key, or "Static buckets".
    static RovizeRudV3Error missingModel(const std::string& model) {
        return {Case::missingModel, model};
    }

    Case errorCase() const { return case_; }
    std::string value() const { return what(); }

    bool operator==(const RovizeRudV3Error& other) const {
        return case_ == other.case_ && value() == other.value();
    }

  private:
    RovizeRudV3Error(Case errorCase, const std::string& value)
        : std::runtime_error(value), case_(errorCase) {}

    Case case_;
};

}  // namespace sonavex
