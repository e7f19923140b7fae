#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/Coding/JSON.h"

namespace platform::json {

// Strict reading and writing of record fields. Records are decoded field by field: a missing
// key, a value of the wrong kind or a number that does not fit is an error naming the key,
// never a silent default.

// The value itself; throws when it is not finite, since JSON has no way to write it.
double finiteNumber(double value, const char* key);

// A single-precision number as its own shortest decimal (0.1f as 0.1, not as the nearest
// double's 0.10000000149011612), so that the coded form reads as the value it holds.
double shortestFloat(float value, const char* key);
// An array of the values, each written as shortestFloat writes one.
OrderedValue shortestFloatArray(const std::vector<float>& values, const char* key);

// The field under `key` of an object; throws when `json` is no object or lacks the key.
const Value& requiredField(const Value& json, const char* key);

double requiredDouble(const Value& json, const char* key);
float requiredFloat(const Value& json, const char* key);
int requiredInt(const Value& json, const char* key);
std::int64_t requiredInt64(const Value& json, const char* key);
bool requiredBool(const Value& json, const char* key);
std::string requiredString(const Value& json, const char* key);
// An array of numbers, each read as requiredFloat or requiredDouble reads one.
std::vector<float> requiredFloatArray(const Value& json, const char* key);
std::vector<double> requiredDoubleArray(const Value& json, const char* key);

// Absent when the key is missing or null; otherwise read as strictly as the required fields.
std::optional<float> optionalFloat(const Value& json, const char* key);
std::optional<int> optionalInt(const Value& json, const char* key);

// Absent when the key is missing or null, as optional fields are read.
template <typename Field>
std::optional<Field> optionalField(const Value& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) {
        return std::nullopt;
    }
    return found->get<Field>();
}

}  // namespace platform::json
