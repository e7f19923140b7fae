/*
 * Checks the rules for file names in a repository: which texts count as plain relative paths, how
 * listed paths map to paths below a chosen subfolder, and how a list of names is refused because
 * of one bad entry. The tests work on text alone and need no files on disk.
 */
#include "Sonavex/Shared/Download/RepositoryPaths.h"

#include <gtest/gtest.h>

#include "Platform/Errors/CocoaError.h"

namespace RepositoryPaths = sonavex::RepositoryPaths;

TEST(RepositoryPathsTest, OnlyPlainRelativePathsAreSafe) {
    struct Case {
        std::string path;
        bool safe;
    };
    // Dots matter only as a whole segment, so ..data/file..bin passes while a/./b fails. The
    // explicit length 3 keeps the zero byte in the string; a plain literal would end at it.
    const Case cases[] = {
        {"vocab.json", true},
        {"Encoder.mlmodelc/weights/weight.bin", true},
        {"..data/file..bin", true},
        {"", false},
        {"/etc/passwd", false},
        {"..", false},
        {".", false},
        {"../outside", false},
        {"a/../../outside", false},
        {"a/./b", false},
        {"a//b", false},
        {"a/", false},
        {"..\\outside", false},
        {"a\\b", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RepositoryPaths::isSafeRelativePath(c.path), c.safe) << c.path;
    }
}

TEST(RepositoryPathsTest, ListedPathsLieInsideTheirFolderAndLoseTheSubPath) {
    EXPECT_TRUE(RepositoryPaths::liesInside("q8/model.bin", "q8"));
    EXPECT_TRUE(RepositoryPaths::liesInside("anything/at/all", ""));
    // The folder is not inside itself, and a match needs a slash after its name, so q80 is outside
    // q8.
    EXPECT_FALSE(RepositoryPaths::liesInside("q8", "q8"));
    EXPECT_FALSE(RepositoryPaths::liesInside("q80/model.bin", "q8"));
    EXPECT_FALSE(RepositoryPaths::liesInside("other/model.bin", "q8"));

    EXPECT_EQ(RepositoryPaths::relativePath("q8/Decoder.mlmodelc/coremldata.bin", "q8"),
              "Decoder.mlmodelc/coremldata.bin");
    // A path outside the subfolder comes back whole.
    EXPECT_EQ(RepositoryPaths::relativePath("vocab.json", "q8"), "vocab.json");
    EXPECT_EQ(RepositoryPaths::relativePath("q8/vocab.json", std::nullopt), "q8/vocab.json");
}

TEST(RepositoryPathsTest, UnsafeNamesFromCallersAreRefusedByName) {
    EXPECT_NO_THROW(RepositoryPaths::requireSafeNames({"Encoder.mlmodelc", "int8/vocab.json"}));
    try {
        RepositoryPaths::requireSafeNames({"Encoder.mlmodelc", "../../escape.mlmodelc"});
        ADD_FAILURE() << "accepted";
    } catch (const platform::Error& error) {
        EXPECT_TRUE(
            platform::isCocoaError(error, platform::CocoaErrorCode::fileReadInvalidFileName));
        EXPECT_NE(error.localizedDescription().find("\"../../escape.mlmodelc\""),
                  std::string::npos);
    }
}
