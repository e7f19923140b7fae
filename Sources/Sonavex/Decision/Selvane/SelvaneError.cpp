/*
 * Builds the classifier's errors through one private constructor, each factory pairing a readable
 * message with the payload that equality compares. Cases without a number carry 0, and those
 * without a detail an empty string.
 */
#include "Sonavex/Decision/Selvane/SelvaneError.h"

namespace sonavex {

SelvaneError::SelvaneError(Case errorCase, const std::string& description, int number,
                           std::string detail)
    : std::runtime_error(description),
      case_(errorCase),
      number_(number),
      detail_(std::move(detail)) {}

SelvaneError SelvaneError::invalidOptionCount(int count) {
    return {Case::invalidOptionCount,
            "SEL-VANE requires 2\u201332 options; received " + std::to_string(count) + ".", count};
}

// The index appears in the message as passed; SelvaneInput::encode counts from 0, so an empty
// second option is reported as option 1.
SelvaneError SelvaneError::emptyOption(int index) {
    return {Case::emptyOption, "SEL-VANE option " + std::to_string(index) + " is empty.", index};
}

SelvaneError SelvaneError::invalidModel(const std::string& detail) {
    return {Case::invalidModel, "Invalid SEL-VANE model: " + detail, 0, detail};
}

SelvaneError SelvaneError::invalidOutput(const std::string& detail) {
    return {Case::invalidOutput, "Invalid SEL-VANE output: " + detail, 0, detail};
}

SelvaneError SelvaneError::emptyContext() {
    return {Case::emptyContext, "SEL-VANE requires a nonempty context."};
}

}  // namespace sonavex
