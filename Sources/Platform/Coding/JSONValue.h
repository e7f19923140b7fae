#pragma once

#include <nlohmann/json_fwd.hpp>

// The JSON value type declared without the parser and serializer behind it, for headers that
// only name values (coding functions of records, listings). Sources that build, read or
// write values include "Platform/Coding/JSON.h".
namespace platform::json {

// JSON values for coding records. Keys keep the order in which they were written.
using Value = nlohmann::ordered_json;

// JSON values for reading documents whose key order does not matter: keys are kept sorted, so
// looking one up, and parsing an object of many keys, takes logarithmic time per key.
using SortedValue = nlohmann::json;

}  // namespace platform::json
