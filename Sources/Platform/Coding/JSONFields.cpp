/*
 * Reads typed fields out of JSON objects and prepares single-precision numbers for writing,
 * reporting trouble through the JSON library's own exceptions. The required readers are layered:
 * one finds the key, the typed ones check the value's kind before converting it, and the narrower
 * number readers call a wider one and then check the range. The optional readers only decide
 * whether a value is present and leave the rest to the required ones. No state is kept between
 * calls.
 */
#include "Platform/Coding/JSONFields.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace platform::json {

double finiteNumber(double value, const char* key) {
    // The library would write NaN or an infinity as null, which would lose the value without an
    // error.
    if (!std::isfinite(value)) {
        throw Value::type_error::create(302, std::string(key) + " is not a finite number", nullptr);
    }
    return value;
}

double shortestFloat(float value, const char* key) {
    finiteNumber(value, key);
    // A float needs at most nine significant digits plus sign, point and exponent, so its shortest
    // form fits with room to spare.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double decimal = 0;
    // Reading the text back as a double is what drops the extra digits: 0.1f is written "0.1" and
    // becomes the double nearest 0.1, which the serializer prints as 0.1 again.
    std::from_chars(text, written.ptr, decimal);
    return decimal;
}

OrderedValue shortestFloatArray(const std::vector<float>& values, const char* key) {
    // Starting from an explicit array makes an empty vector come out as [] and not as null.
    OrderedValue array = OrderedValue::array();
    for (const float value : values) {
        array.push_back(shortestFloat(value, key));
    }
    return array;
}

const Value& requiredField(const Value& json, const char* key) {
    if (!json.is_object()) {
        throw Value::type_error::create(
            302, std::string("expected an object, not ") + json.type_name(), &json);
    }
    // Throws when the key is missing. The reference points into `json`, so it is valid only while
    // that value lives unchanged.
    return json.at(key);
}

double requiredDouble(const Value& json, const char* key) {
    const Value& figure = requiredField(json, key);
    // Integers pass too, so 3 reads as 3.0; an integer beyond 2^53 may be rounded.
    if (!figure.is_number()) {
        throw Value::type_error::create(
            302, std::string(key) + " must be a number, not " + figure.type_name(), &json);
    }
    return figure.get<double>();
}

float requiredFloat(const Value& json, const char* key) {
    const double figure = requiredDouble(json, key);
    // The comparison is made in double because converting an out-of-range value to float is
    // undefined: 1e39 is refused here, above the float limit of about 3.4e38. A non-finite value
    // skips the check and stays non-finite after the cast.
    if (std::isfinite(figure) && std::fabs(figure) > std::numeric_limits<float>::max()) {
        throw Value::out_of_range::create(
            406, std::string(key) + " does not fit in a single-precision number", &json);
    }
    return static_cast<float>(figure);
}

std::int64_t requiredInt64(const Value& json, const char* key) {
    const Value& figure = requiredField(json, key);
    // The test goes by how the number is stored, not by its value, so 3.0 is refused although it
    // is whole.
    if (!figure.is_number_integer()) {
        throw Value::type_error::create(
            302, std::string(key) + " must be an integer, not " + figure.type_name(), &json);
    }
    // The parser stores non-negative integers as unsigned, so 9223372036854775808 gets this far
    // and would turn negative in the conversion below.
    if (figure.is_number_unsigned() &&
        figure.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw Value::out_of_range::create(406, std::string(key) + " is out of range", &json);
    }
    return figure.get<std::int64_t>();
}

int requiredInt(const Value& json, const char* key) {
    const auto wide = requiredInt64(json, key);
    // With a 32-bit int, 3000000000 passes the 64-bit reader but is refused here instead of
    // wrapping.
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
        throw Value::out_of_range::create(406, std::string(key) + " is out of range", &json);
    }
    return static_cast<int>(wide);
}

bool requiredBool(const Value& json, const char* key) {
    const Value& flag = requiredField(json, key);
    if (!flag.is_boolean()) {
        throw Value::type_error::create(
            302, std::string(key) + " must be a boolean, not " + flag.type_name(), &json);
    }
    return flag.get<bool>();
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

// Each element of the array under `key`, read by `read` as the field "<key>[i]" of an object
// holding it, so that its errors name the element.
template <typename Element, typename Read>
std::vector<Element> requiredArray(const Value& json, const char* key, Read read) {
    const Value& array = requiredField(json, key);
    if (!array.is_array()) {
        throw Value::type_error::create(
            302, std::string(key) + " must be an array, not " + array.type_name(), &json);
    }
    std::vector<Element> elements;
    elements.reserve(array.size());
    for (const Value& element : array) {
        // Checked before `read` runs, since the library's own conversion would accept a boolean as
        // a number.
        if (!element.is_number()) {
            throw Value::type_error::create(
                302, std::string(key) + " must hold numbers, not " + element.type_name(), &json);
        }
        elements.push_back(read(element));
    }
    return elements;
}

}  // namespace

std::vector<float> requiredFloatArray(const Value& json, const char* key) {
    return requiredArray<float>(json, key, [&](const Value& element) {
        const auto figure = element.get<double>();
        // The same limit as requiredFloat; one element beyond it rejects the whole array.
        if (std::isfinite(figure) && std::fabs(figure) > std::numeric_limits<float>::max()) {
            throw Value::out_of_range::create(
                406, std::string(key) + " holds a number beyond single precision", &json);
        }
        return static_cast<float>(figure);
    });
}

std::vector<double> requiredDoubleArray(const Value& json, const char* key) {
    return requiredArray<double>(json, key,
                                 [](const Value& element) { return element.get<double>(); });
}

namespace {

bool isMissingOrNull(const Value& json, const char* key) {
    if (!json.is_object()) {
        // Answering false sends the caller on to the required reader, which throws.
        return false;  // the required reader reports that the value is no object
    }
    const auto found = json.find(key);
    // The end test must come first, because the end iterator cannot be dereferenced.
    return found == json.end() || found->is_null();
}

}  // namespace

std::optional<float> optionalFloat(const Value& json, const char* key) {
    if (isMissingOrNull(json, key)) {
        return std::nullopt;
    }
    // A present value gets no leniency: {} and a null field give nothing, but the text "1" still
    // throws.
    return requiredFloat(json, key);
}

std::optional<int> optionalInt(const Value& json, const char* key) {
    if (isMissingOrNull(json, key)) {
        return std::nullopt;
    }
    return requiredInt(json, key);
}

}  // namespace platform::json
