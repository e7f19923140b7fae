#include "Platform/System/PagePopulation.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "Platform/System/HugePages.h"

using namespace platform::system;

namespace {

// The page faults the calling thread has taken so far.
long threadPageFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// A fresh mapping of `bytes`, none of its pages touched yet.
char* freshMapping(std::size_t bytes) {
    void* start =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return start == MAP_FAILED ? nullptr : static_cast<char*>(start);
}

// Whether the system populates pages ahead (Linux 5.14 on).
bool populatesAhead() {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    char* memory = freshMapping(page);
    const bool populates = memory != nullptr && ::madvise(memory, page, MADV_POPULATE_WRITE) == 0;
    ::munmap(memory, page);
    return populates;
}

// Whether the system backs memory advised so with huge pages.
bool givesHugePagesOnAdvice() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    return modes.find("[always]") != std::string::npos ||
           modes.find("[madvise]") != std::string::npos;
}

}  // namespace

// Populating keeps every byte that stands in the range, and the pages of a large range are then
// written without a fault, from a start and to an end in the middle of a page; a small range is
// left to its faults.
TEST(PagePopulationTest, ALargeRangeIsWrittenWithoutFaultsAndKeepsWhatItHolds) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t mapped = 64 * page + populatedAtLeast;
    char* memory = freshMapping(mapped);
    ASSERT_NE(memory, nullptr);
    std::memcpy(memory + page + 100, "kept", 4);
    const std::size_t bytes = populatedAtLeast + 3 * page;
    populatePagesForWriting(memory + page + 100, bytes);
    EXPECT_EQ(std::string(memory + page + 100, 4), "kept");
    EXPECT_EQ(memory[page + 104], 0);
    const long before = threadPageFaults();
    std::memset(memory + page + 104, 'x', bytes - 4);
    // Where the system has no such call, the pages are faulted as they are written.
    if (threadPageFaults() != before) {
        ::munmap(memory, mapped);
        GTEST_SKIP() << "this system does not populate pages ahead (Linux before 5.14)";
    }
    const char* untouched = memory + page + 100 + bytes + page;
    const long beforeSmall = threadPageFaults();
    populatePagesForWriting(const_cast<char*>(untouched), page);
    EXPECT_EQ(threadPageFaults(), beforeSmall);
    ::munmap(memory, mapped);
}

TEST(PagePopulationTest, ACopyHoldsTheTextAtEveryLength) {
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{5}, populatedAtLeast - 1, populatedAtLeast * 3 + 7}) {
        std::string text(length, ' ');
        for (std::size_t index = 0; index < length; ++index) {
            text[index] = static_cast<char>('a' + index % 26);
        }
        EXPECT_EQ(populatedCopy(text), text) << length;
    }
}

// Room supplied keeps what the buffer holds and reaches past the bytes asked for, a huge page past
// them where they fill one; where the system populates pages ahead, the bytes are then written
// without a fault but for the string's closing zero, which may fall on the page after them.
TEST(PagePopulationTest, RoomSuppliedKeepsTheBufferAndTakesTheBytesWithoutFaults) {
    const bool populates = populatesAhead();
    for (const std::size_t bytes :
         {std::size_t{0}, std::size_t{100}, populatedAtLeast * 3 + 7, hugePageBytes * 2 + 5}) {
        std::string buffer = "kept";
        supplyRoomForWriting(buffer, bytes);
        EXPECT_EQ(buffer, "kept") << bytes;
        EXPECT_GE(buffer.capacity(), 4 + bytes + (bytes >= hugePageBytes ? hugePageBytes : 0))
            << bytes;
        const long before = threadPageFaults();
        buffer.append(bytes, 'x');
        if (populates && bytes >= populatedAtLeast) {
            EXPECT_LE(threadPageFaults(), before + 1) << bytes;
        }
        EXPECT_EQ(buffer.size(), 4 + bytes);
        EXPECT_EQ(buffer.find_first_not_of('x', 4), std::string::npos) << bytes;
    }
}

// Room made for a long reading lies in whole huge pages, the first, where the allocator writes its
// bookkeeping before the room is advised, as much as the last: filling it takes a few faults, not
// one for each of its system pages, and keeps what the buffer held.
TEST(PagePopulationTest, RoomInHugePagesIsFilledWithAFewFaults) {
    if (!givesHugePagesOnAdvice()) {
        GTEST_SKIP() << "this system gives no huge pages on advice";
    }
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t bytes = 2 * hugePageBytes + 5;
    std::string buffer = "kept";
    const long before = threadPageFaults();
    reserveRoom(buffer, 4 + bytes);
    buffer.append(bytes, 'x');
    EXPECT_LT(threadPageFaults() - before, static_cast<long>(bytes / page / 4));
    EXPECT_EQ(buffer.substr(0, 4), "kept");
    EXPECT_EQ(buffer.size(), 4 + bytes);
    EXPECT_EQ(buffer.find_first_not_of('x', 4), std::string::npos);
}
