// The option-choice classifier around its scripted model: the model check, scoring, and the
// model loaded through the hub or from a local compiled model or package.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/Errors/Error.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/Net/URL.h"
#include "Platform/System/StandardFolders.h"
#include "Platform/System/UUID.h"
#include "Sonavex/Decision/Selvane/SelvaneError.h"
#include "Sonavex/Decision/Selvane/SelvaneManager.h"
#include "Sonavex/Decision/Selvane/SelvanePackage.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "TestSupport/Failures.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/ScriptedSelvaneModel.h"
#include "TestSupport/TemporaryDirectory.h"

namespace fs = std::filesystem;
using namespace testsupport::selvane;
using platform::net::URL;
using sonavex::SelvaneError;
using sonavex::SelvaneManager;
using sonavex::SelvanePackage;
using testsupport::failureOf;

namespace {

// Builds a scripted model under a fresh name and loads it. The counter is shared by the tests of
// this process, so several models can be loaded into one folder without their names meeting.
std::shared_ptr<platform::ml::MLModel> loaded(const testsupport::TemporaryDirectory& folder,
                                              SelvaneModelOptions options = {}) {
    static std::atomic<int> models{0};
    return testsupport::parakeet::loadProgrammaticModel(
        folder.path(), "scripted-selvane-" + std::to_string(models.fetch_add(1)),
        scriptedSelvaneModel(std::move(options)));
}

}  // namespace

TEST(SelvaneManagerTest, AModelOutsideTheContractIsRefusedAtCreation) {
    testsupport::TemporaryDirectory folder;
    struct Case {
        const char* name;
        SelvaneModelOptions options;
        std::string detail;
    };
    // Cases that each depart in one point from the accepted inputs and outputs. An extra and a
    // missing input give the same message, since the names are compared as a set of expectations
    // before shapes and types; the other messages name the one feature that is off.
    const std::vector<Case> cases = {
        {"an extra input", {.extraInput = true}, "Unexpected input names"},
        {"a missing input", {.missingInput = true}, "Unexpected input names"},
        {"a float mask",
         {.maskType = MLMultiArrayDataType::float32},
         "Unexpected shape or type for option_mask"},
        {"a longer context",
         {.contextShape = {1, 225}},
         "Unexpected shape or type for context_ids"},
        {"float16 logits",
         {.logitsType = MLMultiArrayDataType::float16},
         "Unexpected shape or type for logits"},
        {"logits for 31 options", {.logitsShape = {1, 31}}, "Unexpected shape or type for logits"},
        {"no probabilities",
         {.declaresProbabilities = false},
         "Unexpected shape or type for probabilities"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = loaded(folder, c.options);
        // The constructor itself must throw, so a model that does not fit is refused before a
        // first prediction.
        EXPECT_EQ(failureOf<SelvaneError>([&] { SelvaneManager manager(model); }),
                  SelvaneError::invalidModel(c.detail));
    }
    // Outputs beyond the two are welcome.
    EXPECT_NO_THROW(SelvaneManager manager(loaded(folder)));
}

TEST(SelvaneManagerTest, ScoringPicksAnOptionWithProbabilitiesOverTheRealOptions) {
    testsupport::TemporaryDirectory folder;
    // Declared ahead of the manager because the script writes to it by reference, and locals are
    // destroyed in reverse order.
    SelvaneQuery seen;
    SelvaneManager manager(loaded(folder, {.script = [&](const SelvaneQuery& query) {
                                      seen = query;
                                      return SelvaneAnswer{.logits = {0.5f, 2.0f, 1.0f}};
                                  }}));
    // Kept in a named vector because the result's selectedOption points into it, so the vector has
    // to outlive the result. The third option has 100 bytes and goes over the 96-byte limit.
    const std::vector<std::string> options = {"left", "right", std::string(100, 'u')};

    // 300 bytes of context also exceed the limit of 224, so one call shows both kinds of
    // truncation in the result.
    const auto result = manager.score(std::string(300, 'c'), options);

    EXPECT_EQ(result.selectedIndex, 1);
    EXPECT_EQ(result.selectedOption, "right");
    // The caller's own string, not a copy of it.
    EXPECT_EQ(result.selectedOption.data(), options[1].data());
    // Three probabilities for three options, not one for each of the model's 32 slots. Logits 0.5,
    // 2 and 1 give about 0.14, 0.63 and 0.23 after the softmax.
    ASSERT_EQ(result.probabilities.size(), 3u);
    EXPECT_FLOAT_EQ(result.probabilities[0] + result.probabilities[1] + result.probabilities[2],
                    1.0f);
    EXPECT_GT(result.probabilities[1], result.probabilities[2]);
    EXPECT_THAT(result.logits, ::testing::ElementsAre(0.5f, 2.0f, 1.0f));
    EXPECT_EQ(result.rawProbabilities.size(), 3u);
    EXPECT_TRUE(result.contextWasTruncated);
    EXPECT_THAT(result.truncatedOptionIndices, ::testing::ElementsAre(2));
    // The model got the encoding.
    ASSERT_EQ(seen.contextIds.size(), 224u);
    // The last context slot still holds a letter because the text was cut and not padded.
    EXPECT_EQ(seen.contextIds[223], 'c' + 1);
    // Slot 96 opens the second option's row, hence the first letter of "right".
    EXPECT_EQ(seen.optionIds[96], 'r' + 1);
    EXPECT_THAT(std::vector<int>(seen.optionMask.begin(), seen.optionMask.begin() + 4),
                ::testing::ElementsAre(1, 1, 1, 0));

    // Two options with equal logits: the first.
    SelvaneManager even(loaded(folder, {.script = logitsInOrder({1.0f, 1.0f})}));
    // The options are temporaries here. That is fine because only the index is read, within the
    // same expression.
    EXPECT_EQ(even.score("which?", {"yes", "no"}).selectedIndex, 0);
}

TEST(SelvaneManagerTest, BadInputsAndOutputsFailWithTheirErrors) {
    testsupport::TemporaryDirectory folder;
    SelvaneManager manager(loaded(folder));
    const std::vector<std::string> one = {"only"};
    // Context and options are both invalid; scoring reports them in the same order as the encoder,
    // context first.
    EXPECT_EQ(failureOf<SelvaneError>([&] { manager.score("", {}); }),
              SelvaneError::emptyContext());
    EXPECT_EQ(failureOf<SelvaneError>([&] { manager.score("c", one); }),
              SelvaneError::invalidOptionCount(1));

    // Failures that show up only in what a prediction returns, in contrast to a model whose
    // declared features are already wrong.
    struct Case {
        const char* name;
        SelvaneModelOptions options;
        std::string detail;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The returned type and shape are set apart from the declared ones, so these models pass the
    // check at creation. A shape of 32 holds as many values as 1 by 32 and is refused all the
    // same.
    const std::vector<Case> cases = {
        {"logits of another type",
         {.returnedLogitsType = MLMultiArrayDataType::float16},
         "logits must be float32 [1, 32]"},
        {"logits of another shape",
         {.returnedLogitsShape = MLShape{32}},
         "logits must be float32 [1, 32]"},
        {"a NaN logit",
         {.script = logitsInOrder({nan, 1.0f})},
         "Model outputs contain a nonfinite value"},
        {"mass on a padded option",
         {.script =
              [](const SelvaneQuery&) {
                  std::vector<float> probabilities(32, 0.0f);
                  probabilities[0] = 0.5f;
                  // Only two options are scored below, so slot 2 is padding and its 0.5 has no
                  // option to belong to. The probabilities still add up to one, which shows that a
                  // check of the sum alone would not catch this.
                  probabilities[2] = 0.5f;
                  return SelvaneAnswer{.logits = std::vector<float>(32, 0.0f),
                                       .probabilities = probabilities};
              }},
         "Padded options received probability mass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created outside the checked call: an error at this point would fail the test instead of
        // passing for the expected output error.
        SelvaneManager bad(loaded(folder, c.options));
        EXPECT_EQ(failureOf<SelvaneError>([&] {
                      bad.score("context", {"a", "b"});
                  }),
                  SelvaneError::invalidOutput(c.detail));
    }
}

TEST(SelvaneManagerTest, ACancelledTaskScoresNothing) {
    testsupport::TemporaryDirectory folder;
    // Counts calls into the model, so the test can show that none was made and not merely that an
    // error came out.
    std::atomic<int> predictions{0};
    SelvaneManager manager(loaded(folder, {.script = [&](const SelvaneQuery&) {
                                      ++predictions;
                                      return SelvaneAnswer{.logits = {1.0f, 0.0f}};
                                  }}));
    platform::concurrency::Task<sonavex::SelvaneResult> cancelled([&] {
        // Waits until the cancellation is visible inside the task. Without this loop, scoring
        // could start before cancel() and fail on the empty context instead.
        while (!platform::concurrency::isCurrentTaskCancelled()) {
            std::this_thread::yield();
        }
        // Cancellation comes first, before the inputs are even looked at.
        return manager.score("", {});
    });
    cancelled.cancel();

    // The error thrown inside the task comes out again when its value is asked for.
    EXPECT_THROW(cancelled.value(), platform::concurrency::CancellationError);
    EXPECT_EQ(predictions.load(), 0);
}

namespace {

// Sets up a scripted model that can be reached by name. The tests publish it to the hub or write
// it into local folders, and load it through the manager in the way a real model would be loaded.
class SelvaneLoadingTest : public sonavex::tests::ModelHubFixture {
  protected:
    SelvaneLoadingTest() {
        // The folders written by these tests carry just this name, so it has to be registered
        // before one of them is loaded.
        platform::ml::registerProgrammaticModel("scripted-selvane-published",
                                                scriptedSelvaneModel());
    }

    // Scores a real query, since a manager that was merely created would not show that its model
    // can predict. The expected index 2 rests on the answer that the scripted model gives by
    // default.
    static void expectWorking(SelvaneManager& manager) {
        EXPECT_EQ(manager.score("pick", {"a", "b", "c"}).selectedIndex, 2);
    }

    // The temporary folder's entries named by a UUID: copies of packages.
    std::vector<fs::path> packageCopies() const {
        // Collects the outer folders that hold the copies, not the packages inside. Expecting an
        // empty list therefore relies on no other entry with a UUID for a name lying in the
        // temporary folder.
        std::vector<fs::path> copies;
        for (const auto& entry : fs::directory_iterator(platform::system::temporaryDirectory())) {
            if (platform::system::UUID::fromString(entry.path().filename().string())) {
                copies.push_back(entry.path());
            }
        }
        return copies;
    }

    // A source package naming the published model.
    fs::path package(const std::string& name) {
        // Packages go below the test's home folder, away from the temporary folder that
        // packageCopies searches.
        const auto made = home / "packages" / name;
        platform::ml::writeProgrammaticModelSource(made, "scripted-selvane-published");
        return made;
    }
};

}  // namespace

TEST_F(SelvaneLoadingTest, TheModelIsDownloadedIntoTheCacheAndLoaded) {
    // The published name must match the file that the manager asks the hub for; the same name is
    // looked for in the cache afterwards.
    publishModel(sonavex::Repo::selvane, "sel_vane_fp16_options32.mlmodelc",
                 "scripted-selvane-published");

    // Without a directory the download goes to the default cache, which is the fixture's models
    // folder.
    auto manager = SelvaneManager::load(std::nullopt, platform::ml::MLComputeUnits::cpuOnly);
    expectWorking(*manager);
    EXPECT_TRUE(
        fs::exists(cacheFolder(sonavex::Repo::selvane) / "sel_vane_fp16_options32.mlmodelc"));
    EXPECT_EQ(SelvaneManager::defaultCacheDirectory(), models());

    const auto elsewhere = home / "cache";
    // A directory given by the caller is the parent: the model lands in a "sel-vane" folder below
    // it and not directly inside.
    auto again = SelvaneManager::load(elsewhere, platform::ml::MLComputeUnits::all);
    expectWorking(*again);
    EXPECT_TRUE(fs::exists(elsewhere / "sel-vane" / "sel_vane_fp16_options32.mlmodelc"));
}

TEST_F(SelvaneLoadingTest, AModelOutsideTheContractFromTheHubIsRefused) {
    platform::ml::registerProgrammaticModel("scripted-selvane-extra",
                                            scriptedSelvaneModel({.extraInput = true}));
    publishModel(sonavex::Repo::selvane, "sel_vane_fp16_options32.mlmodelc",
                 "scripted-selvane-extra");

    // A downloaded model goes through the same contract check as one handed to the constructor,
    // and its error reaches the caller of load unchanged.
    EXPECT_EQ(failureOf<SelvaneError>([] {
                  SelvaneManager::load(std::nullopt, platform::ml::MLComputeUnits::cpuOnly);
              }),
              SelvaneError::invalidModel("Unexpected input names"));
}

TEST_F(SelvaneLoadingTest, LocalModelsLoadFromFileURLsOfTheTwoKinds) {
    const auto compiled = home / "local.mlmodelc";
    // A compiled model folder is loaded as it is, while the package further down is a source form;
    // both suffixes lead to a working manager.
    platform::ml::writeProgrammaticModelFolder(compiled, "scripted-selvane-published");
    auto fromCompiled =
        SelvaneManager::load(URL::fileURL(compiled), platform::ml::MLComputeUnits::cpuOnly);
    expectWorking(*fromCompiled);

    auto fromPackage = SelvaneManager::load(URL::fileURL(package("plain.mlpackage")),
                                            platform::ml::MLComputeUnits::cpuOnly);
    expectWorking(*fromPackage);

    // The web address ends in an accepted suffix and is still refused for not being a file URL.
    // The suffix comparison is case-sensitive, so ".MLPACKAGE" fails like ".mlmodel". Neither of
    // these files was created, so the suffix is reported ahead of a missing file.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"https://example.com/model.mlmodelc", "A local file URL is required"},
        {URL::fileURL(home / "model.mlmodel").absoluteString(),
         "Expected a .mlpackage or .mlmodelc URL"},
        {URL::fileURL(home / "model.MLPACKAGE").absoluteString(),
         "Expected a .mlpackage or .mlmodelc URL"},
    };
    for (const auto& [text, detail] : refused) {
        SCOPED_TRACE(text);
        const auto url = URL::parse(text).value();
        EXPECT_EQ(failureOf<SelvaneError>(
                      [&] { SelvaneManager::load(url, platform::ml::MLComputeUnits::all); }),
                  SelvaneError::invalidModel(detail));
    }
    // Neither the successful nor the refused loads contacted the hub.
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(SelvaneLoadingTest, PackagesWithLinksAreCopiedFollowingThemAndTheCopyGoes) {
    // The link targets lie outside the package, so a copy that kept the links would still depend
    // on files elsewhere.
    const auto outside = home / "outside";
    fs::create_directories(outside / "weights");
    platform::files::createFile(outside / "weights" / "weight.bin", "weights");
    const auto linked = package("linked.mlpackage");
    // One link to a folder and one to a file, because following them takes different steps: the
    // first must become a real folder with its contents, the second a file with the same bytes.
    fs::create_directory_symlink(outside / "weights", linked / "weights");
    fs::create_symlink(outside / "weights" / "weight.bin", linked / "alias.bin");

    const auto prepared = SelvanePackage::prepare(linked);
    // A set temporaryDirectory tells the caller that a copy was made and that the caller has to
    // remove it.
    ASSERT_TRUE(prepared.temporaryDirectory);
    // The copy keeps the package's own name inside the temporary folder, and with it the suffix.
    EXPECT_EQ(prepared.url, *prepared.temporaryDirectory / "linked.mlpackage");
    EXPECT_FALSE(fs::is_symlink(prepared.url / "weights"));
    EXPECT_EQ(platform::files::readContents(prepared.url / "weights" / "weight.bin"), "weights");
    EXPECT_EQ(platform::files::readContents(prepared.url / "alias.bin"), "weights");
    // Removed by hand because prepare was called directly. If it stayed, the check for leftover
    // copies at the end of this test would find it.
    fs::remove_all(*prepared.temporaryDirectory);

    // Without links the package is used where it lies.
    const auto plain = SelvanePackage::prepare(package("plain.mlpackage"));
    // The path comes back with links in its parent folders resolved, so the expected path is
    // resolved in the same way.
    EXPECT_EQ(plain.url, fs::canonical(home / "packages" / "plain.mlpackage"));
    EXPECT_FALSE(plain.temporaryDirectory);

    auto manager =
        SelvaneManager::load(URL::fileURL(linked), platform::ml::MLComputeUnits::cpuOnly);
    expectWorking(*manager);
    // The manager is still alive at this point, so the copy goes once loading is done and not when
    // the manager is destroyed.
    EXPECT_TRUE(packageCopies().empty());
}

TEST_F(SelvaneLoadingTest, ALinkCycleOrADanglingLinkLeavesNoCopyBehind) {
    const auto cyclic = package("cyclic.mlpackage");
    fs::create_directories(cyclic / "inner");
    // The link leads back to the package root, so inner/back/inner/back would go on without end if
    // links were followed blindly.
    fs::create_directory_symlink(cyclic, cyclic / "inner" / "back");
    EXPECT_EQ(failureOf<SelvaneError>([&] {
                  SelvaneManager::load(URL::fileURL(cyclic), platform::ml::MLComputeUnits::all);
              }),
              SelvaneError::invalidModel("Package contains a symbolic-link cycle"));
    // The cycle is found on the way through the package, and whatever had been copied by then must
    // be gone too.
    EXPECT_TRUE(packageCopies().empty());

    const auto dangling = package("dangling.mlpackage");
    // The target is never created, so following the link fails with a platform error and not with
    // the classifier's own. Cleaning up must not depend on which kind of error ended the copy.
    fs::create_symlink(home / "gone.bin", dangling / "weight.bin");
    EXPECT_THROW(SelvaneManager::load(URL::fileURL(dangling), platform::ml::MLComputeUnits::all),
                 platform::Error);
    EXPECT_TRUE(packageCopies().empty());
}
