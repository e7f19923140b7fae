// The streaming Sortformer's main model: a local source compiled and loaded, a run packing its
// inputs and reading its outputs under either name, the embedded geometry, the compute units by
// memory, and loads through a loopback hub, the offline model's among them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/System/HostFacts.h"
#include "Sonavex/Diarizer/Sortformer/Offline/OfflineSortformerDiarizer.h"
#include "Sonavex/Diarizer/Sortformer/SortformerError.h"
#include "Sonavex/Diarizer/Sortformer/SortformerModels.h"
#include "SonavexTestSupport/ScriptedSortformerModel.h"
#include "SonavexTests/Shared/Download/ModelHubFixture.h"

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLMultiArrayDataType;
using sonavex::Repo;
using sonavex::SortformerConfig;
using sonavex::SortformerError;
using sonavex::SortformerModels;
using namespace testsupport::sortformer;

namespace {

// Writes scripted Sortformer models to disk, loads them through `SortformerModels` and checks what
// the loaded model was given and what came back. Local tests go through `localModel`, which writes
// and loads a package. Hub tests place a model under `served` and let `loadFromHuggingFace`
// download it into the cache folder. `runOnce` then feeds a loaded model recognisable numbers, and
// the shared `log` records the arrays and lengths that the model received. Captured log messages
// and the hub's request list show which decisions and downloads took place, so a hub test must
// write its model before it loads.
class SortformerModelsTest : public sonavex::testing::ModelHubFixture {
  protected:
    // Takes `options` by value because it puts the fixture's log into them before writing. The
    // load is given cpuOnly explicitly, so the memory recommendation plays no part in tests that
    // use this helper.
    SortformerModels localModel(MainModelOptions options,
                                const SortformerConfig& config = SortformerConfig::fastV2_1()) {
        options.log = log;
        // The counter gives each call its own path (local1, local2 and so on), so a test can load
        // many variants in a loop without one package overwriting another.
        const auto package = served.path() / ("local" + std::to_string(++packages) + ".mlpackage");
        writeSortformerModel(package, config, options);
        return SortformerModels::load(config, package, MLComputeUnits::cpuOnly);
    }

    // A chunk of `frames` mel frames whose band 0 of frame t is t + 1.
    static std::vector<float> melFrames(std::int64_t frames) {
        std::vector<float> values(static_cast<std::size_t>(frames * 128), 0.5f);
        for (std::int64_t t = 0; t < frames; ++t) {
            values[static_cast<std::size_t>(t * 128)] = static_cast<float>(t + 1);
        }
        return values;
    }

    // Matches a substring in the messages captured so far. Messages accumulate during a test, so a
    // check that something was not logged must come before the step that does log it.
    bool loggedModels(const std::string& text) const {
        const auto lines = capture.messages("SortformerModels");
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    // One list for the models a test writes with it: an index into `calls()` counts runs in order
    // across the test, and loading a model adds no entry.
    const std::shared_ptr<SortformerLog> log = std::make_shared<SortformerLog>();
    int packages = 0;
};

// Each buffer gets its own values so a recorded input can be traced to its source: 2 for the
// cache, 3 for the FIFO, and t + 1 in band 0 of mel frame t. None of them is 0, so a zero in the
// recorded arrays can only be padding. The fast configuration is passed whichever model is loaded.
SortformerModels::MainModelOutput runOnce(const SortformerModels& models, std::int64_t chunkFrames,
                                          std::int64_t cacheFrames, std::int64_t fifoFrames) {
    std::vector<float> chunk(static_cast<std::size_t>(chunkFrames * 128), 0.5f);
    for (std::int64_t t = 0; t < chunkFrames; ++t) {
        chunk[static_cast<std::size_t>(t * 128)] = static_cast<float>(t + 1);
    }
    const std::vector<float> cache(static_cast<std::size_t>(cacheFrames * 512), 2.0f);
    const std::vector<float> fifo(static_cast<std::size_t>(fifoFrames * 512), 3.0f);
    return models.runMainModel(chunk, chunkFrames, cache, cacheFrames, fifo, fifoFrames,
                               SortformerConfig::fastV2_1());
}

}  // namespace

TEST_F(SortformerModelsTest, ARunPacksItsInputsAndReadsItsOutputs) {
    const auto models = localModel({});
    EXPECT_EQ(models.mainModel()->configuration().computeUnits, MLComputeUnits::cpuOnly);
    EXPECT_TRUE(loggedModels("Compiling main model..."));
    EXPECT_TRUE(loggedModels("Loaded main Sortformer model (computeUnits=0)"));

    // A short chunk is followed by zeros; an empty cache is all zeros with length 0.
    const auto output = runOnce(models, 104, 0, 6);
    // This is a copy of the log, so it has to be read again after further runs.
    auto calls = log->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].chunk.size(), 112u * 128u);
    // Frame 103 is the last one supplied and holds 103 + 1 = 104. The padding starts at the very
    // next frame and runs through frame 111.
    EXPECT_EQ(calls[0].chunk[103 * 128], 104.0f);
    EXPECT_TRUE(std::all_of(calls[0].chunk.begin() + 104 * 128, calls[0].chunk.end(),
                            [](float v) { return v == 0; }));
    EXPECT_EQ(calls[0].chunkLength, 104);
    EXPECT_EQ(calls[0].spkcacheLength, 0);
    EXPECT_TRUE(std::all_of(calls[0].spkcache.begin(), calls[0].spkcache.end(),
                            [](float v) { return v == 0; }));
    EXPECT_EQ(calls[0].fifoLength, 6);
    // The last value of the sixth FIFO frame and the first value after it pin the boundary between
    // data and padding exactly.
    EXPECT_EQ(calls[0].fifo[6 * 512 - 1], 3.0f);
    EXPECT_EQ(calls[0].fifo[6 * 512], 0.0f);

    // Eight mel frames make one encoder frame, so 104 ÷ 8 = 13. Predictions cover the FIFO frames
    // followed by the chunk's, with four speakers each: (6 + 13) × 4 = 76 values. The empty cache
    // adds none.
    EXPECT_EQ(output.chunkLength, 13);
    ASSERT_EQ(output.predictions.size(), (6u + 13u) * 4u);
    // The scripted model puts the frame's index in speaker 0, so the last of the 19 frames reads
    // 18. A shift in the row order or the speaker stride would change this value.
    EXPECT_EQ(output.predictions[18 * 4], 18.0f);
    EXPECT_EQ(output.predictions[3], 0.75f);
    ASSERT_EQ(output.chunkEmbeddings.size(), 13u * 512u);
    EXPECT_EQ(output.chunkEmbeddings[2 * 512 + 7], 17.0f);  // band 0 of mel frame 16

    // A longer chunk or FIFO is cut at its array, and the next run overwrites everything.
    runOnce(models, 200, 188, 50);
    calls = log->calls();
    EXPECT_EQ(calls[1].chunk[111 * 128], 112.0f);
    EXPECT_EQ(calls[1].fifo.back(), 3.0f);
    EXPECT_EQ(calls[1].spkcache.back(), 2.0f);
    runOnce(models, 8, 0, 0);
    EXPECT_EQ(log->calls()[2].fifo.front(), 0.0f);
}

TEST_F(SortformerModelsTest, OutputsAreReadUnderEitherNameTheOutNamesFirst) {
    struct Case {
        const char* name;
        MainModelOptions options;
        float sign;
    };
    // Options a row doesn't name keep their defaults, which provide the `_out` outputs. In the
    // last row the `_out` lengths exist but are empty, and the plain lengths are read instead of
    // failing.
    const std::vector<Case> cases = {
        {"plain names only", {.outNames = false, .plainNames = true}, 1},
        {"both names", {.outNames = true, .plainNames = true}, 1},
        {"float16 embeddings", {.embeddingType = MLMultiArrayDataType::float16}, 1},
        {"empty lengths fall back", {.plainNames = true, .emptyOutLengths = true}, 1},
    };
    for (const auto& c : cases) {
        const auto output = runOnce(localModel(c.options), 16, 0, 0);
        // 16 mel frames give 16 ÷ 8 = 2 encoder frames. Index 4 is then speaker 0 of frame 1, and
        // index 512 starts the embedding of encoder frame 1, which is mel frame 8 with value 8 + 1
        // = 9.
        EXPECT_EQ(output.chunkLength, 2) << c.name;
        EXPECT_EQ(output.predictions[4], c.sign) << c.name;
        EXPECT_EQ(output.chunkEmbeddings[512], c.sign * 9.0f) << c.name;
    }

    struct Failure {
        MainModelOptions options;
        const char* message;
    };
    // Counterparts of the passing rows: empty `_out` lengths fail once there is no plain output to
    // fall back on, and float16 embeddings, readable under the `_out` name, are refused under the
    // plain one.
    const std::vector<Failure> failures = {
        {{.withoutPredictions = true},
         "Inference failed: Missing speaker_preds or speaker_preds_out"},
        {{.emptyOutLengths = true},
         "Inference failed: Missing chunk_pre_encoder_lengths or chunk_pre_encoder_lengths_out"},
        {{.outNames = false, .plainNames = true, .embeddingType = MLMultiArrayDataType::float16},
         "Inference failed: Missing chunk_pre_encoder_embs_out"},
    };
    for (const auto& f : failures) {
        // Loaded outside the try block because a missing output is not a load error; it only comes
        // to light when the model runs.
        const auto models = localModel(f.options);
        try {
            runOnce(models, 16, 0, 0);
            FAIL() << f.message;
        } catch (const SortformerError& error) {
            EXPECT_EQ(std::string(error.what()), f.message);
        }
    }
}

TEST_F(SortformerModelsTest, TheEmbeddedGeometryReadsOnlyWholeDecimalValues) {
    const auto& config = SortformerConfig::fastV2_1();
    // The chunk and its two contexts add up to 6 + 1 + 7 = 14 encoder frames, or 14 × 8 = 112 mel
    // frames, the size of this model's chunk array. The last two numbers are the FIFO and cache
    // lengths.
    EXPECT_EQ(localModel({.metadata = sortformerMetadata(config)}).embeddedConfig(),
              (SortformerModels::EmbeddedConfig{6, 1, 7, 40, 188}));
    auto plus = sortformerMetadata(config);
    plus["fifo_len"] = "+40";
    EXPECT_EQ(localModel({.metadata = plus}).embeddedConfig()->fifoLen, 40);
    // Each row spoils one key and leaves the rest valid, so a single unreadable value must void
    // the whole geometry rather than yield a partial one. The rows cover no digits, trailing text,
    // a lone or doubled sign, overflow and a leading space.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"chunk_len", ""},
             {"chunk_len", "6a"},
             {"spkcache_len", "-"},
             {"fifo_len", "+-4"},
             {"chunk_left_context", "99999999999999999999"},
             {"chunk_right_context", " 7"}}) {
        auto damaged = sortformerMetadata(config);
        damaged[key] = value;
        EXPECT_FALSE(localModel({.metadata = damaged}).embeddedConfig()) << key << "=" << value;
    }
    // Values only a whole-string decimal reading tells apart from numbers.
    for (const std::string& value :
         {std::string("40 "), std::string("40\n"), std::string("40\0", 3), std::string("0x28"),
          std::string("4e1"), std::string("40.0"), std::string("\u0664\u0660"),
          std::string("9223372036854775808"), std::string("-9223372036854775809")}) {
        auto damaged = sortformerMetadata(config);
        damaged["fifo_len"] = value;
        EXPECT_FALSE(localModel({.metadata = damaged}).embeddedConfig()) << "fifo_len=" << value;
    }
    struct Reading {
        std::string value;
        std::int64_t fifoLen;
    };
    // Reading checks the form, not whether a length makes sense, so negative values come through.
    // Leading zeros do not switch to octal: "0040" is 40, not 32.
    for (const auto& [value, fifoLen] :
         std::vector<Reading>{{"-40", -40},
                              {"0040", 40},
                              {"+0", 0},
                              {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                              {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()}}) {
        auto readable = sortformerMetadata(config);
        readable["fifo_len"] = value;
        const auto read = localModel({.metadata = readable}).embeddedConfig();
        ASSERT_TRUE(read) << value;
        EXPECT_EQ(read->fifoLen, fifoLen) << value;
    }
    // A key in another case is another key; keys the geometry does not use are ignored.
    auto renamed = sortformerMetadata(config);
    // The properly spelled key has to go first, otherwise it would still supply the value and the
    // capitalised one would prove nothing.
    renamed.erase("chunk_len");
    renamed["Chunk_len"] = "6";
    EXPECT_FALSE(localModel({.metadata = renamed}).embeddedConfig());
    auto extra = sortformerMetadata(config);
    extra["com.github.apple.coremltools.version"] = "8.0";
    // The trailing space makes this a different key, so its unreadable value must not spoil the
    // real `chunk_len`.
    extra["chunk_len "] = "x";
    EXPECT_EQ(localModel({.metadata = extra}).embeddedConfig()->chunkLen, 6);
    auto missing = sortformerMetadata(config);
    missing.erase("spkcache_len");
    EXPECT_FALSE(localModel({.metadata = missing}).embeddedConfig());
    EXPECT_FALSE(localModel({}).embeddedConfig());
}

TEST_F(SortformerModelsTest, LargeFp16ModelsRunOnTheCpuBelowEightGibibytes) {
    auto facts = platform::system::hostFacts();
    facts.physicalMemoryBytes = static_cast<std::uint64_t>(7.9 * 1073741824.0);
    {
        // The inner block ends this override before the 8 GiB one is installed below.
        const platform::system::ScopedHostFactsOverride small(facts);
        EXPECT_EQ(SortformerModels::recommendedComputeUnits(SortformerConfig::highContextV2_1()),
                  MLComputeUnits::cpuOnly);
        EXPECT_TRUE(loggedModels("Loading large fp16 highContextV2_1 head on a 7.9GB device"));
        // Same geometry and memory as above, only the precision differs, so the CPU fallback
        // depends on both size and precision.
        auto palettized = SortformerConfig::highContextV2_1();
        palettized.precision = sonavex::ModelNames::Sortformer::ModelPrecision::palettized;
        EXPECT_EQ(SortformerModels::recommendedComputeUnits(palettized), MLComputeUnits::all);
        EXPECT_EQ(SortformerModels::recommendedComputeUnits(SortformerConfig::fastV2_1()),
                  MLComputeUnits::all);
        EXPECT_EQ(SortformerModels::recommendedComputeUnits(SortformerConfig{}),
                  MLComputeUnits::all);
    }
    // Exactly 8 GiB, 8589934592 bytes, already counts as enough: the limit is strictly below.
    facts.physicalMemoryBytes = 8ULL * 1073741824ULL;
    const platform::system::ScopedHostFactsOverride enough(facts);
    EXPECT_EQ(SortformerModels::recommendedComputeUnits(SortformerConfig::highContextV2()),
              MLComputeUnits::all);
}

TEST_F(SortformerModelsTest, ComputeUnitsGivenByTheCallerWinWithoutARecommendation) {
    auto facts = platform::system::hostFacts();
    // With 4 GiB the recommendation for this configuration would be cpuOnly, so getting cpuAndGPU
    // back shows that the caller's choice was kept.
    facts.physicalMemoryBytes = 4ULL * 1073741824ULL;
    const platform::system::ScopedHostFactsOverride small(facts);
    const auto& config = SortformerConfig::highContextV2_1();
    writeSortformerModel(served / std::string(remotePath(Repo::sortformer)) /
                             "v3/fp16/SortformerNvidiaHigh_v2.1.mlmodelc",
                         config, {.log = log}, false);

    const auto fromHub =
        SortformerModels::loadFromHuggingFace(config, std::nullopt, MLComputeUnits::cpuAndGPU);
    EXPECT_EQ(fromHub.mainModel()->configuration().computeUnits, MLComputeUnits::cpuAndGPU);
    const auto local = localModel({}, config);
    EXPECT_EQ(local.mainModel()->configuration().computeUnits, MLComputeUnits::cpuOnly);
    // The local load's cpuOnly equals what would have been recommended, so only the absent message
    // tells them apart. This must precede the next load, which does log it.
    EXPECT_FALSE(loggedModels("Loading large fp16"));

    // Without units the recommendation decides, and says why.
    const auto recommended = SortformerModels::loadFromHuggingFace(config);
    EXPECT_EQ(recommended.mainModel()->configuration().computeUnits, MLComputeUnits::cpuOnly);
    EXPECT_TRUE(loggedModels("Loading large fp16 highContextV2_1 head on a 4.0GB device"));
}

TEST_F(SortformerModelsTest, TheHubLoadFetchesTheVariantsFileOnce) {
    const auto& config = SortformerConfig::efficientV2_1();
    writeSortformerModel(served / std::string(remotePath(Repo::sortformer)) /
                             "v3/fp16/SortformerEfficient_v2.1.mlmodelc",
                         config, {.log = log}, false);
    const auto loaded =
        SortformerModels::loadFromHuggingFace(config, std::nullopt, MLComputeUnits::cpuAndGPU);
    EXPECT_EQ(loaded.mainModel()->configuration().computeUnits, MLComputeUnits::cpuAndGPU);
    runOnce(loaded, 264, 0, 0);
    // The array has this model's 264 frames although `runOnce` passes the fast configuration,
    // whose model takes 112: the size follows the loaded model.
    EXPECT_EQ(log->calls().at(0).chunk.size(), 264u * 128u);
    EXPECT_TRUE(
        fs::exists(cacheFolder(Repo::sortformer) / "v3/fp16/SortformerEfficient_v2.1.mlmodelc"));
    EXPECT_TRUE(
        loggedModels("Downloading Sortformer models from HuggingFace from bundle: "
                     "v3/fp16/SortformerEfficient_v2.1.mlmodelc..."));

    // Counted after the first load has filled the cache, so an unchanged count means the second
    // load made no request at all.
    const auto requests = hub.requests().size();
    SortformerModels::loadFromHuggingFace(config, models(), MLComputeUnits::cpuOnly);
    EXPECT_EQ(hub.requests().size(), requests);
}

TEST_F(SortformerModelsTest, ADamagedCacheIsPurgedAndFetchedAgainOnce) {
    const auto& config = SortformerConfig::fastV2_1();
    const std::string file = "v3/fp16/Sortformer_v2.1.mlmodelc";
    writeSortformerModel(served / std::string(remotePath(Repo::sortformer)) / file, config,
                         {.log = log}, false);
    SortformerModels::loadFromHuggingFace(config, std::nullopt, MLComputeUnits::cpuOnly);
    // The first load must have filled the cache before this. The file stays in place but its
    // content is unreadable, so the damage shows up when the cached model is loaded.
    platform::files::writeAtomically(cacheFolder(Repo::sortformer) / file / "coremldata.bin",
                                     "\x01\x02garbage");
    const auto loaded =
        SortformerModels::loadFromHuggingFace(config, std::nullopt, MLComputeUnits::cpuOnly);
    runOnce(loaded, 112, 0, 0);
    EXPECT_EQ(log->calls().size(), 1u);
    // One request for the original download and one for the repair; a third would mean that it
    // fetched more than once again.
    EXPECT_EQ(requestPaths("Sortformer_v2.1.mlmodelc/coremldata.bin").size(), 2u);
    EXPECT_TRUE(logged("Deleting cache and re-downloading"));
}

TEST_F(SortformerModelsTest, AHandMadeGeometryIsRefusedBeforeAnyRequest) {
    try {
        SortformerModels::loadFromHuggingFace(SortformerConfig{});
        FAIL();
    } catch (const SortformerError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Failed to load Sortformer model: Unsupported Sortformer configuration");
    }
    // An empty request list shows that the geometry is checked before the hub is contacted, not
    // after a failed download.
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(SortformerModelsTest, TheOfflineModelLoadsThroughTheHubOnce) {
    const std::string file = "v3/fp16/SortformerOffline_v2.1.mlmodelc";
    // Shared with the written model, which appends the mel length of each window it runs.
    const auto melLengths = std::make_shared<std::vector<std::int64_t>>();
    writeOfflineSortformerModel(served / std::string(remotePath(Repo::sortformer)) / file,
                                {.melLengths = melLengths});
    sonavex::OfflineSortformerDiarizer diarizer(sonavex::OfflineSortformerConfig::offlineV2_1());
    // Construction alone loads nothing; the diarizer becomes available only after the explicit
    // initialization.
    EXPECT_FALSE(diarizer.isAvailable());
    diarizer.initializeFromHuggingFace(MLComputeUnits::cpuAndGPU);
    EXPECT_TRUE(diarizer.isAvailable());
    EXPECT_TRUE(fs::exists(cacheFolder(Repo::sortformer) / file));
    const auto lines = capture.messages("OfflineSortformerModels");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Downloading offline Sortformer model: " + file + "...");
    // The elapsed time between these two ends varies from run to run, so only the fixed text
    // around it is compared.
    EXPECT_TRUE(lines[1].starts_with("Offline Sortformer model loaded from HuggingFace in "));
    EXPECT_TRUE(lines[1].ends_with("s"));

    // The loaded model is the one that runs the windows.
    const auto timeline = diarizer.processComplete(std::vector<float>(160000, 0.01f), std::nullopt);
    // 160000 samples give 160000 ÷ 160 + 1 = 1001 mel frames, and the single entry means one
    // window. At eight mel frames per output frame, 1001 ÷ 8 rounds up to the 126 frames expected
    // below.
    EXPECT_EQ(*melLengths, (std::vector<std::int64_t>{1001}));
    EXPECT_EQ(timeline->numFinalizedFrames(), 126);

    // A second load, into the same folder given explicitly, reads the cache and asks the hub
    // nothing; the caller's compute units are used as they are.
    const auto requests = hub.requests().size();
    const auto cached = sonavex::OfflineSortformerModels::loadFromHuggingFace(
        sonavex::OfflineSortformerConfig::offlineV2_1(), models(), MLComputeUnits::cpuOnly);
    EXPECT_EQ(cached.mainModel()->configuration().computeUnits, MLComputeUnits::cpuOnly);
    EXPECT_EQ(hub.requests().size(), requests);

    // The palettized build is its own file in its own folder.
    auto palettized = sonavex::OfflineSortformerConfig::offlineV2_1();
    palettized.precision = sonavex::ModelNames::Sortformer::ModelPrecision::palettized;
    writeOfflineSortformerModel(served / std::string(remotePath(Repo::sortformer)) /
                                    "v3/palettized/SortformerOffline_v2.1.mlmodelc",
                                {.melLengths = melLengths});
    sonavex::OfflineSortformerModels::loadFromHuggingFace(palettized, std::nullopt,
                                                          MLComputeUnits::cpuOnly);
    // The fp16 file of the same name is already cached, so these requests show that it was not
    // taken for the palettized build.
    EXPECT_FALSE(requestPaths("v3/palettized/SortformerOffline_v2.1.mlmodelc").empty());
    EXPECT_TRUE(fs::exists(cacheFolder(Repo::sortformer) /
                           "v3/palettized/SortformerOffline_v2.1.mlmodelc"));
}
