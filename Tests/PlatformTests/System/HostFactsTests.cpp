#include "Platform/System/HostFacts.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "TestSupport/TemporaryDirectory.h"

using namespace platform::system;

namespace {

std::string kernelName() {
    utsname kernel{};
    ::uname(&kernel);
    return kernel.sysname;
}

}  // namespace

TEST(HostFactsTest, ReadsTheSystemDescriptionFromTheFilesUnderRoot) {
    testsupport::TemporaryDirectory root;
    root.write("proc/cpuinfo",
               "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Fancy CPU 9000 @ 3.0GHz\n"
               "\nprocessor\t: 1\nmodel name\t: Fancy CPU 9000 @ 3.0GHz\n");
    root.write("etc/os-release",
               "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
               "(bookworm)\"\nVERSION_ID=\"12\"\n");
    root.write("sys/devices/virtual/dmi/id/product_name", "ThinkStation P5\n");

    const HostFacts facts = readHostFacts(root.path());

    EXPECT_EQ(facts.processorBrand, "Fancy CPU 9000 @ 3.0GHz");
    EXPECT_EQ(facts.hardwareModel, "ThinkStation P5");
    EXPECT_EQ(facts.operatingSystemName, kernelName());
    EXPECT_TRUE(facts.operatingSystemVersion.ends_with(" (Debian GNU/Linux 12 (bookworm))"))
        << facts.operatingSystemVersion;
    EXPECT_EQ(facts.architecture, buildArchitecture);
    EXPECT_GT(facts.activeProcessorCount, 0);
    EXPECT_GE(facts.processorCount, facts.activeProcessorCount);
    EXPECT_GT(facts.physicalMemoryBytes, 0u);
    EXPECT_EQ(facts.runsTranslated, false);
}

TEST(HostFactsTest, FactsTheSystemDoesNotTellAreAbsent) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;
    };
    const Case cases[] = {
        {"no files", {}},
        {"files without the facts",
         {{"proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 48.00\n"},
          {"etc/os-release", "NAME=Linux\n"},
          {"sys/devices/virtual/dmi/id/product_name", "  \n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TemporaryDirectory root;
        for (const auto& [path, contents] : c.files) {
            root.write(path, contents);
        }
        const HostFacts facts = readHostFacts(root.path());
        EXPECT_EQ(facts.processorBrand, std::nullopt);
        EXPECT_EQ(facts.hardwareModel, std::nullopt);
        EXPECT_EQ(facts.operatingSystemVersion.find(" ("), std::string::npos)
            << facts.operatingSystemVersion;
    }
}

TEST(HostFactsTest, OverrideAnswersUntilItGoesAway) {
    const HostFacts system = hostFacts();
    HostFacts invented = system;
    invented.processorBrand.reset();
    invented.hardwareModel = "Mac14,12";
    invented.physicalMemoryBytes = 1024;
    {
        ScopedHostFactsOverride outer(invented);
        EXPECT_EQ(hostFacts(), invented);
        {
            HostFacts other = invented;
            other.processorCount = 128;
            ScopedHostFactsOverride inner(other);
            EXPECT_EQ(hostFacts().processorCount, 128);
        }
        EXPECT_EQ(hostFacts(), invented);
    }
    EXPECT_EQ(hostFacts(), system);
}
