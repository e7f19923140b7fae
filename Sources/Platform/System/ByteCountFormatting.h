#pragma once

#include <cstdint>
#include <string>

namespace platform::system {

// A byte count as memory sizes are shown: in multiples of 1,024, in the largest unit
// ("bytes", "KB", "MB", "GB", "TB", "PB", "EB") that keeps the number at least 1, with
// whole numbers of bytes and KB, one decimal for MB and two for GB and above, trailing
// zeros dropped. A value that rounds up to 1,024 of a unit is shown in the next one.
// 0 -> "0 bytes", 1 -> "1 byte", 512 MiB -> "512 MB", 1.5 GiB -> "1.5 GB", 16 GiB -> "16 GB".
std::string formatMemoryByteCount(std::uint64_t bytes);

// A byte count as file and disk sizes are shown: the same units and decimals, in multiples of
// 1,000, as a file manager counts them. 0 -> "0 bytes", 1 -> "1 byte", 999 -> "999 bytes",
// 630,000,000 -> "630 MB", 1,234,567,890 -> "1.23 GB", 999,999 -> "1 MB".
std::string formatFileByteCount(std::uint64_t bytes);

}  // namespace platform::system
