#include "Platform/System/ProcessMemory.h"

#include <gtest/gtest.h>

#include "TestSupport/TemporaryDirectory.h"

using namespace platform::system;

TEST(ProcessMemoryTest, ThisProcessHasResidentMemoryAndItsPeakIsNoLower) {
    const auto current = currentResidentBytes();
    const auto peak = peakResidentBytes();
    ASSERT_TRUE(current.has_value());
    ASSERT_TRUE(peak.has_value());
    EXPECT_GT(*current, 0u);
    EXPECT_GE(*peak, *current);
}

TEST(ProcessMemoryTest, ReadsKilobyteFieldsOfAStatusFile) {
    testsupport::TemporaryDirectory folder;
    const auto status = folder.write("status",
                                     "Name:\ttests\nVmHWMish:\t1 kB\nVmHWM:\t    2048 kB\n"
                                     "VmRSS:\t    1024 kB\nVmData:\t lots kB\nVmStk:\t 12 MB\n");
    struct Case {
        const char* field;
        std::optional<std::uint64_t> bytes;
    };
    const Case cases[] = {
        {"VmHWM", 2048u * 1024u}, {"VmRSS", 1024u * 1024u}, {"VmSwap", std::nullopt},
        {"VmData", std::nullopt}, {"VmStk", std::nullopt},  {"Vm", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readStatusBytes(status, c.field), c.bytes) << c.field;
    }
    EXPECT_EQ(readStatusBytes(folder / "missing", "VmRSS"), std::nullopt);
}
