// The Supertonic-3 downloads, configuration, voices and model store over the loopback hub:
// each variant's files and units, a warm cache without requests, the buckets loaded on first
// use, "tts.json" read or refused, voice files fetched alone and checked, and the failures of
// missing, unloadable and half-loaded models.

#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3ModelStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3ResourceDownloader.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "SonavexTestSupport/ScriptedSupertonic3Models.h"
#include "TestSupport/Failures.h"
#include "TestSupport/ModelLoadRecorder.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace supertonic3_model_store_tests {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using Estimator = Supertonic3VectorEstimator;
using Quantization = Supertonic3Quantization;
using testsupport::failureOf;
using testsupport::supertonic3::supertonic3VoiceFile;

// Gives the tests two separate trees: the folder the loopback hub serves, and a local cache under
// `work`. A test that publishes to the first goes through a download. One that starts from
// warmRoot() finds its files on disk. The load recorder and the log capture live as long as the
// test, so what they hold adds up over all the stores a test makes.
class Supertonic3StoreTest : public ModelHubFixture {
  protected:
    void publishRepository() {
        models.writeRepository(served.path() / std::string(remotePath(Repo::supertonic3)));
    }
    void publishVoice(const std::string& name, const std::string& contents) {
        publishFile(Repo::supertonic3, "voice_styles/" + name + ".json", contents);
    }
    // A cache that holds every file already.
    fs::path warmRoot() {
        models.writeRepository(root() / "supertonic-3");
        return root();
    }
    fs::path root() const { return work.path() / "models"; }
    fs::path repository() const { return root() / "supertonic-3"; }
    // Matches a part of the line, because messages such as the load time end in a value that
    // differs from run to run.
    bool storeLogged(std::string_view text) const {
        for (const auto& line : capture.messages("Supertonic3ModelStore")) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // Compares only the last path component, so a bucket inside "VectorEstimatorVariants" is found
    // by its folder name alone. The count covers the whole test, not one store.
    int loadsOf(const std::string& folderName) const {
        int count = 0;
        for (const auto& load : recorder.loads()) {
            count += load.path.filename() == folderName ? 1 : 0;
        }
        return count;
    }

    testsupport::supertonic3::ScriptedSupertonic3Models models{"supertonic3-store"};
    testsupport::TemporaryDirectory work;
    testsupport::ModelLoadRecorder recorder;
};

TEST_F(Supertonic3StoreTest, EachVariantDownloadsThenLoadsFromTheCacheWithoutARequest) {
    publishRepository();
    struct Case {
        Estimator estimator;
        const char* estimatorFolder;
        // Empty means that loadIfNeeded() must not have loaded this estimator at all, which is the
        // case for buckets.
        std::optional<MLComputeUnits> estimatorUnits;
    };
    // All three stores ask for the CPU and Neural Engine, yet the int6 dynamic estimator is
    // expected on the CPU and GPU. The units of the estimator therefore depend on its variant,
    // while the shared models take the requested ones.
    const Case cases[] = {
        {Estimator::fp16Dynamic(), "VectorEstimator.mlmodelc", MLComputeUnits::cpuAndNeuralEngine},
        {Estimator::dynamic(Quantization::int6), "VectorEstimator_int6.mlmodelc",
         MLComputeUnits::cpuAndGPU},
        {Estimator::aneBucketed(Quantization::int8), "VectorEstimator_L128_int8.mlmodelc",
         std::nullopt},
    };
    for (const auto& [estimator, estimatorFolder, estimatorUnits] : cases) {
        SCOPED_TRACE(estimatorFolder);
        // Each variant must start from an empty cache. Otherwise the shared models left by the
        // case before would already be there, and the download would not be exercised in full.
        fs::remove_all(root());
        Supertonic3ModelStore store(root(), MLComputeUnits::cpuAndNeuralEngine, estimator);
        store.loadIfNeeded();
        EXPECT_EQ(store.repoDir(), repository());
        EXPECT_EQ(store.unicodeIndexerURL(), repository() / "unicode_indexer.json");
        for (const char* shared :
             {"TextEncoder.mlmodelc", "DurationPredictor.mlmodelc", "Vocoder.mlmodelc"}) {
            EXPECT_EQ(recorder.unitsOf(shared), MLComputeUnits::cpuAndNeuralEngine) << shared;
        }
        // The three folder names differ, so a load recorded in an earlier turn of the loop cannot
        // satisfy or spoil this check.
        EXPECT_EQ(recorder.unitsOf(estimatorFolder), estimatorUnits);
        EXPECT_TRUE(storeLogged("Supertonic-3 models loaded in "));

        // The count is taken after the first store has finished downloading. A second store over
        // the same root must load all its models and leave the count as it was.
        const auto requests = hub.requests().size();
        Supertonic3ModelStore warm(root(), MLComputeUnits::cpuAndNeuralEngine, estimator);
        warm.loadIfNeeded();
        EXPECT_EQ(hub.requests().size(), requests);
        EXPECT_NE(warm.textEncoder(), nullptr);
        EXPECT_NE(warm.durationPredictor(), nullptr);
        EXPECT_NE(warm.vocoder(), nullptr);
    }
    // The cache line comes from the downloader and not from the store, so it is looked up under
    // the downloader's own log category.
    const auto lines = capture.messages("Supertonic3ResourceDownloader");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Supertonic-3 assets found in cache at " + repository().string()),
              lines.end());
}

// A bucket is chosen by rounding the latent length up to 128, 256 or 512, and its model is loaded
// at the first request that needs it.
TEST_F(Supertonic3StoreTest, BucketsAreTheSmallestFittingLoadedOnceAndRefusedPast512) {
    Supertonic3ModelStore store(warmRoot(), MLComputeUnits::all,
                                Estimator::aneBucketed(Quantization::int4));
    store.loadIfNeeded();
    EXPECT_EQ(loadsOf("VectorEstimator_L128_int4.mlmodelc"), 0);
    // The limits are inclusive: 128 stays in the first bucket, while 129 moves to 256. Several
    // lengths share a bucket, so the seven requests must cause only three loads.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {40, 128}, {1, 128}, {128, 128}, {129, 256}, {256, 256}, {300, 512}, {512, 512}};
    for (const auto& [length, bucket] : cases) {
        const auto choice = store.vectorEstimator(length);
        EXPECT_EQ(choice.paddedLength, bucket) << length;
        EXPECT_NE(choice.model, nullptr);
    }
    for (const char* folder :
         {"VectorEstimator_L128_int4.mlmodelc", "VectorEstimator_L256_int4.mlmodelc",
          "VectorEstimator_L512_int4.mlmodelc"}) {
        EXPECT_EQ(loadsOf(folder), 1) << folder;
        // The store was made with all units allowed, but the buckets are still placed on the CPU
        // and Neural Engine.
        EXPECT_EQ(recorder.unitsOf(folder), MLComputeUnits::cpuAndNeuralEngine) << folder;
    }
    // One past the largest bucket has nothing to round up to. The error names the length, the
    // limit and the way out, which is a dynamic estimator.
    EXPECT_EQ(failureOf<Supertonic3Error>([&] { store.vectorEstimator(513); }),
              Supertonic3Error::inferenceFailed(
                  "vector_estimator",
                  "latent length 513 exceeds largest ANE bucket 512; use a dynamic "
                  "VectorEstimator"));
}

// A request for the CPU alone overrides the placement that the variants otherwise choose for
// themselves, both for a dynamic estimator and for a bucket loaded later.
TEST_F(Supertonic3StoreTest, CpuOnlyRunsEveryVectorEstimatorOnTheCpu) {
    const fs::path base = warmRoot();
    Supertonic3ModelStore dynamic(base, MLComputeUnits::cpuOnly,
                                  Estimator::dynamic(Quantization::int8));
    dynamic.loadIfNeeded();
    EXPECT_EQ(recorder.unitsOf("VectorEstimator_int8.mlmodelc"), MLComputeUnits::cpuOnly);
    // A dynamic estimator takes the length as it is, so 700 comes back unpadded although it is
    // past the largest bucket.
    EXPECT_EQ(dynamic.vectorEstimator(700).paddedLength, 700);
    Supertonic3ModelStore bucketed(base, MLComputeUnits::cpuOnly,
                                   Estimator::aneBucketed(Quantization::int6));
    bucketed.loadIfNeeded();
    // The request is what loads the model: 200 rounds up to 256, so the L256 folder is the one to
    // look for in the recorder.
    bucketed.vectorEstimator(200);
    EXPECT_EQ(recorder.unitsOf("VectorEstimator_L256_int6.mlmodelc"), MLComputeUnits::cpuOnly);
}

TEST_F(Supertonic3StoreTest, ConfigIsReadOrRefusedWithAWarningAndTheDefaults) {
    struct Case {
        std::string json;
        Supertonic3Config config;
        bool warned;
    };
    const Supertonic3Config defaults = Supertonic3Config::defaults();
    // Builds a whole document around the keys under test. The extra "other" key is in every
    // document made here, including the accepted one, so unknown keys must not cause a refusal.
    const auto withKeys = [](const std::string& ae, const std::string& ttl) {
        return R"({"ae": {)" + ae + R"(}, "ttl": {)" + ttl + R"(}, "other": [1]})";
    };
    // Only the first document is taken. The others have a missing key, a zero, a negative rate, a
    // latent dimension that reaches 12,000,000,000 once multiplied by its factor of 6, a number
    // written as a string, and text cut off in the middle. Each falls back to the complete
    // defaults, so valid keys beside a bad one are dropped too.
    const Case cases[] = {
        {withKeys(R"("sample_rate": 24000, "base_chunk_size": 256)",
                  R"("chunk_compress_factor": 4, "latent_dim": 32)"),
         {{24000, 256}, {4, 32}},
         false},
        {withKeys(R"("sample_rate": 24000, "base_chunk_size": 256)",
                  R"("chunk_compress_factor": 4)"),
         defaults, true},
        {withKeys(R"("sample_rate": 24000, "base_chunk_size": 0)",
                  R"("chunk_compress_factor": 4, "latent_dim": 32)"),
         defaults, true},
        {withKeys(R"("sample_rate": -44100, "base_chunk_size": 512)",
                  R"("chunk_compress_factor": 6, "latent_dim": 24)"),
         defaults, true},
        {withKeys(R"("sample_rate": 44100, "base_chunk_size": 512)",
                  R"("chunk_compress_factor": 6, "latent_dim": 2000000000)"),
         defaults, true},
        {withKeys(R"("sample_rate": "44100", "base_chunk_size": 512)",
                  R"("chunk_compress_factor": 6, "latent_dim": 24)"),
         defaults, true},
        {std::string("{\"ae\": "), defaults, true},
    };
    for (const auto& [json, config, warned] : cases) {
        SCOPED_TRACE(json);
        const fs::path base = warmRoot();
        platform::files::writeAtomically(repository() / "tts.json", json);
        // A capture for each case keeps a warning logged for an earlier document from being
        // counted for this one.
        platform::log::ScopedLogCapture own;
        Supertonic3ModelStore store(base, MLComputeUnits::cpuOnly, Estimator::fp16Dynamic());
        // The file is already on disk, but it is read only by loadIfNeeded(). Until then the store
        // answers with the defaults.
        EXPECT_EQ(store.config(), defaults);
        store.loadIfNeeded();
        EXPECT_EQ(store.config(), config);
        bool warning = false;
        for (const auto& line : own.messages("Supertonic3ModelStore")) {
            // The text between the parentheses depends on the decoding error, so only the fixed
            // start and end are compared.
            warning = warning || (line.starts_with("Failed to decode tts.json (") &&
                                  line.ends_with("); using compile-time defaults"));
        }
        EXPECT_EQ(warning, warned);
    }
}

TEST_F(Supertonic3StoreTest, ModelsAreAskedForOnlyOnceLoadedAndUnloadKeepsFolderAndConfig) {
    platform::files::writeAtomically(
        warmRoot() / "supertonic-3/tts.json",
        R"({"ae": {"sample_rate": 24000, "base_chunk_size": 256}, "ttl": {"chunk_compress_factor": 4, "latent_dim": 32}})");
    // The cache is complete at this point, so the errors below come from the store not being
    // loaded and not from missing files.
    Supertonic3ModelStore store(root(), MLComputeUnits::cpuOnly,
                                Estimator::dynamic(Quantization::int4));
    // The accessors do not load on demand. Even the two that only give paths fail before the first
    // load.
    for (const auto& ask : std::vector<std::function<void()>>{
             [&] { store.textEncoder(); }, [&] { store.durationPredictor(); },
             [&] { store.vocoder(); }, [&] { store.vectorEstimator(10); }, [&] { store.repoDir(); },
             [&] { store.unicodeIndexerURL(); }}) {
        EXPECT_EQ(failureOf<Supertonic3Error>(ask), Supertonic3Error::notInitialized());
    }
    store.loadIfNeeded();
    // Unloading drops the models but not what was learned about the repository: the folder and the
    // 24,000 Hz read from the file stay, and the store can be loaded again.
    store.unload();
    EXPECT_EQ(failureOf<Supertonic3Error>([&] { store.textEncoder(); }),
              Supertonic3Error::notInitialized());
    EXPECT_EQ(failureOf<Supertonic3Error>([&] { store.vectorEstimator(10); }),
              Supertonic3Error::notInitialized());
    EXPECT_EQ(store.repoDir(), repository());
    EXPECT_EQ(store.config().ae.sampleRate, 24000);
    store.loadIfNeeded();
    EXPECT_NE(store.vocoder(), nullptr);
}

TEST_F(Supertonic3StoreTest, MissingAndUnloadableModelsAreNamedAndAHalfLoadIsFinishedLater) {
    const fs::path base = warmRoot();
    Supertonic3ModelStore store(base, MLComputeUnits::cpuOnly,
                                Estimator::aneBucketed(Quantization::int4));
    // The vocoder names no model the runtime knows: the two loaded before it stay loaded.
    platform::ml::writeProgrammaticModelFolder(repository() / "Vocoder.mlmodelc", "no-such-model");
    const auto corrupted = failureOf<Supertonic3Error>([&] { store.loadIfNeeded(); });
    EXPECT_EQ(corrupted.errorCase(), Supertonic3Error::Case::corruptedModel);
    // The first value of the error is the folder name of the model that failed, which tells it
    // apart from the models loaded before it.
    EXPECT_EQ(corrupted.values().front(), "Vocoder.mlmodelc");
    EXPECT_NE(store.textEncoder(), nullptr);

    platform::ml::writeProgrammaticModelFolder(repository() / "Vocoder.mlmodelc",
                                               "supertonic3-store-vocoder");
    // The same store is asked again after its failure. A failed load must not mark it as loaded,
    // or the vocoder would stay missing.
    store.loadIfNeeded();
    EXPECT_NE(store.vocoder(), nullptr);

    // Removing a bucket after loadIfNeeded() shows that its file is looked for only on request:
    // 200 needs the 256 bucket and fails with the path relative to the repository.
    fs::remove_all(repository() / "VectorEstimatorVariants/VectorEstimator_L256_int4.mlmodelc");
    EXPECT_EQ(failureOf<Supertonic3Error>([&] { store.vectorEstimator(200); }),
              Supertonic3Error::modelFileNotFound(
                  "VectorEstimatorVariants/VectorEstimator_L256_int4.mlmodelc"));
    // The failure is limited to its bucket. A length of 100 fits the 128 one, whose folder is
    // still there.
    EXPECT_EQ(store.vectorEstimator(100).paddedLength, 128);
}

TEST_F(Supertonic3StoreTest, AFailedDownloadIsDownloadFailed) {
    // Nothing was published and the cache is empty, so the load has to go to the hub and fails
    // there. The store must then still count as not initialized.
    Supertonic3ModelStore store(root(), MLComputeUnits::cpuOnly, Estimator::defaultChoice());
    const auto failure = failureOf<Supertonic3Error>([&] { store.loadIfNeeded(); });
    EXPECT_EQ(failure.errorCase(), Supertonic3Error::Case::downloadFailed);
    EXPECT_EQ(failureOf<Supertonic3Error>([&] { store.repoDir(); }),
              Supertonic3Error::notInitialized());
}

TEST_F(Supertonic3StoreTest, AVoiceIsFetchedAloneOnceAndReadOutermostFirst) {
    publishVoice("M1", supertonic3VoiceFile());
    // F2 is on the hub only to show that asking for M1 does not bring it along.
    publishVoice("F2", supertonic3VoiceFile());
    const auto style = Supertonic3ResourceDownloader::loadVoiceStyle(Supertonic3Voice::m1, root());
    // Comparing the whole list proves there was exactly one file request, for M1 and nothing else.
    EXPECT_EQ(requestPaths("/resolve/"),
              std::vector<std::string>{testsupport::LoopbackHub::resolvePath(
                  "Brintel/supertonic-3-coreml", "main", "voice_styles/M1.json")});
    EXPECT_FALSE(fs::exists(repository() / "voice_styles/F2.json"));
    EXPECT_EQ(style.name, "M1");
    EXPECT_EQ(style.ttlDims, (std::vector<std::int64_t>{1, 50, 256}));
    EXPECT_EQ(style.dpDims, (std::vector<std::int64_t>{1, 8, 16}));
    ASSERT_EQ(style.ttlValues.size(), 50u * 256u);
    ASSERT_EQ(style.dpValues.size(), 128u);
    // Checks the first value, one shortly after the 13-value pattern starts again, and the last of
    // the 50 × 256 = 12,800. Index 14, for example, leaves 1 after division by 13 and must be 1/13
    // − 0.5.
    for (const std::size_t index : {std::size_t{0}, std::size_t{14}, std::size_t{12799}}) {
        EXPECT_EQ(style.ttlValues[index], static_cast<float>(index % 13) / 13.0f - 0.5f);
    }

    const auto requests = hub.requests().size();
    // The second call finds the file in the cache, so it returns the same path without adding a
    // request.
    EXPECT_EQ(Supertonic3ResourceDownloader::downloadVoiceStyle(Supertonic3Voice::m1, root()),
              repository() / "voice_styles/M1.json");
    EXPECT_EQ(hub.requests().size(), requests);
    const auto lines = capture.messages("Supertonic3ResourceDownloader");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Supertonic-3 voice M1 found in cache"),
              lines.end());

    // M5 was not published. The call must report the missing file and not return a path to
    // nothing.
    EXPECT_EQ(failureOf<Supertonic3Error>([&] {
                  Supertonic3ResourceDownloader::downloadVoiceStyle(Supertonic3Voice::m5, root());
              }),
              Supertonic3Error::downloadFailed("voice M5 missing after download"));
}

TEST_F(Supertonic3StoreTest, VoiceFilesOfOtherShapesOrValuesAreRefused) {
    const fs::path file = work.path() / "voices/F1.json";
    const std::string path = file.string();
    // Writes the contents over the same file each time, then returns the error from loading it, so
    // every case shares one path in its message.
    const auto failureFor = [&](const std::string& contents) {
        platform::files::createDirectory(file.parent_path());
        platform::files::writeAtomically(file, contents);
        return failureOf<Supertonic3Error>([&] { Supertonic3VoiceStyle::load(file); });
    };
    // Both shapes hold 128 values, so a check of the count alone would let this one through. The
    // dimensions themselves are compared.
    EXPECT_EQ(failureFor(supertonic3VoiceFile({1, 50, 256}, {1, 16, 8})),
              Supertonic3Error::voiceStyleShapeMismatch("style_dp", {1, 8, 16}, {1, 16, 8}));
    // Both styles are wrong here and the error names "style_ttl", so that one is checked first.
    EXPECT_EQ(failureFor(supertonic3VoiceFile({1, 256, 50}, {1, 16, 8})),
              Supertonic3Error::voiceStyleShapeMismatch("style_ttl", {1, 50, 256}, {1, 256, 50}));
    // The dimensions are right, but 100 values stand where they call for 12,800.
    EXPECT_EQ(failureFor(supertonic3VoiceFile({1, 50, 256}, {1, 8, 16}, 100)),
              Supertonic3Error::voiceStyleLoadFailed(
                  path, "style_ttl holds 100 values for dims [1, 50, 256]"));

    // The writer sorts its keys: the first value is the duration style's.
    std::string huge = supertonic3VoiceFile();
    // 1e39 is valid JSON and fits a double, but it is past the largest float, about 3.4e38. The
    // check must therefore hold for the value as a float.
    huge.replace(huge.find("-0.5"), 4, "1e39");
    EXPECT_EQ(failureFor(huge), Supertonic3Error::voiceStyleLoadFailed(
                                    path, "style_dp holds a value that is not finite"));

    const std::string whole = supertonic3VoiceFile();
    // Half a document, a style without its fields, a string among the numbers, and an array at the
    // top level all end in the same error. Its first value is the path and its second starts with
    // "decode: ".
    for (
        const std::string& broken :
        {whole.substr(0, whole.size() / 2), std::string(R"({"style_ttl": {}})"),
         std::string(
             R"({"style_ttl": {"data": [[["x"]]], "dims": [1], "type": "f"}, "style_dp": {"data": [[[1]]], "dims": [1], "type": "f"}})"),
         std::string("[]")}) {
        const auto failure = failureFor(broken);
        EXPECT_EQ(failure.errorCase(), Supertonic3Error::Case::voiceStyleLoadFailed);
        EXPECT_TRUE(failure.values().at(1).starts_with("decode: ")) << failure.what();
    }
    // A file that does not exist is reported as a failed voice load too, so callers have a single
    // case to handle.
    const auto missing = failureOf<Supertonic3Error>(
        [&] { Supertonic3VoiceStyle::load(work.path() / "voices/none.json"); });
    EXPECT_EQ(missing.errorCase(), Supertonic3Error::Case::voiceStyleLoadFailed);
}

}  // namespace supertonic3_model_store_tests
}  // namespace sonavex::tests
