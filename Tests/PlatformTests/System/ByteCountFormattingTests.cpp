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

TEST(ByteCountFormattingTest, FileSizesUseTheLargestUnitOfMultiplesOf1000) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1024, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'999, "1 MB"},
        {630'000'000, "630 MB"},
        {482'345'678, "482.3 MB"},
        {1'234'567'890, "1.23 GB"},
        {1'500'000'000, "1.5 GB"},
        {2'000'000'000'000, "2 TB"},
        {std::numeric_limits<std::uint64_t>::max(), "18.45 EB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(platform::system::formatFileByteCount(bytes), text) << bytes;
    }
}
