#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "Platform/ML/MLMultiArray.h"

namespace platform::ml {

enum class MLFeatureType { invalid, int64, double_, string, multiArray, state };

// "invalid", "int64", "double", "string", "multiArray", "state".
std::string_view toString(MLFeatureType type);

// One named value a model reads or writes. A multi-array value shares its array: copying
// the feature value never copies the elements.
class MLFeatureValue {
  public:
    static MLFeatureValue fromMultiArray(std::shared_ptr<MLMultiArray> array);
    static MLFeatureValue fromInt64(std::int64_t value);
    static MLFeatureValue fromDouble(double value);
    static MLFeatureValue fromString(std::string value);

    MLFeatureType type() const;
    // The held value, or null, 0, 0.0 and the empty text when the value is of another type.
    const std::shared_ptr<MLMultiArray>& multiArrayValue() const;
    std::int64_t int64Value() const;
    double doubleValue() const;
    const std::string& stringValue() const;

  private:
    using Storage = std::variant<std::shared_ptr<MLMultiArray>, std::int64_t, double, std::string>;
    explicit MLFeatureValue(Storage storage) : storage_(std::move(storage)) {}

    Storage storage_;
};

}  // namespace platform::ml
