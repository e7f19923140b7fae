/*
 * Checks that one separator at the end of a folder path is dropped while the root, the empty path
 * and a final dot stay as they are. The parent is compared too, because std::filesystem gives
 * models/repo as the parent of models/repo/, and models once the separator is gone.
 */
#include "Sonavex/Shared/FolderPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(FolderPathsTest, DropsOneTrailingSeparatorAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::filesystem::path folder;
        std::string expected;
        std::string parent;
    };
    const Case cases[] = {
        {"trailing separator", "models/repo/", "models/repo", "models"},
        {"absolute with trailing separator", "/cache/models/repo/", "/cache/models/repo",
         "/cache/models"},
        {"no trailing separator", "models/repo", "models/repo", "models"},
        {"one component with separator", "repo/", "repo", ""},
        {"root", "/", "/", "/"},
        {"empty", "", "", ""},
        {"dot folder", "models/.", "models/.", "models"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto stripped = sonavex::withoutTrailingSeparator(testCase.folder);
        EXPECT_EQ(stripped.string(), testCase.expected);
        EXPECT_EQ(stripped.parent_path().string(), testCase.parent);
    }
}

}  // namespace
