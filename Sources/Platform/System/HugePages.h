#pragma once

#include <cstddef>

namespace platform::system {

// Asks the system to back the whole 2 MiB stretches inside the system pages that hold
// [start, start + bytes) with huge pages when they are first written. Filling a large fresh buffer
// then takes one page fault per 2 MiB instead of one per 4 KiB page, where on a virtual machine
// each fault costs tens of microseconds of kernel time. Memory is still claimed only as it is
// written, 2 MiB at a time. Ranges holding no whole stretch are left alone, and a refusal (huge
// pages turned off) only costs speed.
void adviseHugePages(void* start, std::size_t bytes);

// Where a huge page starts on the system page that holds `start`, makes it a huge page at once,
// what of it is written already copied into it (Linux 6.1 on; a refusal only costs speed). An
// allocator writes its bookkeeping at the start of a block it maps before the block can be
// advised, so that the block's first huge page would be filled in system pages, a fault each.
// Worth asking only for a huge page about to be filled: it is claimed whole at once.
void makeHugePageStartingWith(void* start);

// The bytes of a huge page.
inline constexpr std::size_t hugePageBytes = std::size_t{2} << 20;

// The bytes of a system page, asked of the system once.
std::size_t systemPageBytes();

}  // namespace platform::system
