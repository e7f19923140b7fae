#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sonavex {

// What a family's error is made of: one of the family's cases, the description `what()` shows
// to people, and the case's values as text (in the order its factory takes them, integers in
// decimal). Two errors are equal when their cases and values are; a family whose error carries
// more than its values (a list, a count) writes an `==` of its own that adds it.
//
// A family declares its cases beside its error, names them `Case` inside it, and makes errors
// only through its static factories, one a case:
//     enum class LuxTtsErrorCase { downloadFailed, notInitialized };
//     class LuxTtsError : public CasedError<LuxTtsErrorCase> {
//       public:
//         using Case = LuxTtsErrorCase;
//         static LuxTtsError downloadFailed(const std::string& detail);
//       private:
//         using CasedError::CasedError;
//     };
// It stays a `std::runtime_error`, and is caught as one.
template <typename CaseEnum>
class CasedError : public std::runtime_error {
  public:
    CaseEnum errorCase() const { return case_; }
    const std::vector<std::string>& values() const { return values_; }

    bool operator==(const CasedError& other) const {
        return case_ == other.case_ && values_ == other.values_;
    }

  protected:
    CasedError(CaseEnum errorCase, const std::string& description,
               std::vector<std::string> values = {})
        : std::runtime_error(description), case_(errorCase), values_(std::move(values)) {}

    // The first value, or an empty text for a case that carries none: what a family whose
    // cases carry at most one text shows under that text's own name.
    const std::string& firstValue() const {
        static const std::string none;
        return values_.empty() ? none : values_.front();
    }

  private:
    CaseEnum case_;
    std::vector<std::string> values_;
};

}  // namespace sonavex
