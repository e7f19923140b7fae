/*
 * Checks random identifiers, their standard text and the file names built from them. The tests go
 * from the shape of the text to its uniqueness and its reading back, then to temporary names that
 * carry the same 36 characters between a prefix and a suffix.
 */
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
    // One draw could match by luck: a variant digit left random would be 8, 9, A or B in 4 cases
    // of 16, so the shape is checked on twenty.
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
    // The set drops duplicates, so a single repeat would leave 999.
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(UUIDTests, ReadsTheStandardTextInEitherCaseAndNothingElse) {
    const auto identifier = UUID::random();
    EXPECT_EQ(UUID::fromString(identifier.uuidString()), identifier);
    const auto parsed = UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // Refused are the empty text, missing hyphens, a last group one digit short or long, a plus in
    // place of a hyphen, a letter beyond F, and braces.
    for (const char* text :
         {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
          "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", "E621E1F8-C36C-495A+93FC-0C247A3E6E5F",
          "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5}"}) {
        EXPECT_EQ(UUID::fromString(text), std::nullopt) << text;
    }
}

TEST(TemporaryFilesTests, UniqueNamesWrapAUUIDInThePrefixAndSuffix) {
    const auto name = uniqueName("sonavex-streaming-", ".raw");
    // The whole name must match, and 36 is 32 digits and four hyphens.
    EXPECT_THAT(name, MatchesRegex("sonavex-streaming-[0-9A-F-]{36}\\.raw"));
    EXPECT_NE(name, uniqueName("sonavex-streaming-", ".raw"));
    EXPECT_EQ(uniqueTemporaryPath("a-", ".b").parent_path(), temporaryDirectory());
}

}  // namespace
}  // namespace platform::system
