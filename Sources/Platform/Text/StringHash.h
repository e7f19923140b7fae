#pragma once

#include <cstdint>
#include <string_view>

namespace platform::text {

// A 64-bit hash of the text's bytes, seeded once per process from the system's random source:
// equal texts hash alike within a run, and the values differ from run to run. Any of the 2^64
// values may come out, the most negative included. Safe from any thread.
std::int64_t seededStringHash(std::string_view text);

}  // namespace platform::text
