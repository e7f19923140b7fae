#pragma once

#include <cstddef>

namespace platform::system {

// Zero-filled memory taken from the system in whole pages, apart from the allocator's heap. It
// goes back to the system the moment it is released, so large buffers made and dropped over
// and over never leave freed stretches in the heap for smaller allocations to split and the
// next large buffer to miss. It is mapped in whole 2 MiB huge pages, which are asked for
// (adviseHugePages), so that filling it takes few page faults; up to one huge page beyond what
// was asked for may so become resident.

// At least `bytes` bytes, page-aligned and zero-filled. Throws std::bad_alloc when the system
// refuses.
void* allocatePages(std::size_t bytes);

// Gives back memory from allocatePages, with the `bytes` it was asked for.
void releasePages(void* start, std::size_t bytes) noexcept;

}  // namespace platform::system
