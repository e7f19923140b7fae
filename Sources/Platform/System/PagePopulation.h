#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::system {

// Asks the system for the pages that hold [start, start + bytes), ready to be written, in one
// call, before anything is written to them. Memory the process takes fresh from the system costs
// a page fault on the first write to each 4 KiB page, tens of microseconds on a virtual machine;
// supplied in one call, the same pages cost less than half of that. Worth asking only for a
// large buffer that is about to be written from start to end: a page asked for and never written
// is claimed all the same. A range shorter than `populatedAtLeast` is left alone, as it is mostly
// memory the allocator keeps already and not worth the call. Nothing in the range is changed,
// and pages already there cost nothing but a look. A system without the call (Linux before
// 5.14) leaves the pages to their faults.
inline constexpr std::size_t populatedAtLeast = 64 << 10;
void populatePagesForWriting(void* start, std::size_t bytes);

// A copy of the text, whose pages, for a long text, are asked for at once.
std::string populatedCopy(std::string_view text);

// Makes room in the buffer for at least `capacity` bytes, keeping what it holds. Room of a quarter
// of a huge page or more is made as a whole number of huge pages, less the few bytes the allocator
// keeps beside a block, so that the allocator maps it apart from its heap and the system places
// the mapping on a huge page boundary; every huge page of the room is then asked for as one
// (HugePages.h), the first as much as the last, and filling it takes a page fault per 2 MiB rather
// than per 4 KiB. Room never written costs no memory. Room of a huge page or more reaches a huge
// page further, so that where the allocator serves it from its heap all the same, the huge page
// its bytes end in is whole too.
void reserveRoom(std::string& buffer, std::size_t capacity);

// Makes room in the buffer for `bytes` more bytes about to be written after what it holds, from
// start to end (reserveRoom), and asks for the pages they go to at once: a long reading built in
// a fresh buffer then costs a few calls rather than a fault per page.
void supplyRoomForWriting(std::string& buffer, std::size_t bytes);

}  // namespace platform::system
