// Compiling model sources into compiled-model folders that load.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelError.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/System/StandardFolders.h"
#include "PlatformTests/ML/ConstantModel.h"
#include "TestSupport/TemporaryDirectory.h"

using namespace platform::ml;
using mltest::constantModel;
using mltest::predictedValue;
namespace fs = std::filesystem;

namespace {

// The test's own temporary folder, where compiled models land.
class MLModelCompilationTest : public ::testing::Test {
  protected:
    // Lists what lies directly in the temporary folder, so that a test can show that a failed
    // compilation left nothing there. The iterator throws if the folder does not exist, which is
    // why tests create it before they call this.
    std::vector<fs::path> temporaryEntries() const {
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(platform::system::temporaryDirectory())) {
            entries.push_back(entry.path());
        }
        return entries;
    }

    // Declared before the override because the override's path is built from it. Members are
    // destroyed in reverse order, so the standard folders are restored before this directory goes.
    testsupport::TemporaryDirectory directory;
    const platform::system::ScopedStandardFoldersOverride folders{directory / "system"};
};

// Compiles sources with a given extension by writing a marker of a registered model, after
// writing some of its output first, and fails when told to.
class PartialWritingBackend final : public MLModelBackend {
  public:
    explicit PartialWritingBackend(bool fails) : fails_(fails) {}

    // This backend takes part in compiling only. What it compiles is loaded through the marker it
    // writes, by the backend for programmatic models.
    bool canLoad(const fs::path&) const override { return false; }
    std::shared_ptr<const MLModelImplementation> load(const fs::path& path,
                                                      const MLModelConfiguration&) const override {
        throw MLModelError::unsupportedModel(path);
    }
    bool canCompile(const fs::path& source) const override {
        return source.extension() == ".partialpackage";
    }
    // Leaves its partial output in place when it throws, so removing it is up to whoever asked for
    // the compilation.
    void compile(const fs::path& source, const fs::path& destination) const override {
        fs::create_directories(destination / "weights");
        platform::files::createFile(destination / "weights/weight.bin", "w");
        if (fails_) {
            throw MLModelError::modelCompilationFailed(source, "the weights are unreadable");
        }
        // The marker holds just a name; a model must be registered under it before the compiled
        // folder can load.
        writeProgrammaticModelFolder(destination, "compiled-by-backend");
    }

  private:
    bool fails_;
};

}  // namespace

TEST_F(MLModelCompilationTest, AProgrammaticSourcePackageCompilesToAFolderThatLoads) {
    // The package written below carries only this name, so the model has to be registered for the
    // package to compile and for the result to load.
    registerProgrammaticModel("spotter-encoder", constantModel(2.5));
    const auto package = directory / "Models/AudioEncoder.mlpackage";
    writeProgrammaticModelSource(package, "spotter-encoder");

    // The source form itself is not a model the runtime runs.
    try {
        MLModel::load(package);
        ADD_FAILURE() << "a source package loaded as it is";
    } catch (const MLModelError& error) {
        EXPECT_EQ(error.errorCase(), MLModelError::Case::unsupportedModel);
    }

    const auto compiled = MLModel::compileModel(package);

    // This is the temporary folder under the test's own directory, since the fixture overrides the
    // standard folders.
    EXPECT_EQ(compiled.parent_path(), platform::system::temporaryDirectory());
    EXPECT_EQ(compiled.extension(), ".mlmodelc");
    // The source's name comes first, followed by a part that differs between compilations, as the
    // second one below shows.
    EXPECT_TRUE(compiled.filename().string().starts_with("AudioEncoder-")) << compiled;
    EXPECT_TRUE(fs::is_regular_file(compiled / programmaticModelMarkerFileName));
    EXPECT_EQ(predictedValue(*MLModel::load(compiled)), 2.5);
    // The source is left as it was.
    EXPECT_TRUE(fs::is_regular_file(package / programmaticModelSourceFileName));

    // Each compilation has a folder of its own, which the caller owns.
    const auto again = MLModel::compileModel(package);
    EXPECT_NE(again, compiled);
    // Removing the first result before loading the second shows that the second does not rely on
    // any of its files.
    fs::remove_all(compiled);
    EXPECT_EQ(predictedValue(*MLModel::load(again)), 2.5);
}

// The paths cover a missing package, a folder that is compiled already, a manifest cut off midway,
// a number where the model's name belongs, a folder without a manifest, and a plain file.
TEST_F(MLModelCompilationTest, WhatNoBackendCompilesFailsNamingThePathAndLeavesNothing) {
    registerProgrammaticModel("loadable", constantModel(1));
    const auto compiledFolder = directory / "Compiled.mlmodelc";
    writeProgrammaticModelFolder(compiledFolder, "loadable");
    const auto truncated = directory / "Truncated.mlpackage";
    directory.write("Truncated.mlpackage/Manifest.json", "{\"programmaticMod");
    const auto wrongType = directory / "WrongType.mlpackage";
    directory.write("WrongType.mlpackage/Manifest.json", "{\"programmaticModel\": 7}");
    const auto empty = directory / "Empty.mlpackage";
    fs::create_directories(empty);
    // The text would do as a manifest and names a registered model, so what is refused here is a
    // file standing where a package folder is needed.
    const auto plainFile =
        directory.write("model.mlmodel", "{\"programmaticModel\": \"loadable\"}");
    fs::create_directories(platform::system::temporaryDirectory());
    // Taken after the set-up and before the first attempt, so that a difference at the end can
    // only come from the compilations.
    const auto before = temporaryEntries();

    for (const auto& path : {directory / "Missing.mlpackage", compiledFolder, truncated, wrongType,
                             empty, plainFile}) {
        SCOPED_TRACE(path.string());
        try {
            MLModel::compileModel(path);
            ADD_FAILURE() << "the path compiled";
        } catch (const MLModelError& error) {
            // Even the missing path and the folder that would load are reported as failed
            // compilations, not as unsupported models.
            EXPECT_EQ(error.errorCase(), MLModelError::Case::modelCompilationFailed);
            EXPECT_EQ(error.path(), path);
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos)
                << error.what();
        }
    }
    EXPECT_EQ(temporaryEntries(), before);
}

// The manifest is well formed here, and the failure comes from looking up the name it holds. The
// message has to quote that name, since the path alone would not tell what is missing.
TEST_F(MLModelCompilationTest, APackageNamingNoRegisteredModelFailsToCompile) {
    const auto package = directory / "Orphan.mlpackage";
    writeProgrammaticModelSource(package, "never-registered");
    fs::create_directories(platform::system::temporaryDirectory());

    try {
        MLModel::compileModel(package);
        ADD_FAILURE() << "a package naming nothing compiled";
    } catch (const MLModelError& error) {
        EXPECT_EQ(error.errorCase(), MLModelError::Case::modelCompilationFailed);
        EXPECT_EQ(error.path(), package);
        EXPECT_NE(std::string(error.what()).find("'never-registered'"), std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(temporaryEntries().empty());
}

TEST_F(MLModelCompilationTest,
       AnotherBackendCompilesItsOwnSourcesAndAFailureLeavesNoPartialFolder) {
    // Matches the name the backend writes into its marker; without it the compiled folder would
    // have nothing to load.
    registerProgrammaticModel("compiled-by-backend", constantModel(7));
    fs::create_directories(platform::system::temporaryDirectory());
    const auto source = directory.write("Model.partialpackage", "source");

    // Kept in a variable because the same pointer is needed again to unregister it.
    const auto working = std::make_shared<PartialWritingBackend>(false);
    registerModelBackend(working);
    const auto compiled = MLModel::compileModel(source);
    // The value 7 comes by way of the marker, as the backend that compiled the folder refuses to
    // load anything.
    EXPECT_EQ(predictedValue(*MLModel::load(compiled)), 7);
    EXPECT_TRUE(fs::is_regular_file(compiled / "weights/weight.bin"));
    // The caller owns the result. Left here, it would make the check for an empty temporary folder
    // at the end fail.
    fs::remove_all(compiled);
    // Both backends accept this extension, so the working one has to go before the failing one is
    // tried.
    unregisterModelBackend(working);

    const auto failing = std::make_shared<PartialWritingBackend>(true);
    registerModelBackend(failing);
    try {
        MLModel::compileModel(source);
        ADD_FAILURE() << "a failing compilation returned";
    } catch (const MLModelError& error) {
        EXPECT_EQ(error.errorCase(), MLModelError::Case::modelCompilationFailed);
        // The backend's own reason must reach the caller and not be replaced by a general one.
        EXPECT_NE(std::string(error.what()).find("the weights are unreadable"), std::string::npos);
    }
    // The backend had written its weights before it threw and removes nothing, so an empty folder
    // means that compileModel cleaned up after it.
    EXPECT_TRUE(temporaryEntries().empty());
    unregisterModelBackend(failing);
}
