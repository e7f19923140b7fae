/*
 * Checks the one-line host description, the resident memory figures and the logging of that
 * description. Invented facts are put in place for a scope so that the text can be compared
 * exactly on any machine; a separate test reads the real host and compares the line with what the
 * kernel reports.
 */
#include "Sonavex/Shared/SystemInfo.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <latch>

#include "Platform/Concurrency/Task.h"
#include "Platform/System/HostFacts.h"

using platform::system::HostFacts;
using platform::system::ScopedHostFactsOverride;
using sonavex::AppLogger;
using sonavex::SystemInfo;

namespace {

// Active and total processors differ, so swapping them would show as 12/10. The memory is 16 times
// 1024 cubed, so the expected 16 GB also fixes the unit as a power of 1024.
HostFacts inventedHost() {
    HostFacts host;
    host.operatingSystemName = "Linux";
    host.operatingSystemVersion = "6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))";
    host.architecture = "arm64";
    host.processorBrand = "Apple M2 Pro";
    host.hardwareModel = "Mac14,12";
    host.activeProcessorCount = 10;
    host.processorCount = 12;
    host.physicalMemoryBytes = 16ull * 1024 * 1024 * 1024;
    host.runsTranslated = false;
    return host;
}

}  // namespace

TEST(SystemInfoTest, SummaryDescribesTheHostInOneLine) {
    // The override lasts as long as this object, so it needs a name: an unnamed temporary would
    // end before the summary is read.
    ScopedHostFactsOverride override(inventedHost());
    EXPECT_EQ(SystemInfo::summary(),
              "Linux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm)), arch=arm64, "
              "chip=Apple M2 Pro, cores=10/12, mem=16 GB");
}

// Whether the process runs translated means nothing here: the line never says it, whatever the
// facts hold.
TEST(SystemInfoTest, TheChipFallsBackWhenTheSystemDoesNotTellAndTranslationIsNeverNamed) {
    struct Case {
        std::optional<std::string> brand;
        std::optional<std::string> model;
        std::optional<bool> translated;
        const char* expectedEnding;
    };
    // The processor brand wins, then the hardware model, then UnknownChip. The last row has a
    // brand but no model, and its true translation flag must leave no trace in the ending.
    const Case cases[] = {
        {std::nullopt, "Mac14,12", false, ", chip=Mac14,12, cores=10/12, mem=16 GB"},
        {std::nullopt, std::nullopt, std::nullopt, ", chip=UnknownChip, cores=10/12, mem=16 GB"},
        {"Apple M1", std::nullopt, true, ", chip=Apple M1, cores=10/12, mem=16 GB"},
    };
    for (const auto& c : cases) {
        HostFacts host = inventedHost();
        host.processorBrand = c.brand;
        host.hardwareModel = c.model;
        host.runsTranslated = c.translated;
        ScopedHostFactsOverride override(host);
        EXPECT_TRUE(SystemInfo::summary().ends_with(c.expectedEnding)) << SystemInfo::summary();
    }
}

TEST(SystemInfoTest, SummaryOfThisMachineNamesItsSystemAndBuild) {
    utsname kernel{};
    ASSERT_EQ(::uname(&kernel), 0);
    const std::string summary = SystemInfo::summary();
    // Only the start is compared, since what follows the kernel release depends on the
    // distribution.
    EXPECT_TRUE(summary.starts_with(std::string(kernel.sysname) + " " + kernel.release)) << summary;
    EXPECT_NE(
        summary.find(", arch=" + std::string(platform::system::buildArchitecture) + ", chip="),
        std::string::npos)
        << summary;
    EXPECT_EQ(summary.find("rosetta"), std::string::npos) << summary;
    // This constant follows the architecture the program was built for, not the host facts that an
    // override can replace.
    EXPECT_EQ(SystemInfo::isAppleSilicon, platform::system::buildArchitecture == "arm64");
}

TEST(SystemInfoTest, ResidentMemoryIsKnownAndPeakIsNoLower) {
    // The current figure is read first on purpose. The peak never falls, so read second it cannot
    // be lower; in the other order, memory growth between the calls could break the comparison.
    const auto current = SystemInfo::currentResidentMemoryBytes();
    const auto peak = SystemInfo::peakResidentMemoryBytes();
    ASSERT_TRUE(current && peak);
    EXPECT_GE(*peak, *current);
}

TEST(SystemInfoTest, ConcurrentLoadsLogTheHostEnvironmentOnce) {
    platform::log::ScopedLogCapture capture;
    const AppLogger logger("DownloadUtils");
    // Each task waits here until both have arrived, so their logging calls overlap. The two must
    // be able to run at the same time, or the first would wait forever.
    std::latch start(2);
    auto load = [&] {
        start.arrive_and_wait();
        SystemInfo::logOnce(logger);
    };
    platform::concurrency::Task first(load);
    platform::concurrency::Task second(load);
    first.value();
    second.value();
    // A later call from this thread, after both tasks are done, must add no entry either.
    SystemInfo::logOnce(logger);

    const auto entries = capture.entries();
    // Stops the test on any other count, because the checks below index the first entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "DownloadUtils");
    EXPECT_EQ(entries[0].type, platform::log::LogType::info);
    EXPECT_EQ(entries[0].message, "Host environment: " + SystemInfo::summary());
}
