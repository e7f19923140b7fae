#pragma once

#include <cstddef>

namespace platform::system {

// Zero-filled memory taken from the system in whole pages, apart from the allocator's heap. It
// goes back to the system the moment it is released, so large buffers made and dropped over
// and over never leave freed stretches in the heap for smaller allocations to split and the
// next large buffer to miss. It is mapped in whole system pages, no more than asked for
// rounded up to one, so that nothing beyond the asked bytes ever becomes resident; from 2 MiB
// on it starts on a 2 MiB boundary and its whole 2 MiB stretches are asked for as huge pages
// (adviseHugePages), so that filling it takes few page faults, while its last part, shorter
// than a huge page, stays in system pages.

// At least `bytes` bytes, page-aligned and zero-filled. Throws std::bad_alloc when the system
// refuses.
void* allocatePages(std::size_t bytes);

// Gives back memory from allocatePages, with the `bytes` it was asked for.
void releasePages(void* start, std::size_t bytes) noexcept;

}  // namespace platform::system
