#include "Platform/System/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "Platform/System/StandardFolders.h"
#include "Platform/System/TemporaryFiles.h"

namespace platform::system {
namespace {

using ::testing::MatchesRegex;

TEST(UUIDTests, TextIsUpperCaseVersionFourWithTheStandardVariant) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        EXPECT_THAT(
            UUID::random().uuidString(),
            MatchesRegex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"));
    }
}

TEST(UUIDTests, EveryCallGivesANewIdentifier) {
    std::set<std::string> seen;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        seen.insert(UUID::random().uuidString());
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(TemporaryFilesTests, UniqueNamesWrapAUUIDInThePrefixAndSuffix) {
    const auto name = uniqueName("sonavex-streaming-", ".raw");
    EXPECT_THAT(name, MatchesRegex("sonavex-streaming-[0-9A-F-]{36}\\.raw"));
    EXPECT_NE(name, uniqueName("sonavex-streaming-", ".raw"));
    EXPECT_EQ(uniqueTemporaryPath("a-", ".b").parent_path(), temporaryDirectory());
}

}  // namespace
}  // namespace platform::system
