// The clustering phase of offline diarization on prepared recordings built by hand: a lone
// embedding, speaker counts held by re-clustering, one cluster per local speaker of a window,
// embeddings holding NaN, embeddings outside the windows, the export and the chunk
// embeddings, and its refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/ManualClock.h"
#include "Sonavex/Diarizer/Offline/Core/EmbeddingExport.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineClusteringSteps.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerManager.h"
#include "TestSupport/ScriptedOfflineDiarizerModels.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::DiarizationResult;
using sonavex::OfflineDiarizationError;
using sonavex::OfflineDiarizerConfig;
using sonavex::OfflineDiarizerManager;
using sonavex::PreparedDiarization;
using sonavex::TimedEmbedding;
using namespace testsupport::offline;

namespace {

// 20 frames of 0.1 s last 2 s, the same as the step, so the windows follow each other without
// overlap or gap.
constexpr std::int64_t framesPerWindow = 20;
constexpr double frameSeconds = 0.1;
constexpr double windowStep = 2.0;

// Voices 1 and 2 are apart for the agglomerative threshold but closer to each other than to
// voice 3; a voice above 3 is voice 1 slightly moved.
std::vector<float> voice(int which) {
    // Voices 1 and 2 are 45 degrees apart, a cosine of about 0.71, and voice 3 is at right angles
    // to both. Voice 5 differs from voice 1 only by 0.1 in value 5, a cosine of about 0.99995. For
    // voices above 3, which is also an index and must be below embeddingSize.
    std::vector<float> values(embeddingSize, 0.0f);
    switch (which) {
        case 1:
            values[0] = 10;
            break;
        case 2:
            values[0] = 10;
            values[1] = 10;
            break;
        case 3:
            values[2] = 10;
            break;
        default:
            values[0] = 10;
            values[static_cast<std::size_t>(which)] = 0.1f;
    }
    return values;
}

struct Entry {
    // Index of the window, which may lie past the last one when prepared() is given a count.
    std::int64_t chunk;
    // Local speaker slot within the window, 0 to 2. It says nothing about the same slot in another
    // window.
    std::int64_t speaker;
    std::vector<float> embedding;
};

// Windows of 20 frames of 0.1 s every 2 s, as many as the entries name; each entry's local
// speaker speaks through its whole window (`chunks` windows when given, so that an entry may
// lie outside them). The PLDA features are the embedding's first 128
// values, scaled up so that VBx trusts them.
PreparedDiarization prepared(const std::vector<Entry>& entries, std::int64_t chunks = 0) {
    // Without a count the highest window named decides: entries in windows 0 and 4 give five
    // windows. No entries and no count give none.
    if (chunks == 0) {
        for (const auto& entry : entries) {
            chunks = std::max(chunks, entry.chunk + 1);
        }
    }
    PreparedDiarization result;
    auto& segmentation = result.segmentation;
    segmentation.numChunks = chunks;
    segmentation.numFrames = framesPerWindow;
    segmentation.numSpeakers = 3;
    segmentation.frameDuration = frameSeconds;
    for (std::int64_t c = 0; c < chunks; ++c) {
        segmentation.logProbs.emplace_back(framesPerWindow, 7);
        segmentation.speakerWeights.emplace_back(framesPerWindow, 3);
        segmentation.chunkOffsets.push_back(static_cast<double>(c) * windowStep);
    }
    for (const auto& entry : entries) {
        // An entry past the last window has no weights to mark, but its embedding is still added
        // below. Without this check the lookup would run off the end of speakerWeights.
        if (entry.chunk < chunks) {
            auto& weights = segmentation.speakerWeights[static_cast<std::size_t>(entry.chunk)];
            for (std::int64_t f = 0; f < framesPerWindow; ++f) {
                weights.row(f)[static_cast<std::size_t>(entry.speaker)] = 1.0f;
            }
        }
        TimedEmbedding embedding;
        embedding.chunkIndex = entry.chunk;
        embedding.speakerIndex = entry.speaker;
        // The end frame is inclusive, so a full window of 20 frames ends at 19.
        embedding.endFrame = framesPerWindow - 1;
        embedding.startTime = static_cast<double>(entry.chunk) * windowStep;
        embedding.endTime = embedding.startTime + framesPerWindow * frameSeconds;
        embedding.embedding256 = entry.embedding;
        for (std::size_t d = 0; d < rhoSize; ++d) {
            const float value = entry.embedding[d];
            // Values that are not finite become 0 here, so a broken embedding shows its NaN in
            // embedding256 alone.
            embedding.rho128.push_back(std::isfinite(value) ? 10.0 * value : 0.0);
        }
        result.timedEmbeddings.push_back(std::move(embedding));
    }
    return result;
}

// Windows holding voices 1 and 2, 3 and 1, 2 and 3, twice over.
std::vector<Entry> threeVoices() {
    // Each voice is in four of the six windows and changes its local slot between them: voice 1 is
    // slot 0 in window 0 and slot 1 in window 1. Grouping by slot would therefore give wrong
    // speakers.
    std::vector<Entry> entries;
    const int pairs[3][2] = {{1, 2}, {3, 1}, {2, 3}};
    for (std::int64_t c = 0; c < 6; ++c) {
        entries.push_back({c, 0, voice(pairs[c % 3][0])});
        entries.push_back({c, 1, voice(pairs[c % 3][1])});
    }
    return entries;
}

std::vector<std::string> speakerIds(const DiarizationResult& result) {
    std::vector<std::string> ids;
    // value() throws when the result has no chunk embeddings, so this needs exposeChunkEmbeddings.
    // The ids come in the order of the entries, and the tests index them that way.
    for (const auto& chunk : result.chunkEmbeddings.value()) {
        ids.push_back(chunk.speakerId);
    }
    return ids;
}

// An empty id counts as a value of its own.
std::set<std::string> distinct(const std::vector<std::string>& ids) {
    return {ids.begin(), ids.end()};
}

class OfflineClusteringStageTest : public ::testing::Test {
  protected:
    OfflineClusteringStageTest() {
        // Times the stage measures itself are 0, so that the timings are exact.
        platform::time::setCurrentClock(clock);
        // All the models are loaded although the tests start from prepared input, because the
        // manager refuses to cluster with an incomplete bundle.
        const auto& path = folder.path();
        models.segmentationModel = testsupport::parakeet::loadProgrammaticModel(
            path, "stage-segmentation", scriptedOfflineSegmentationModel({}));
        models.fbankModel = testsupport::parakeet::loadProgrammaticModel(path, "stage-fbank",
                                                                         scriptedFbankModel({}));
        models.embeddingModel = testsupport::parakeet::loadProgrammaticModel(
            path, "stage-embedding", scriptedOfflineEmbeddingModel({}));
        models.pldaRhoModel = testsupport::parakeet::loadProgrammaticModel(
            path, "stage-plda", scriptedPldaRhoModel({}));
        models.pldaPsi = scriptedPsi();
        // Reported again in the timings, where the first test looks for it.
        models.compilationDuration = 1.5;
        config.exposeChunkEmbeddings = true;
    }

    // Builds a new manager for each call, so a test can change config between two calls and
    // compare the results.
    DiarizationResult cluster(const PreparedDiarization& input) const {
        OfflineDiarizerManager manager(config);
        manager.initialize(models);
        return manager.cluster(input);
    }

    const std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    // Declared before the models loaded from it, so it is destroyed after them.
    testsupport::TemporaryDirectory folder;
    sonavex::OfflineDiarizerModels models;
    OfflineDiarizerConfig config;
    // Captures from construction on, so messages logged during a test body are all there to
    // search.
    platform::log::ScopedLogCapture capture;
};

}  // namespace

TEST_F(OfflineClusteringStageTest, ALoneEmbeddingIsTheOnlySpeaker) {
    // Only window 1 of three has a speaker, in local slot 2. The id must still be S1, and the
    // segments must lie within the 2 to 4 s of that window.
    auto input = prepared({{1, 2, voice(1)}}, 3);
    input.segmentationSeconds = 2;
    input.embeddingExtractionSeconds = 3;
    input.audioLoadingSeconds = 0.5;
    input.prepareWallSeconds = 6;
    const auto result = cluster(input);

    EXPECT_EQ(speakerIds(result), std::vector<std::string>{"S1"});
    ASSERT_FALSE(result.segments.empty());
    for (const auto& segment : result.segments) {
        EXPECT_EQ(segment.speakerId, "S1");
        EXPECT_GE(segment.startTimeSeconds, 2.0f);
        EXPECT_LE(segment.endTimeSeconds, 4.0f);
    }
    EXPECT_EQ(result.speakerDatabase->size(), 1u);
    const auto& timings = result.timings.value();
    EXPECT_EQ(timings.modelCompilationSeconds(), 1.5);
    EXPECT_EQ(timings.audioLoadingSeconds(), 0.5);
    EXPECT_EQ(timings.segmentationSeconds(), 2);
    EXPECT_EQ(timings.embeddingExtractionSeconds(), 3);
    // Post-processing is the wall time of the preparation less segmentation and embedding, 6 - 2 -
    // 3 = 1. The manual clock stands still, so clustering adds nothing of its own.
    EXPECT_EQ(timings.postProcessingSeconds(), 6 - 2 - 3);
    // These sums are exact in binary, so the total of 8 can be compared without a tolerance.
    EXPECT_EQ(timings.totalProcessingSeconds(), 1.5 + 0.5 + 2 + 3 + 1);
}

TEST_F(OfflineClusteringStageTest, AnExactCountReclustersAndThenAssignsByNearestCentroidAlone) {
    // No speaker count is set, so the clustering finds the three voices by itself.
    const auto free = speakerIds(cluster(prepared(threeVoices())));
    EXPECT_EQ(distinct(free).size(), 3u);
    // Entries 2w and 2w + 1 belong to window w, so each step compares the two speakers of one
    // window.
    for (std::size_t i = 0; i < free.size(); i += 2) {
        EXPECT_NE(free[i], free[i + 1]) << "window " << i / 2;
    }

    // Takes effect because cluster() passes the changed config to a new manager.
    config.clustering.numSpeakers = 2;
    const auto two = speakerIds(cluster(prepared(threeVoices())));
    EXPECT_EQ(distinct(two).size(), 2u);
    // Voices 1 and 2 share the window 0: re-clustered together, nothing keeps them apart.
    EXPECT_EQ(two[0], two[1]);
}

TEST_F(OfflineClusteringStageTest, ConstrainedAssignmentKeepsTheSpeakersOfAWindowApart) {
    // Voices 1 and 5 are almost the same but sit in one window, while windows 1 to 4 supply two
    // clear clusters around voices 1 and 3.
    std::vector<Entry> entries{{0, 0, voice(1)}, {0, 1, voice(5)}};
    for (std::int64_t c = 1; c < 5; ++c) {
        entries.push_back({c, 0, voice(1)});
        entries.push_back({c, 1, voice(3)});
    }
    const auto on = speakerIds(cluster(prepared(entries)));
    // Only one of the two can have the cluster of voice 1, so the other is given that of voice 3,
    // however far away it is. No third speaker is made for it.
    EXPECT_NE(on[0], on[1]);
    EXPECT_EQ(distinct(on).size(), 2u);

    config.clustering.constrainedAssignment = false;
    const auto off = speakerIds(cluster(prepared(entries)));
    // Without the constraint each embedding takes its nearest cluster, which is the same for both.
    EXPECT_EQ(off[0], off[1]);
}

TEST_F(OfflineClusteringStageTest, AnEmbeddingLeftWithoutAClusterNamesNoSpeaker) {
    // Window 0 holds three embeddings, but the recording has two clusters. One-to-one assignment
    // has to leave one embedding over.
    std::vector<Entry> entries{{0, 0, voice(1)}, {0, 1, voice(3)}, {0, 2, voice(5)}};
    for (std::int64_t c = 1; c < 5; ++c) {
        entries.push_back({c, 0, voice(1)});
        entries.push_back({c, 1, voice(3)});
    }
    const auto ids = speakerIds(cluster(prepared(entries)));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), ""), 1);
    // Ids count from 1, so cluster 0 is S1, and a label of -2 formatted the same way would read
    // S-1.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "S-1"), 0);
    EXPECT_EQ(distinct(ids), (std::set<std::string>{"", "S1", "S2"}));
}

TEST_F(OfflineClusteringStageTest, EmbeddingsHoldingNaNAreAssignedAndExportedButNotTrainedOn) {
    auto entries = threeVoices();
    auto broken = voice(3);
    // One NaN among the values is enough to keep the embedding out of the training.
    broken[7] = std::numeric_limits<float>::quiet_NaN();
    entries.push_back({6, 0, broken});
    // Outside the windows the segmentation has: left out of the cluster table alone.
    entries.push_back({99, 0, voice(2)});
    // The count of 7 is needed: derived from the entries it would be 100, and window 99 would
    // exist after all.
    auto input = prepared(entries, 7);
    const auto path = folder.path() / "embeddings.json";
    config.exportSettings.embeddingsPath = path.string();
    const auto result = cluster(input);

    const auto lines = capture.messages("OfflineDiarizer");
    // Twelve embeddings from threeVoices() and the two added here make 14. Only the one with NaN
    // is dropped, so the one outside the windows still takes part in training.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Clustering will use 13/14 embeddings (NaN filtered)"),
              lines.end());
    const auto ids = speakerIds(result);
    ASSERT_EQ(ids.size(), 14u);
    // Entry 12 is the broken one. It was left out of the training but still gets a speaker
    // afterwards.
    EXPECT_FALSE(ids[12].empty());
    const auto exported = sonavex::readEmbeddingExport(path.string());
    ASSERT_EQ(exported.size(), 14u);
    EXPECT_TRUE(std::isnan(exported[12].embedding256[7]));
    // The exported cluster and the speaker id in the result must name the same speaker, even for
    // this embedding.
    EXPECT_EQ(sonavex::OfflineClusteringSteps::speakerId(static_cast<int>(exported[12].cluster)),
              ids[12]);
    for (const auto& segment : result.segments) {
        // The seven windows end at 14 s and the limit is 15 s. A segment made from the entry in
        // window 99 would start at 198 s.
        EXPECT_LT(segment.endTimeSeconds, 7 * windowStep + 1);
    }
}

TEST_F(OfflineClusteringStageTest, ChunkEmbeddingsOnlyWhenAskedAndAnExportThatFailsFailsTheRun) {
    config.exposeChunkEmbeddings = false;
    EXPECT_FALSE(cluster(prepared(threeVoices())).chunkEmbeddings.has_value());

    // The folder does not exist, so the export cannot be written. The run then fails as a whole
    // instead of returning a result without its export.
    config.exportSettings.embeddingsPath = (folder.path() / "missing" / "e.json").string();
    EXPECT_ANY_THROW(cluster(prepared(threeVoices())));
}

TEST_F(OfflineClusteringStageTest, ItNeedsModelsAndEmbeddings) {
    // A bundle lacking a model, from a caller who loaded it, counts as none.
    OfflineDiarizerManager lackingOne(config);
    // A copy, so the fixture's own bundle stays complete for the last check.
    auto withoutFbank = models;
    withoutFbank.fbankModel = nullptr;
    // Initializing with an incomplete bundle does not throw. The refusal comes when clustering is
    // asked for.
    lackingOne.initialize(withoutFbank);
    OfflineDiarizerManager withoutModels(config);
    // Both managers must fail with the same case and detail, so a caller cannot tell a missing
    // model from a missing bundle.
    for (const auto* manager : {&lackingOne, &withoutModels}) {
        try {
            manager->cluster(prepared(threeVoices()));
            // Without this a call that returned normally would pass the test, since the
            // expectations are all in the handler.
            FAIL() << "clustered without models";
        } catch (const OfflineDiarizationError& error) {
            EXPECT_EQ(error.errorCase(), OfflineDiarizationError::Case::modelNotLoaded);
            EXPECT_EQ(error.detail(), "offline-diarizer");
        }
    }
    try {
        // Two windows without any embedding, clustered with a complete bundle, so the error is
        // about the input and not the models.
        cluster(prepared({}, 2));
        FAIL() << "clustered nothing";
    } catch (const OfflineDiarizationError& error) {
        EXPECT_EQ(error.errorCase(), OfflineDiarizationError::Case::noSpeechDetected);
    }
}
