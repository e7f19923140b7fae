#pragma once

#include <nlohmann/json.hpp>

#include "Platform/Coding/JSONValue.h"

namespace platform::json {

using Error = nlohmann::json::exception;

}  // namespace platform::json
