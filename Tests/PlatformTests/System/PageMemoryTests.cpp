#include "Platform/System/PageMemory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <limits>
#include <new>
#include <span>
#include <string>

using namespace platform::system;

namespace {

// What the process holds in memory now, in bytes, counted page by page from its page tables
// (exact, unlike the status file's running counters).
std::size_t residentBytes() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string key;
    while (rollup >> key) {
        if (key == "Rss:") {
            std::size_t kilobytes = 0;
            rollup >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

}  // namespace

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

TEST(PageMemoryTest, FillingMemoryMakesResidentNoMoreThanItsBytesInSystemPages) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    constexpr std::size_t hugePage = std::size_t{2} << 20;
    residentBytes();
    // Sizes a huge page each would round far up: just past a mebibyte, past one huge page and
    // past two.
    for (const std::size_t bytes :
         {(std::size_t{1} << 20) + 1, hugePage + 4096, (std::size_t{5} << 20) + 5}) {
        SCOPED_TRACE(bytes);
        const std::size_t before = residentBytes();
        void* start = allocatePages(bytes);
        std::ranges::fill(std::span(static_cast<std::byte*>(start), bytes), std::byte{0x5A});
        const std::size_t held = residentBytes() - before;
        releasePages(start, bytes);
        const std::size_t inPages = (bytes + page - 1) / page * page;
        // The reading itself may take a few pages of its own.
        EXPECT_LE(held, inPages + 16 * page);
        EXPECT_GE(held + 16 * page, inPages);
        if (bytes >= hugePage) {
            // Where the huge pages lie whole inside it, so that they can back it.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start) % hugePage, 0u);
        }
    }
}
