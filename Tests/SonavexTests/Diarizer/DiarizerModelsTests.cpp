// The streaming diarizer's models: fetched through a loopback hub into the cache (a given
// folder standing for its parent), reused, recovered once when damaged, refused offline, the
// compute units the environment chooses, and two compiled folders loaded as they are.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModelError.h"
#include "Sonavex/Diarizer/Core/DiarizerModels.h"
#include "Sonavex/Diarizer/Extraction/EmbeddingExtractor.h"
#include "Sonavex/Diarizer/Segmentation/SegmentationProcessor.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/ScriptedDiarizerModels.h"

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using sonavex::DiarizerModels;
using sonavex::DownloadError;
using sonavex::ModelHub;
using sonavex::Repo;
using testsupport::ScopedEnvironmentVariable;
using namespace testsupport::diarizer;

namespace {

// Serves a folder of scripted models from the loopback hub under the path the downloader asks for.
// The models write to the two logs when they run, so a test can tell that what it loaded is what
// was published, while the hub's request list shows whether anything was fetched.
class DiarizerModelsTest : public sonavex::tests::ModelHubFixture {
  protected:
    DiarizerModelsTest() {
        writeDiarizerModelFolder(served / std::string(remotePath(Repo::diarizer)),
                                 {.log = segmentationLog}, {.log = embeddingLog});
    }

    std::size_t segmentationFetches() const {
        // One file stands for the whole model: its requests are counted, so each full fetch adds
        // one.
        return requestPaths("pyannote_segmentation.mlmodelc/coremldata.bin").size();
    }

    // Looks for a line equal to the whole text, and only among the messages logged under
    // DiarizerModels.
    bool loggedModels(const std::string& text) const {
        const auto lines = capture.messages("DiarizerModels");
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    // Both models are the published scripted ones: a window runs through each.
    void expectPublishedModels(const DiarizerModels& loaded) {
        // A failed ASSERT leaves only this helper, not the calling test. It has to come first
        // because the model is dereferenced below.
        ASSERT_TRUE(loaded.segmentationModel);
        ASSERT_TRUE(loaded.embeddingModel);
        const std::vector<float> audio(windowSamples, 0.0f);
        // The log keeps growing over a test with several loads, so the check is on the increase
        // and not on the total.
        const auto before = segmentationLog->calls().size();
        sonavex::SegmentationProcessor().getSegments(audio, *loaded.segmentationModel,
                                                     windowSamples);
        // A mask with every frame set has more than enough activity for the embedding model to be
        // run.
        sonavex::EmbeddingExtractor(loaded.embeddingModel)
            .getEmbeddings(audio, {std::vector<float>(frameCount, 1.0f)}, 10.0f);
        EXPECT_EQ(segmentationLog->calls().size(), before + 1);
        EXPECT_FALSE(embeddingLog->calls().empty());
    }

    const std::shared_ptr<SegmentationLog> segmentationLog = std::make_shared<SegmentationLog>();
    const std::shared_ptr<EmbeddingLog> embeddingLog = std::make_shared<EmbeddingLog>();
    // Unsets CI for the whole test, because the default compute units depend on it and the tests
    // would otherwise expect different values on a build machine.
    const ScopedEnvironmentVariable notOnCI{"CI", std::nullopt};
};

}  // namespace

TEST_F(DiarizerModelsTest, ModelsComeIntoTheDefaultFolderOnceAndFromTheCacheAfterwards) {
    // Every progress report moves the clock a second: the load's duration counts them all.
    int reports = 0;
    const auto loaded =
        DiarizerModels::download(std::nullopt, std::nullopt, [&](const sonavex::DownloadProgress&) {
            ++reports;
            clock->advance(std::chrono::seconds(1));
        });

    expectPublishedModels(loaded);
    EXPECT_GT(reports, 0);
    // Nothing but the progress callback moves the manual clock, so the duration in seconds equals
    // the number of reports.
    EXPECT_EQ(loaded.compilationDuration, reports);
    EXPECT_EQ(DiarizerModels::defaultModelsDirectory(), cacheFolder(Repo::diarizer));
    EXPECT_EQ(cacheFolder(Repo::diarizer), models() / "speaker-diarization");
    EXPECT_TRUE(
        fs::exists(cacheFolder(Repo::diarizer) / "wespeaker_v2.mlmodelc" / "coremldata.bin"));
    EXPECT_EQ(segmentationFetches(), 1u);
    EXPECT_TRUE(loggedModels("Checking for diarizer models..."));
    EXPECT_EQ(loaded.segmentationModel->configuration().computeUnits, MLComputeUnits::all);
    EXPECT_EQ(DiarizerModels::requiredModelNames(),
              (std::set<std::string>{"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"}));

    // Taken after the first download. The loads that follow must leave the number unchanged, which
    // proves that they are served from the cache.
    const auto requests = hub.requests().size();
    expectPublishedModels(DiarizerModels::load());
    expectPublishedModels(
        DiarizerModels::downloadIfNeeded(DiarizerModels::defaultModelsDirectory()));
    EXPECT_EQ(hub.requests().size(), requests);
    // Loading from the cache reports no progress here, so the clock stands still and the duration
    // is 0.
    EXPECT_EQ(DiarizerModels::load().compilationDuration, 0);
}

TEST_F(DiarizerModelsTest, AGivenFolderStandsForItsParent) {
    const auto root = home / "root";

    // Only the parent of the given path counts. The last component is replaced by the repository's
    // own folder name, so root/custom leads to root/speaker-diarization.
    const auto loaded = DiarizerModels::download(root / "custom");

    expectPublishedModels(loaded);
    EXPECT_TRUE(fs::exists(root / "speaker-diarization" / "pyannote_segmentation.mlmodelc"));
    EXPECT_FALSE(fs::exists(root / "custom"));
    EXPECT_FALSE(fs::exists(cacheFolder(Repo::diarizer)));
    const auto requests = hub.requests().size();
    // Another last component under the same parent finds the same models, so no new request is
    // made.
    expectPublishedModels(DiarizerModels::load(root / "anything"));
    EXPECT_EQ(hub.requests().size(), requests);
}

TEST_F(DiarizerModelsTest, ADamagedCacheIsPurgedAndFetchedAgainOnce) {
    DiarizerModels::download();
    // The file stays in place but can no longer be loaded. Checking that it exists is therefore
    // not enough, and the damage shows only when the model is loaded.
    platform::files::writeAtomically(
        cacheFolder(Repo::diarizer) / "pyannote_segmentation.mlmodelc" / "coremldata.bin",
        "\x01\x02garbage");

    expectPublishedModels(DiarizerModels::download());

    // One fetch for the first download and one for the recovery. The second attempt succeeds, so
    // no further one follows.
    EXPECT_EQ(segmentationFetches(), 2u);
    EXPECT_TRUE(logged("First load failed: "));
    EXPECT_TRUE(logged("Deleting cache and re-downloading"));
}

TEST_F(DiarizerModelsTest, OfflineWithNothingCachedFailsWithTheHubsError) {
    // Set before the first download, so there is no cache to fall back on and the load has to
    // fail.
    ModelHub::setOfflineMode(true);
    try {
        DiarizerModels::download();
        FAIL() << "loaded offline with nothing cached";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.errorCase(), DownloadError::Case::modelMissing);
    }
    // Offline mode stops the download before it reaches the hub, so not even a listing is
    // requested.
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(DiarizerModelsTest, TheEnvironmentChoosesTheComputeUnitsUnlessAConfigurationIsGiven) {
    struct Case {
        std::optional<std::string> ci;
        MLComputeUnits units;
    };
    // What counts is whether CI is set at all: unset gives every compute unit, and a set variable
    // leaves out the GPU.
    for (const auto& c :
         {Case{std::nullopt, MLComputeUnits::all}, Case{"", MLComputeUnits::cpuAndNeuralEngine},
          Case{"true", MLComputeUnits::cpuAndNeuralEngine}}) {
        // Overrides the fixture's setting for one round and is undone at its end, so the rows do
        // not affect each other.
        const ScopedEnvironmentVariable ci("CI", c.ci);
        const auto configuration = DiarizerModels::defaultConfiguration();
        EXPECT_EQ(configuration.computeUnits, c.units) << c.ci.value_or("(unset)");
        EXPECT_TRUE(configuration.allowLowPrecisionAccumulationOnGPU);
    }
    const ScopedEnvironmentVariable ci("CI", "");
    // The variable has to be set before this call, since the default configuration reads it when
    // no other is given.
    EXPECT_EQ(DiarizerModels::download().embeddingModel->configuration().computeUnits,
              MLComputeUnits::cpuAndNeuralEngine);
    platform::ml::MLModelConfiguration cpuOnly;
    cpuOnly.computeUnits = MLComputeUnits::cpuOnly;
    // CI is still set here, so getting cpuOnly proves that a given configuration wins over the
    // environment.
    const auto given = DiarizerModels::download(std::nullopt, cpuOnly);
    EXPECT_EQ(given.segmentationModel->configuration().computeUnits, MLComputeUnits::cpuOnly);
}

TEST_F(DiarizerModelsTest, CompiledFoldersOnDiskLoadWithoutTheHub) {
    const auto local = home / "local";
    writeDiarizerModelFolder(local, {.log = segmentationLog}, {.log = embeddingLog});

    // This form takes the two model folders themselves, so no repository name is added to the path
    // and no cache is involved.
    const auto loaded = DiarizerModels::load(local / "pyannote_segmentation.mlmodelc",
                                             local / "wespeaker_v2.mlmodelc");

    expectPublishedModels(loaded);
    EXPECT_EQ(loaded.compilationDuration, 0);
    EXPECT_EQ(loaded.segmentationModel->configuration().computeUnits, MLComputeUnits::all);
    EXPECT_TRUE(loggedModels("Loading predownloaded models"));
    // A missing folder is reported as a model error. This form never falls back on a download, as
    // the empty request list below confirms.
    EXPECT_THROW(
        DiarizerModels::load(local / "pyannote_segmentation.mlmodelc", local / "missing.mlmodelc"),
        platform::ml::MLModelError);
    EXPECT_TRUE(hub.requests().empty());
}
