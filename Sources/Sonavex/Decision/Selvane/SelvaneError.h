#pragma once

#include <stdexcept>
#include <string>

namespace sonavex {

// Failures of the option-choice classifier. `what()` is the description shown to people; two
// errors are equal when their case and payload are.
class SelvaneError : public std::runtime_error {
  public:
    enum class Case { invalidOptionCount, emptyOption, invalidModel, invalidOutput, emptyContext };

    // "SEL-VANE requires 2–32 options; received <count>."
    static SelvaneError invalidOptionCount(int count);
    // "SEL-VANE option <index> is empty."
    static SelvaneError emptyOption(int index);
    // "Invalid SEL-VANE model: " followed by the detail.
    static SelvaneError invalidModel(const std::string& detail);
    // "Invalid SEL-VANE output: " followed by the detail.
    static SelvaneError invalidOutput(const std::string& detail);
    // "SEL-VANE requires a nonempty context."
    static SelvaneError emptyContext();

    Case errorCase() const { return case_; }
    // invalidOptionCount: the count; emptyOption: the index; 0 otherwise.
    int number() const { return number_; }
    // invalidModel and invalidOutput: the detail; empty otherwise.
    const std::string& detail() const { return detail_; }

    bool operator==(const SelvaneError& other) const {
        return case_ == other.case_ && number_ == other.number_ && detail_ == other.detail_;
    }

  private:
    SelvaneError(Case errorCase, const std::string& description, int number = 0,
                 std::string detail = {});

    Case case_;
    int number_;
    std::string detail_;
};

}  // namespace sonavex
