/*
 * Reads and changes the process environment directly, keeping no copy; a variable set to an empty
 * string still counts as present, unlike an unset one.
 */
#include "Platform/System/Environment.h"

#include <cstdlib>

namespace platform::system {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void setEnvironmentValue(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

}  // namespace platform::system
