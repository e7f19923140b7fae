#pragma once

#include <string_view>

namespace platform::log {

// Writes the bytes to the process's standard error in one write call (retrying only
// the unwritten rest after an interruption). Throws std::system_error when it fails.
void writeToStandardError(std::string_view bytes);

// Writes the bytes to standard output, ignoring failures.
void writeToStandardOutput(std::string_view bytes);

}  // namespace platform::log
