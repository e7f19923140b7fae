#pragma once

#include <cstddef>

namespace platform::system {

// Asks the system to back the whole 2 MiB stretches inside [start, start + bytes) with huge
// pages when they are first written. Filling a large fresh buffer then takes one page fault
// per 2 MiB instead of one per 4 KiB page, where on a virtual machine each fault costs tens of
// microseconds of kernel time. Memory is still claimed only as it is written, 2 MiB at a
// time. Ranges holding no whole stretch are left alone, and a refusal (huge pages turned off)
// only costs speed.
void adviseHugePages(void* start, std::size_t bytes);

// The bytes of a huge page.
inline constexpr std::size_t hugePageBytes = std::size_t{2} << 20;

}  // namespace platform::system
