/*
 * Holds one feature value as a variant and derives its type from the alternative in use, so no
 * separate tag can disagree with the content. The factories choose the alternative, and each
 * getter falls back to an empty value when another one is held, which means callers must check
 * type() to tell a real 0 from a mismatch.
 */
#include "Platform/ML/MLFeatureValue.h"

namespace platform::ml {

std::string_view toString(MLFeatureType type) {
    switch (type) {
        case MLFeatureType::invalid:
            return "invalid";
        case MLFeatureType::int64:
            return "int64";
        case MLFeatureType::double_:
            return "double";
        case MLFeatureType::string:
            return "string";
        case MLFeatureType::multiArray:
            return "multiArray";
        case MLFeatureType::state:
            return "state";
    }
    return "invalid";
}

MLFeatureValue MLFeatureValue::fromMultiArray(std::shared_ptr<MLMultiArray> array) {
    return MLFeatureValue(Storage(std::move(array)));
}

MLFeatureValue MLFeatureValue::fromInt64(std::int64_t value) {
    return MLFeatureValue(Storage(value));
}

MLFeatureValue MLFeatureValue::fromDouble(double value) {
    return MLFeatureValue(Storage(value));
}

MLFeatureValue MLFeatureValue::fromString(std::string value) {
    return MLFeatureValue(Storage(std::move(value)));
}

MLFeatureType MLFeatureValue::type() const {
    if (const auto* array = std::get_if<std::shared_ptr<MLMultiArray>>(&storage_)) {
        // A null array counts as invalid, so code that sees multiArray here can dereference the
        // pointer.
        return *array ? MLFeatureType::multiArray : MLFeatureType::invalid;
    }
    if (std::holds_alternative<std::int64_t>(storage_)) {
        return MLFeatureType::int64;
    }
    if (std::holds_alternative<double>(storage_)) {
        return MLFeatureType::double_;
    }
    // The string is the one alternative left once the other three are ruled out.
    return MLFeatureType::string;
}

const std::shared_ptr<MLMultiArray>& MLFeatureValue::multiArrayValue() const {
    // The getter returns a reference, so the fallback has to outlive the call; a local would
    // dangle.
    static const std::shared_ptr<MLMultiArray> none;
    const auto* array = std::get_if<std::shared_ptr<MLMultiArray>>(&storage_);
    return array != nullptr ? *array : none;
}

std::int64_t MLFeatureValue::int64Value() const {
    const auto* value = std::get_if<std::int64_t>(&storage_);
    return value != nullptr ? *value : 0;
}

double MLFeatureValue::doubleValue() const {
    const auto* value = std::get_if<double>(&storage_);
    return value != nullptr ? *value : 0.0;
}

const std::string& MLFeatureValue::stringValue() const {
    static const std::string none;
    const auto* value = std::get_if<std::string>(&storage_);
    return value != nullptr ? *value : none;
}

}  // namespace platform::ml
