#include "Platform/System/PageMemory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <span>

using namespace platform::system;

TEST(PageMemoryTest, PagesAreAlignedZeroedAndWritableAtEverySize) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (const std::size_t bytes :
         {std::size_t{0}, std::size_t{1}, std::size_t{4096}, (std::size_t{3} << 20) + 5}) {
        SCOPED_TRACE(bytes);
        void* start = allocatePages(bytes);
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start) % page, 0u);
        const std::span memory(static_cast<std::byte*>(start), std::max<std::size_t>(bytes, 1));
        EXPECT_TRUE(
            std::ranges::all_of(memory, [](std::byte value) { return value == std::byte{0}; }));
        std::ranges::fill(memory, std::byte{0x5A});
        EXPECT_EQ(memory.back(), std::byte{0x5A});
        releasePages(start, bytes);
    }
    // No length the system could map: refused, not wrapped around to a small mapping.
    EXPECT_THROW(allocatePages(std::numeric_limits<std::size_t>::max() - 4096), std::bad_alloc);
}
