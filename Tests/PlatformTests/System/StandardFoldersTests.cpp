#include "Platform/System/StandardFolders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "TestSupport/TemporaryDirectory.h"

using namespace platform::system;
namespace fs = std::filesystem;

TEST(StandardFoldersTest, EnvironmentChoosesTheFoldersAndBadValuesAreIgnored) {
    ::setenv("HOME", "/home/ada", 1);
    struct Case {
        const char* dataHome;    // nullptr: unset
        const char* configHome;  // nullptr: unset
        fs::path applicationSupport;
        fs::path userDefaults;
    };
    const Case cases[] = {
        {nullptr, nullptr, "/home/ada/.local/share", "/home/ada/.config"},
        {"/data/ada", "/config/ada", "/data/ada", "/config/ada"},
        {"relative/data", "", "/home/ada/.local/share", "/home/ada/.config"},
    };
    for (const auto& c : cases) {
        c.dataHome ? ::setenv("XDG_DATA_HOME", c.dataHome, 1) : ::unsetenv("XDG_DATA_HOME");
        c.configHome ? ::setenv("XDG_CONFIG_HOME", c.configHome, 1) : ::unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(homeDirectory(), "/home/ada");
        EXPECT_EQ(applicationSupportDirectory(), c.applicationSupport);
        EXPECT_EQ(userDefaultsDirectory(), c.userDefaults);
    }
}

TEST(StandardFoldersTest, TheTemporaryFolderIsTMPDIRWhenItIsAnAbsolutePath) {
    const std::pair<const char*, fs::path> cases[] = {
        {"/scratch/ada", "/scratch/ada"},
        {"relative/tmp", "/tmp"},
        {"", "/tmp"},
    };
    for (const auto& [value, expected] : cases) {
        ::setenv("TMPDIR", value, 1);
        EXPECT_EQ(temporaryDirectory(), expected) << value;
    }
    ::unsetenv("TMPDIR");
    EXPECT_EQ(temporaryDirectory(), "/tmp");
}

TEST(StandardFoldersTest, WithoutHomeTheAccountsFolderIsUsed) {
    ::unsetenv("HOME");
    const fs::path home = homeDirectory();
    EXPECT_TRUE(home.is_absolute()) << home;
}

TEST(StandardFoldersTest, OverridePlacesEveryFolderInsideItsRootAndCreatesThem) {
    ::setenv("XDG_DATA_HOME", "/data/ada", 1);
    const fs::path systemSupport = applicationSupportDirectory();
    const fs::path systemTemporary = temporaryDirectory();
    testsupport::TemporaryDirectory root;
    {
        ScopedStandardFoldersOverride override(root.path());
        EXPECT_EQ(homeDirectory(), root / "home");
        EXPECT_EQ(applicationSupportDirectory(), root / "home/.local/share");
        EXPECT_EQ(userDefaultsDirectory(), root / "home/.config");
        EXPECT_EQ(temporaryDirectory(), root / "tmp");
        for (const auto& folder :
             {applicationSupportDirectory(), userDefaultsDirectory(), temporaryDirectory()}) {
            EXPECT_TRUE(fs::is_directory(folder)) << folder;
        }
    }
    EXPECT_EQ(applicationSupportDirectory(), systemSupport);
    EXPECT_EQ(temporaryDirectory(), systemTemporary);
    EXPECT_EQ(std::getenv("XDG_DATA_HOME"), std::string("/data/ada"));
}

TEST(StandardFoldersTest, TheOverrideSetsTheEnvironmentAndRemovesWhatWasUnsetBefore) {
    ::unsetenv("XDG_CONFIG_HOME");
    testsupport::TemporaryDirectory root;
    {
        ScopedStandardFoldersOverride override(root.path());
        EXPECT_EQ(std::getenv("XDG_CONFIG_HOME"), (root / "home/.config").string());
        EXPECT_EQ(std::getenv("TMPDIR"), (root / "tmp").string());
    }
    EXPECT_EQ(std::getenv("XDG_CONFIG_HOME"), nullptr);
}

TEST(StandardFoldersTest, AnOverrideCountsAsAChangeWhenItBeginsAndWhenItEnds) {
    const auto before = standardFoldersGeneration();
    testsupport::TemporaryDirectory root;
    std::uint64_t during = 0;
    {
        ScopedStandardFoldersOverride override(root.path());
        during = standardFoldersGeneration();
        EXPECT_NE(during, before);
        ::setenv("XDG_DATA_HOME", "/data/ada", 1);
        EXPECT_EQ(standardFoldersGeneration(), during) << "only an override counts";
    }
    const auto after = standardFoldersGeneration();
    EXPECT_NE(after, during);
    EXPECT_NE(after, before);
}
