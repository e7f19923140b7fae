#include "Platform/Coding/JSONFields.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace platform::json {

double finiteNumber(double value, const char* key) {
    if (!std::isfinite(value)) {
        throw Value::type_error::create(302, std::string(key) + " is not a finite number", nullptr);
    }
    return value;
}

double shortestFloat(float value, const char* key) {
    finiteNumber(value, key);
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double decimal = 0;
    std::from_chars(text, written.ptr, decimal);
    return decimal;
}

const Value& requiredField(const Value& json, const char* key) {
    if (!json.is_object()) {
        throw Value::type_error::create(
            302, std::string("expected an object, not ") + json.type_name(), &json);
    }
    return json.at(key);
}

double requiredDouble(const Value& json, const char* key) {
    const Value& figure = requiredField(json, key);
    if (!figure.is_number()) {
        throw Value::type_error::create(
            302, std::string(key) + " must be a number, not " + figure.type_name(), &json);
    }
    return figure.get<double>();
}

float requiredFloat(const Value& json, const char* key) {
    const double figure = requiredDouble(json, key);
    if (std::isfinite(figure) && std::fabs(figure) > std::numeric_limits<float>::max()) {
        throw Value::out_of_range::create(
            406, std::string(key) + " does not fit in a single-precision number", &json);
    }
    return static_cast<float>(figure);
}

int requiredInt(const Value& json, const char* key) {
    const Value& figure = requiredField(json, key);
    if (!figure.is_number_integer()) {
        throw Value::type_error::create(
            302, std::string(key) + " must be an integer, not " + figure.type_name(), &json);
    }
    const bool unsignedAboveRange =
        figure.is_number_unsigned() &&
        figure.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    const auto wide = figure.get<std::int64_t>();
    if (unsignedAboveRange || wide < std::numeric_limits<int>::min() ||
        wide > std::numeric_limits<int>::max()) {
        throw Value::out_of_range::create(406, std::string(key) + " is out of range", &json);
    }
    return static_cast<int>(wide);
}

std::string requiredString(const Value& json, const char* key) {
    const Value& text = requiredField(json, key);
    if (!text.is_string()) {
        throw Value::type_error::create(
            302, std::string(key) + " must be a string, not " + text.type_name(), &json);
    }
    return text.get<std::string>();
}

namespace {

bool isMissingOrNull(const Value& json, const char* key) {
    if (!json.is_object()) {
        return false;  // the required reader reports that the value is no object
    }
    const auto found = json.find(key);
    return found == json.end() || found->is_null();
}

}  // namespace

std::optional<float> optionalFloat(const Value& json, const char* key) {
    if (isMissingOrNull(json, key)) {
        return std::nullopt;
    }
    return requiredFloat(json, key);
}

std::optional<int> optionalInt(const Value& json, const char* key) {
    if (isMissingOrNull(json, key)) {
        return std::nullopt;
    }
    return requiredInt(json, key);
}

}  // namespace platform::json
