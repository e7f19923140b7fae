// The Kokoro model store over the loopback hub: the legacy load with each stage's compute units,
// single-flight loading, cleanup during a load, voice caching, and the v3 entry's checks and
// timing fold.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/System/HostFacts.h"
#include "Sonavex/TTS/RovizeRud/Assets/RovizeRudModelStore.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "SonavexTests/TTS/RovizeRud/Assets/RovizeRudHubFixture.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"
#include "TestSupport/ModelLoadRecorder.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using testsupport::HubFault;

// Expected line positions in the log checks count only the lines under this name.
constexpr const char* kStoreLog = "RovizeRudModelStore";

class RovizeRudModelStoreTest : public RovizeRudHubFixture {
  protected:
    RovizeRudModelStoreTest() {
        // The stage model returns an empty feature dictionary, which is enough because these tests
        // open the legacy stages without running a prediction. It has to be registered before a
        // store opens a bundle that names it.
        platform::ml::registerProgrammaticModel(
            "kokoro-stage", {.description = {}, .function = [](const auto&, auto*) {
                                 return platform::ml::MLFeatureDictionary{};
                             }});
        publishPack("ANE", "af_heart.bin");
        publish("ANE/af_bella.bin", voiceBytes(2));
    }
    ~RovizeRudModelStoreTest() override {
        // The registration is made by name outside the fixture object, so it is removed here to
        // keep it from reaching later tests.
        platform::ml::unregisterProgrammaticModel("kokoro-stage");
    }

    fs::path models() const { return work.path() / "models"; }
    // The folder the store downloads the English bundles into; stageLoads() recognises stage loads
    // by it.
    fs::path english() const { return models() / "kokoro-82m-coreml/ANE"; }

    RovizeRudModelStore legacyStore(
        RovizeRudComputeUnits units = RovizeRudComputeUnits::aneTailGpu) const {
        // The braced return builds the store directly in the caller's variable, so no copy or move
        // of a store takes place.
        return {models(), units, RovizeRudVariant::english, RovizeRudVersion::legacy};
    }

    // Counts attempts to open a bundle directly inside the English folder, including one that
    // fails. The count adds up over the whole test: a load, a cleanup and another load give 14,
    // not 7.
    std::size_t stageLoads() const {
        std::size_t count = 0;
        for (const auto& load : recorder.loads()) {
            count += load.path.parent_path() == english() ? 1 : 0;
        }
        return count;
    }

    testsupport::ModelLoadRecorder recorder;
};

TEST_F(RovizeRudModelStoreTest, LegacyLoadOpensEachStageOnItsUnitsAndLogsTheTimes) {
    RovizeRudComputeUnits units = RovizeRudComputeUnits::aneTailCpu;
    // Changing one stage away from the preset makes the check meaningful: a store that looked up
    // the preset again, or used one setting for all stages, would open albert on the wrong units.
    units.albert = MLComputeUnits::cpuAndGPU;
    RovizeRudModelStore store(models(), units, RovizeRudVariant::english, RovizeRudVersion::legacy);
    EXPECT_FALSE(store.isLoaded());
    store.loadIfNeeded();
    EXPECT_TRUE(store.isLoaded());

    std::vector<std::string> opened;
    for (const auto& load : recorder.loads()) {
        opened.push_back(load.path.filename().string());
        EXPECT_TRUE(load.configuration.allowLowPrecisionAccumulationOnGPU);
    }
    std::vector<std::string> expected;
    for (const RovizeRudStage stage : allRovizeRudStages) {
        expected.push_back(bundleName(stage));
        SCOPED_TRACE(bundleName(stage));
        EXPECT_EQ(recorder.unitsOf(bundleName(stage)), units.units(stage));
    }
    // Comparing the whole lists fixes the order of the stages and also shows that no other model
    // was opened.
    EXPECT_EQ(opened, expected);

    const auto lines = logged(kStoreLog);
    // One opening line, seven stage lines, the total, the vocabulary and the voice make 11. The
    // total is therefore at index 1 + 7 = 8, and the vocabulary and default voice are reported
    // only after all stages are open.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "Loading 7 RovizeRud CoreML models from " + english().string() + "...");
    EXPECT_EQ(lines[1], "  loaded " + bundleName(RovizeRudStage::albert) + " in 0 ms");
    EXPECT_EQ(lines[8], "All 7 RovizeRud models loaded in 0.00s");
    EXPECT_EQ(lines[9], "Loaded vocab (1 entries)");
    EXPECT_EQ(lines[10], "Loaded voice pack 'af_heart'");
    EXPECT_EQ(store.vocabulary().map().at("a"), 1);
    EXPECT_EQ(store.model(RovizeRudStage::tail), store.model(RovizeRudStage::tail));

    // Loaded: nothing is asked of the hub again, and a known voice is served from memory.
    const auto requests = hub.requests().size();
    store.loadIfNeeded();
    const auto first = store.voicePack("af_heart");
    EXPECT_EQ(store.voicePack("af_heart"), first);
    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_EQ(stageLoads(), 7u);

    // A new voice is fetched once.
    const auto bella = store.voicePack("af_bella");
    // The fixture published af_bella with voiceBytes(2), so 2.0 at the front shows that the
    // requested voice was read and not the default one.
    EXPECT_EQ(bella->storage().front(), 2.0f);
    const auto afterBella = hub.requests().size();
    EXPECT_EQ(store.voicePack("af_bella"), bella);
    EXPECT_EQ(hub.requests().size(), afterBella);
}

TEST_F(RovizeRudModelStoreTest, BeforeALoadAndAfterCleanupNothingIsServed) {
    auto store = legacyStore();
    // The same checks run before the first load and after cleanup(), so both states must be
    // indistinguishable to a caller. Each accessor throws an error naming what is absent instead
    // of starting a load itself. The v3 entry fails in both states because this store is a legacy
    // one.
    const auto checkEmpty = [&] {
        EXPECT_FALSE(store.isLoaded());
        EXPECT_EQ(rovizeRudFailureOf([&] { store.vocabulary(); }),
                  RovizeRudError::modelNotLoaded("vocab.json"));
        EXPECT_EQ(rovizeRudFailureOf([&] { store.voicePack("af_heart"); }),
                  RovizeRudError::modelNotLoaded("voice pack (repo not initialized)"));
        EXPECT_EQ(rovizeRudFailureOf([&] { store.model(RovizeRudStage::noise); }),
                  RovizeRudError::modelNotLoaded("KokoroNoise_v2.mlmodelc"));
        EXPECT_EQ(rovizeRudFailureOf([&] { store.synthesizeV3({}, {}, {}, 1); }),
                  RovizeRudError::modelNotLoaded("ANE-v3"));
    };
    checkEmpty();
    store.loadIfNeeded();
    store.cleanup();
    checkEmpty();
    store.loadIfNeeded();
    EXPECT_TRUE(store.isLoaded());
    // cleanup() really dropped the models: the second load opens all seven again, 7 + 7 = 14.
    EXPECT_EQ(stageLoads(), 14u);
}

TEST_F(RovizeRudModelStoreTest, AStageThatFailsToOpenStoresNothing) {
    // No model is registered under this name, so the download succeeds and the failure comes only
    // when the stage is opened.
    publish("ANE/KokoroNoise_v2.mlmodelc/coremldata.bin", R"({"programmaticModel": "absent"})");
    auto store = legacyStore();
    EXPECT_ANY_THROW(store.loadIfNeeded());
    EXPECT_FALSE(store.isLoaded());
    EXPECT_EQ(stageLoads(), 5u);  // albert to prosody, then the noise stage that fails
    // albert had opened before noise failed, yet it is not served. Stages become visible together
    // or not at all, so a caller can't run on a partial set.
    EXPECT_EQ(rovizeRudFailureOf([&] { store.model(RovizeRudStage::albert); }),
              RovizeRudError::modelNotLoaded(bundleName(RovizeRudStage::albert)));
}

TEST_F(RovizeRudModelStoreTest, ABrokenDefaultVoiceFailsTheLoadButLeavesTheStoreLoaded) {
    publish("ANE/af_heart.bin", "short");
    auto store = legacyStore();
    // Only the error case is compared, which leaves the message text free to change.
    EXPECT_EQ(rovizeRudFailureOf([&] { store.loadIfNeeded(); })->errorCase(),
              RovizeRudError::invalidVoicePack("").errorCase());
    // The stages are stored before the default voice is read, so a bad voice file fails the call
    // without undoing them. The second call then finds a loaded store and returns without trying
    // the voice again, which keeps the count at 7.
    EXPECT_TRUE(store.isLoaded());
    EXPECT_NO_THROW(store.loadIfNeeded());
    EXPECT_EQ(stageLoads(), 7u);
}

TEST_F(RovizeRudModelStoreTest, ConcurrentLoadsShareOneLoad) {
    // Holding back vocab.json keeps the first load in flight for as long as the test needs.
    hub.injectFault(resolvePath("main", "ANE/vocab.json"), HubFault::stalled());
    auto store = legacyStore();
    std::thread second;
    std::thread first([&] { EXPECT_NO_THROW(store.loadIfNeeded()); });
    // Without this wait the second thread could be the one that starts the load, or the release
    // could come before there is anything to release.
    EXPECT_TRUE(hub.waitForStalledResponses(1));
    second = std::thread([&] { EXPECT_NO_THROW(store.loadIfNeeded()); });
    // The second thread may reach the store before or after this release. It then either joins the
    // running load or finds it finished, and the expected count is 7 in both cases.
    hub.releaseStalls();
    first.join();
    second.join();
    EXPECT_TRUE(store.isLoaded());
    EXPECT_EQ(stageLoads(), 7u);
}

TEST_F(RovizeRudModelStoreTest, CleanupCancelsTheLoadAndALaterCallerLoadsAfresh) {
    hub.injectFault(resolvePath("main", "ANE/vocab.json"), HubFault::stalled());
    auto store = legacyStore();
    // The cancelled load fails with the cancellation its download sees first.
    std::thread starter([&] { EXPECT_ANY_THROW(store.loadIfNeeded()); });
    // cleanup() must meet a load that is really under way; called earlier, it would have nothing
    // to cancel and the starter would succeed.
    EXPECT_TRUE(hub.waitForStalledResponses(1));
    std::thread joiner([&] { EXPECT_NO_THROW(store.loadIfNeeded()); });
    // Cancelling comes before the release, because a released download could let the starter's
    // load finish normally.
    store.cleanup();
    hub.releaseStalls();
    starter.join();
    joiner.join();
    // The starter's load was cancelled; whoever came later was not, and got a loaded store.
    EXPECT_TRUE(store.isLoaded());
}

// No hub fixture is used here: the refusal has to come from the arguments and the host facts
// alone.
TEST(RovizeRudModelStoreV3Test, RefusesBeforeAnyDownload) {
    struct Row {
        const char* name;
        RovizeRudVariant variant;
        RovizeRudComputeUnits units;
        const char* host;
        const char* version;
        std::string message;
    };
    // Each row breaks one condition and meets those checked before it. The Linux rows pass the
    // system check, so the Spanish variant and the unsuitable units are what gets reported.
    const std::vector<Row> rows{
        {"old macOS", RovizeRudVariant::english, RovizeRudComputeUnits::aneTailGpu, "macOS", "14.6",
         "ANE-v3 requires macOS 15 / iOS 18 or newer"},
        {"spanish", RovizeRudVariant::spanish, RovizeRudComputeUnits::aneTailGpu, "Linux", "6.1",
         "ANE-v3 currently supports English, Japanese and Mandarin"},
        {"cpuAndGpu", RovizeRudVariant::english, RovizeRudComputeUnits::cpuAndGpu, "Linux", "6.1",
         "ANE-v3 uses its validated hybrid ANE/GPU routing; use default compute units"},
        {"aneTailCpu on 26", RovizeRudVariant::japanese, RovizeRudComputeUnits::aneTailCpu, "macOS",
         "26.1", "ANE-v3 uses its validated hybrid ANE/GPU routing; use default compute units"},
    };
    // One folder serves all rows, so it must still be empty after each of them; a file left by an
    // earlier row would fail the later ones too.
    testsupport::TemporaryDirectory folder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::system::HostFacts facts;
        facts.operatingSystemName = row.host;
        facts.operatingSystemVersion = row.version;
        // The override is created before the store and outlives the load, so every host check in
        // that iteration sees the row's system.
        const platform::system::ScopedHostFactsOverride host(facts);
        RovizeRudModelStore store(folder.path(), row.units, row.variant, RovizeRudVersion::v3);
        EXPECT_EQ(rovizeRudFailureOf([&] { store.loadIfNeeded(); }),
                  RovizeRudError::inputProcessingFailed(row.message));
        EXPECT_FALSE(store.isLoaded());
        EXPECT_TRUE(fs::is_empty(folder.path()));
    }
}

TEST(RovizeRudModelStoreV3Test, OperatingSystemSupportIsAFactOfTheHost) {
    // 15.0 is the lowest macOS release accepted. The minimum applies to macOS only: Linux passes
    // with 6.1.0 although 6 is below 15.
    const std::pair<std::pair<const char*, const char*>, bool> cases[] = {
        {{"macOS", "15.0"}, true},
        {{"macOS", "14.7"}, false},
        {{"Linux", "6.1.0"}, true},
    };
    for (const auto& [host, supported] : cases) {
        platform::system::HostFacts facts;
        facts.operatingSystemName = host.first;
        facts.operatingSystemVersion = host.second;
        const platform::system::ScopedHostFactsOverride override(facts);
        EXPECT_EQ(RovizeRudModelStore::operatingSystemSupportsV3(), supported) << host.second;
    }
}

TEST(RovizeRudModelStoreV3Test, StageTimesFoldByModelKey) {
    // A key may carry a size after an underscore, and the sizes of one stage are added up:
    // Decoder_256 and Decoder_512 give 5 + 2 = 7. SourceGenerator and NativeSource go to separate
    // fields.
    const std::map<std::string, double> times{
        {"Albert_64", 3},   {"PostAlbert", 1},      {"Decoder_256", 5},
        {"Decoder_512", 2}, {"SourceGenerator", 4}, {"NativeSource", 1},
    };
    RovizeRudStageTimings expected;
    expected.albert = 3;
    expected.postAlbert = 1;
    expected.decoder = 7;
    expected.generator = 4;
    expected.nativeSource = 1;
    // The whole structure is compared, so stages without a key must keep their default time.
    EXPECT_EQ(RovizeRudModelStore::foldV3Timings(times), expected);

    // The entries of 100 must not be counted anywhere, and their size makes a wrong match obvious:
    // a plain prefix test would turn albert's 1 + 2 = 3 into 103 through AlbertX.
    const std::map<std::string, double> every{
        {"Albert", 1},  {"Albert_16", 2}, {"Alignment", 3}, {"Prosody", 4},    {"Noise", 5},
        {"Vocoder", 6}, {"Tail", 7},      {"Decoder", 100}, {"Decoders", 100}, {"AlbertX", 100},
    };
    const auto folded = RovizeRudModelStore::foldV3Timings(every);
    EXPECT_EQ(folded.albert, 3);
    EXPECT_EQ(folded.alignment, 3);
    EXPECT_EQ(folded.prosody, 4);
    EXPECT_EQ(folded.noise, 5);
    EXPECT_EQ(folded.vocoder, 6);
    EXPECT_EQ(folded.tail, 7);
    // The decoder is counted only with a size suffix. A bare "Decoder" is ignored, unlike a bare
    // "Albert", which is added to its sized form.
    EXPECT_EQ(folded.decoder, 0);
}

}  // namespace
}  // namespace sonavex::tests
