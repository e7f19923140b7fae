#pragma once

#include <nlohmann/json.hpp>

namespace platform::json {

// JSON values for coding records. Keys keep the order in which they were written.
using Value = nlohmann::ordered_json;
using Error = nlohmann::json::exception;

}  // namespace platform::json
