#pragma once

#include <optional>
#include <string>

namespace platform::system {

// The value of a variable of the process's environment, read at the call. Every reading of
// the environment goes through here, so a test sets a value in the environment itself and
// never in a copy of it.
std::optional<std::string> environmentValue(const char* name);

// Sets the variable, or removes it for none. Only for set-up, before other threads read the
// environment.
void setEnvironmentValue(const char* name, const std::optional<std::string>& value);

}  // namespace platform::system
