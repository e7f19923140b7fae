#include "Platform/System/ByteCountFormatting.h"

#include <gtest/gtest.h>

#include <limits>

using platform::system::formatMemoryByteCount;

TEST(ByteCountFormattingTest, UsesTheLargestUnitOfMultiplesOf1024) {
    constexpr std::uint64_t KiB = 1024;
    constexpr std::uint64_t MiB = 1024 * KiB;
    constexpr std::uint64_t GiB = 1024 * MiB;
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {512, "512 bytes"},
        {1023, "1023 bytes"},
        {KiB, "1 KB"},
        {3 * KiB / 2, "2 KB"},
        {MiB - 1, "1 MB"},
        {512 * MiB, "512 MB"},
        {MiB + MiB / 4, "1.3 MB"},
        {GiB + GiB / 2, "1.5 GB"},
        {GiB + GiB / 4, "1.25 GB"},
        {16 * GiB, "16 GB"},
        {2048 * GiB, "2 TB"},
        {std::numeric_limits<std::uint64_t>::max(), "16 EB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(formatMemoryByteCount(bytes), text) << bytes;
    }
}
