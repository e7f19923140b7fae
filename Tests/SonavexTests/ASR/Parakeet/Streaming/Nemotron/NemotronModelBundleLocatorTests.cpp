// Finding a multilingual model's compiled bundle: the compiled one as it is, a package compiled
// once and kept beside it, the temporary bundle with a warning where it cannot be kept.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronModelBundleLocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/Shared/ASRError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

namespace fs = std::filesystem;
using platform::ml::MLFeatureDescription;
using platform::ml::MLMultiArrayDataType;

// Checks how a model's stem is resolved to a loadable compiled bundle inside a folder. Each test
// lays out a temporary folder with a compiled bundle, a package, neither, or a blocked
// destination, then calls `locate` and inspects the returned path and the captured log. The log
// matters as much as the path, since it tells whether a compilation took place. The fixture
// registers a small programmatic model that the written bundles refer to by name, so it has to
// stay registered while they are loaded.
class NemotronModelBundleLocatorTest : public ::testing::Test {
  protected:
    NemotronModelBundleLocatorTest() {
        // The model takes one float and returns nothing, which is enough because the tests load it
        // but never predict. Members are initialised before the constructor body runs, so `name`
        // is ready here.
        platform::ml::registerProgrammaticModel(
            name,
            {platform::ml::MLModelDescription::withFeatures(
                 {MLFeatureDescription::multiArray("x", MLMultiArrayDataType::float32, {1})}, {}),
             [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
                 return platform::ml::MLFeatureDictionary{};
             }});
    }
    ~NemotronModelBundleLocatorTest() override { platform::ml::unregisterProgrammaticModel(name); }

    fs::path locate(const std::string& stem) {
        return sonavex::locateModelBundle(folder.path(), stem + ".mlmodelc", stem + ".mlpackage",
                                          logger);
    }

    std::vector<std::string> logged() const {
        return capture.messages("NemotronMultilingualStreaming");
    }

    // The fixture's address keeps the name distinct from that of any other fixture alive at the
    // same time.
    const std::string name = "locator:" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    testsupport::TemporaryDirectory folder;
    platform::log::ScopedLogCapture capture;
    const sonavex::AppLogger logger{"NemotronMultilingualStreaming"};
};

TEST_F(NemotronModelBundleLocatorTest, ACompiledBundleIsTakenAndAPackageCompiledOnce) {
    platform::ml::writeProgrammaticModelFolder(folder.path() / "encoder.mlmodelc", name);
    platform::ml::writeProgrammaticModelSource(folder.path() / "encoder.mlpackage", name);
    // With both forms present the compiled bundle wins, and the empty log shows that the package
    // was not compiled.
    EXPECT_EQ(locate("encoder"), folder.path() / "encoder.mlmodelc");
    EXPECT_TRUE(logged().empty());

    platform::ml::writeProgrammaticModelSource(folder.path() / "decoder_joint.mlpackage", name);
    const auto first = locate("decoder_joint");
    EXPECT_EQ(first, folder.path() / "decoder_joint.mlmodelc");
    EXPECT_NO_THROW(platform::ml::MLModel::load(first));
    // The second call finds the copy kept by the first. That is why the log below holds a single
    // compile line for two calls.
    EXPECT_EQ(locate("decoder_joint"), first);
    EXPECT_EQ(logged(), std::vector<std::string>{
                            "Compiling decoder_joint.mlpackage to .mlmodelc (first run only)..."});
}

TEST_F(NemotronModelBundleLocatorTest, NeitherBundleNorPackageNamesBothAndTheFolder) {
    // Caught by hand, since both the error case and the full message are checked.
    try {
        locate("joint");
        ADD_FAILURE() << "found a bundle in an empty folder";
    } catch (const sonavex::ASRError& error) {
        EXPECT_EQ(error.errorCase(), sonavex::ASRError::Case::processingFailed);
        EXPECT_EQ(std::string(error.what()),
                  "ASR processing failed: Could not find joint.mlmodelc or joint.mlpackage in " +
                      folder.path().string());
    }
}

TEST_F(NemotronModelBundleLocatorTest, ACopyThatCannotBeKeptIsUsedFromTheTemporaryFolder) {
    platform::ml::writeProgrammaticModelSource(folder.path() / "joint.mlpackage", name);
    // A dangling link where the copy would go: nothing counts as there, yet nothing can be
    // moved there either (a read-only folder would not stop the move for root).
    fs::create_symlink(folder.path() / "nowhere", folder.path() / "joint.mlmodelc");
    // Nothing could be kept after the first pass, so the second has to compile again.
    for (int load = 0; load < 2; ++load) {
        const auto located = locate("joint");
        EXPECT_NE(located.parent_path(), folder.path());
        EXPECT_NO_THROW(platform::ml::MLModel::load(located));
        // The bundle lies outside the fixture's folder, so it is removed here by hand.
        platform::files::removeItem(located);
    }
    const auto lines = logged();
    // Two passes log two lines each: the compile notice, then the warning.
    ASSERT_EQ(lines.size(), 4u);
    // `rfind` with position 0 tests for a prefix. The error text between the parentheses is left
    // unchecked.
    EXPECT_EQ(lines[1].rfind("Could not cache compiled model next to .mlpackage (", 0), 0u);
    EXPECT_TRUE(lines[1].ends_with("); using temp path.")) << lines[1];
    EXPECT_EQ(lines[2], lines[0]);
}

}  // namespace
