/*
 * Checks the default model folders and the default model configuration. The standard folders are
 * redirected into a temporary directory, so the expected paths don't depend on the machine.
 */
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

#include <gtest/gtest.h>

#include "Platform/System/StandardFolders.h"
#include "TestSupport/TemporaryDirectory.h"

using namespace sonavex;

TEST(MLModelConfigurationUtilsTest, DefaultModelsDirectoryLiesInApplicationSupport) {
    testsupport::TemporaryDirectory temporary;
    // Must be in place before applicationSupportDirectory is called below, and must outlive the
    // calls under test.
    const platform::system::ScopedStandardFoldersOverride folders(temporary.path());
    const auto models = platform::system::applicationSupportDirectory() / "Sonavex" / "Models";

    EXPECT_EQ(MLModelConfigurationUtils::defaultModelsDirectory(), models);
    EXPECT_EQ(MLModelConfigurationUtils::defaultModelsDirectory(Repo::parakeetEou160),
              models / "parakeet-eou-streaming" / "160ms");
    // Working out a path creates no folder; that is left to whoever writes there.
    EXPECT_FALSE(std::filesystem::exists(models));
}

TEST(MLModelConfigurationUtilsTest, DefaultConfigurationAllowsLowPrecisionOnTheGPU) {
    const auto configuration =
        MLModelConfigurationUtils::defaultConfiguration(platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_EQ(configuration.computeUnits, platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_TRUE(configuration.allowLowPrecisionAccumulationOnGPU);
    EXPECT_EQ(configuration.functionName, std::nullopt);
}
