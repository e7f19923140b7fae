#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::system {

// Resident memory of this process now, and the most it has held so far, in bytes; nothing
// when the kernel does not tell. Each call asks afresh.
std::optional<std::uint64_t> currentResidentBytes();
std::optional<std::uint64_t> peakResidentBytes();

// The byte count of the "<field>: <n> kB" line of a process status file ("VmRSS", "VmHWM"),
// or nothing when the file cannot be read or has no such line.
std::optional<std::uint64_t> readStatusBytes(const std::filesystem::path& statusFile,
                                             std::string_view field);

}  // namespace platform::system
