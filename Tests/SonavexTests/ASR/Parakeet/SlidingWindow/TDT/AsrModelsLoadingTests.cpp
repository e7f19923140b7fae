// Loading a transducer bundle through the loopback hub or straight from a folder: which
// models load, on which compute units, the optional CTC head and the vocabulary.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ParakeetHubFixture.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModelError.h"
#include "Sonavex/ASR/Parakeet/AsrModelsError.h"
#include "Sonavex/Shared/Download/ModelHub.h"

namespace fs = std::filesystem;
using namespace testsupport::parakeet;
using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;
using sonavex::AsrModels;
using sonavex::AsrModelsError;
using sonavex::AsrModelVersion;
using sonavex::ParakeetEncoderPrecision;
using sonavex::Repo;

namespace {

constexpr auto int8 = ParakeetEncoderPrecision::int8;

MLModelConfiguration configurationOn(MLComputeUnits units, bool lowPrecision) {
    MLModelConfiguration configuration;
    configuration.computeUnits = units;
    configuration.allowLowPrecisionAccumulationOnGPU = lowPrecision;
    return configuration;
}

MLComputeUnits unitsOf(const std::shared_ptr<platform::ml::MLModel>& model) {
    return model->configuration().computeUnits;
}

// Compares the whole detail text, not a part of it. An exception of another type is not caught
// here and fails the test by itself.
void expectLoadingFailure(const std::function<void()>& action, const std::string& detail) {
    try {
        action();
        ADD_FAILURE() << "expected loadingFailed: " << detail;
    } catch (const AsrModelsError& error) {
        EXPECT_EQ(error.errorCase(), AsrModelsError::Case::loadingFailed);
        EXPECT_EQ(error.detail(), detail);
    }
}

class AsrModelsLoadingTest : public sonavex::tests::ParakeetHubFixture {
  protected:
    // Always passes the version's default cache folder. Since load downloads missing models
    // itself, a test only has to publish a version before calling this.
    AsrModels load(AsrModelVersion version,
                   const std::optional<MLModelConfiguration>& configuration = std::nullopt,
                   std::optional<MLComputeUnits> encoderUnits = std::nullopt,
                   ParakeetEncoderPrecision precision = int8) {
        return AsrModels::load(AsrModels::defaultCacheDirectory(version), configuration, version,
                               precision, encoderUnits, progress.handler());
    }

    // A compiled CTC head model folder.
    void writeCtcHead(const fs::path& folder, const std::string& registeredName = loadableModel) {
        // Passing a name that nobody registered gives a head that is found on disk but cannot be
        // loaded.
        platform::ml::writeProgrammaticModelFolder(folder / "CtcHead.mlmodelc", registeredName);
    }

    ProgressLog progress;
};

}  // namespace

TEST_F(AsrModelsLoadingTest, EveryVersionLoadsItsModelsOnTheirComputeUnits) {
    for (const auto version : sonavex::allCases<AsrModelVersion>()) {
        SCOPED_TRACE(std::string(sonavex::toString(version)));
        publish(version);
        // The closing success message is the same for every version, so messages from the previous
        // pass must not be left to match.
        capture.clear();

        const auto bundle = load(version);

        // A fused version has its encoder inside the preprocessor model. That is why its
        // preprocessor runs on the configured units and its encoder pointer is null, while a split
        // version keeps the preprocessor on the CPU and has a separate encoder.
        const bool fused = sonavex::hasFusedEncoder(version);
        const auto files = AsrModels::getModelFileNames(version, int8);
        EXPECT_EQ(bundle.version, version);
        EXPECT_EQ(bundle.vocabulary, numberedVocabulary(version));
        // No configuration was passed, so these are the defaults, the same values that
        // defaultConfiguration() returns.
        EXPECT_EQ(bundle.configuration.computeUnits, MLComputeUnits::cpuAndNeuralEngine);
        EXPECT_TRUE(bundle.configuration.allowLowPrecisionAccumulationOnGPU);
        EXPECT_EQ(unitsOf(bundle.preprocessor),
                  fused ? MLComputeUnits::cpuAndNeuralEngine : MLComputeUnits::cpuOnly);
        EXPECT_EQ(bundle.encoder == nullptr, fused);
        if (!fused) {
            EXPECT_EQ(unitsOf(bundle.encoder), MLComputeUnits::cpuAndNeuralEngine);
            EXPECT_TRUE(loggedIn("AsrModels", "Loaded " + files.encoder +
                                                  " with compute units: cpuAndNeuralEngine"));
        }
        EXPECT_EQ(unitsOf(bundle.decoder), MLComputeUnits::cpuAndNeuralEngine);
        EXPECT_EQ(unitsOf(bundle.joint), MLComputeUnits::cpuAndNeuralEngine);
        // Holds for the fused version too: publishing it provides no head, and a missing head does
        // not stop the load.
        EXPECT_FALSE(bundle.ctcHead);
        EXPECT_EQ(bundle.usesSplitFrontend(), !fused);
        EXPECT_TRUE(loggedIn("AsrModels", "Loading ASR models from: " +
                                              AsrModels::defaultCacheDirectory(version).string()));
        EXPECT_TRUE(
            loggedIn("AsrModels", std::string("Loaded Preprocessor.mlmodelc with compute units: ") +
                                      (fused ? "cpuAndNeuralEngine" : "cpuOnly")));
        EXPECT_TRUE(loggedIn("AsrModels", "Loaded " + files.joint));
        EXPECT_TRUE(loggedIn("AsrModels",
                             "Successfully loaded all ASR models with optimized compute units"));
    }
    EXPECT_FALSE(progress.values.empty());
}

TEST_F(AsrModelsLoadingTest, TheCallerChoosesTheEncoderUnitsAndTheOthersFollowTheConfiguration) {
    publish(AsrModelVersion::ultra);
    publish(AsrModelVersion::tdtCtc110m);
    // Differs from the default units, from the encoder override and from the preprocessor's CPU
    // pinning, so each expectation below shows where a model's units came from.
    const auto configuration = configurationOn(MLComputeUnits::cpuAndGPU, false);

    const auto split = load(AsrModelVersion::ultra, configuration, MLComputeUnits::all);
    // The split preprocessor stays on the CPU even though the caller's configuration asks for the
    // GPU.
    EXPECT_EQ(unitsOf(split.preprocessor), MLComputeUnits::cpuOnly);
    EXPECT_EQ(unitsOf(split.encoder), MLComputeUnits::all);
    EXPECT_EQ(unitsOf(split.decoder), MLComputeUnits::cpuAndGPU);
    EXPECT_EQ(unitsOf(split.joint), MLComputeUnits::cpuAndGPU);
    EXPECT_EQ(split.configuration.computeUnits, MLComputeUnits::cpuAndGPU);
    EXPECT_FALSE(split.configuration.allowLowPrecisionAccumulationOnGPU);

    // Without an override the encoder falls back to the units of the configuration, not to the
    // default ones.
    const auto encoderFollows = load(AsrModelVersion::ultra, configuration);
    EXPECT_EQ(unitsOf(encoderFollows.encoder), MLComputeUnits::cpuAndGPU);

    // The encoder override has no effect on a fused version: its preprocessor takes cpuAndGPU from
    // the configuration and not the requested all.
    const auto fused = load(AsrModelVersion::tdtCtc110m, configuration, MLComputeUnits::all);
    EXPECT_EQ(unitsOf(fused.preprocessor), MLComputeUnits::cpuAndGPU);
    EXPECT_FALSE(fused.encoder);
}

TEST_F(AsrModelsLoadingTest, CIChangesOnlyTheOptimizedConfigurationNeverTheLoadingPath) {
    publish(AsrModelVersion::ultra);
    // The variable belongs to the whole process, so it is unset again after the loop. Both passes
    // expect the same units from load; only optimizedConfiguration() may differ.
    for (const bool onCI : {false, true}) {
        SCOPED_TRACE(onCI ? "CI set" : "CI unset");
        if (onCI) {
            ::setenv("CI", "", 1);  // any value, even an empty one
        } else {
            ::unsetenv("CI");
        }

        const auto bundle = load(AsrModelVersion::ultra);

        EXPECT_EQ(unitsOf(bundle.preprocessor), MLComputeUnits::cpuOnly);
        EXPECT_EQ(unitsOf(bundle.encoder), MLComputeUnits::cpuAndNeuralEngine);
        EXPECT_EQ(unitsOf(bundle.decoder), MLComputeUnits::cpuAndNeuralEngine);
        EXPECT_EQ(unitsOf(bundle.joint), MLComputeUnits::cpuAndNeuralEngine);
        for (const bool fp16 : {false, true}) {
            const auto optimized = AsrModels::optimizedConfiguration(fp16);
            // The variable moves the work to the CPU only, while the low precision flag passes
            // through unchanged in either case.
            EXPECT_EQ(optimized.computeUnits,
                      onCI ? MLComputeUnits::cpuOnly : MLComputeUnits::cpuAndNeuralEngine);
            EXPECT_EQ(optimized.allowLowPrecisionAccumulationOnGPU, fp16);
        }
    }
    ::unsetenv("CI");
    EXPECT_TRUE(AsrModels::optimizedPredictionOptions().outputBackings.empty());
    const auto defaults = AsrModels::defaultConfiguration();
    EXPECT_EQ(defaults.computeUnits, MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(defaults.allowLowPrecisionAccumulationOnGPU);
}

TEST_F(AsrModelsLoadingTest, AFolderOfAnotherNameLoadsTheVersionsFolderBesideIt) {
    publish(AsrModelVersion::tdtJa);

    const auto bundle = AsrModels::load(models() / "whatever", std::nullopt, AsrModelVersion::tdtJa,
                                        int8, std::nullopt, {});

    EXPECT_EQ(bundle.version, AsrModelVersion::tdtJa);
    // The models went into the version's own folder next to the given path, and the given folder
    // was never created.
    EXPECT_TRUE(platform::files::fileExists(models() / "parakeet-ja/Jointerv2.mlmodelc"));
    EXPECT_FALSE(platform::files::fileExists(models() / "whatever"));
}

TEST_F(AsrModelsLoadingTest, TheV3PrecisionIsTheHubVariantAndPicksTheEncoder) {
    // Only the int4 encoder is published, so a load that asked for another precision could not
    // complete.
    publish(AsrModelVersion::v3, {.encoderPrecision = ParakeetEncoderPrecision::int4});

    const auto bundle =
        load(AsrModelVersion::v3, std::nullopt, std::nullopt, ParakeetEncoderPrecision::int4);

    EXPECT_TRUE(bundle.encoder);
    EXPECT_TRUE(loggedIn("AsrModels", "Loaded EncoderInt4.mlmodelc with compute units: "));
    EXPECT_EQ(requestsEndingWith("EncoderInt4.mlmodelc/coremldata.bin"), 1u);
    // Only v3 has its precision turned into a hub variant here; for ultra the result is empty
    // whatever precision is passed.
    EXPECT_EQ(AsrModels::hubVariant(AsrModelVersion::v3, ParakeetEncoderPrecision::int8V2),
              "int8-v2");
    EXPECT_EQ(AsrModels::hubVariant(AsrModelVersion::ultra, ParakeetEncoderPrecision::int4),
              std::nullopt);
}

TEST_F(AsrModelsLoadingTest, TheFusedVersionLoadsWithoutACtcHeadWhenNoneCanBeHad) {
    publish(AsrModelVersion::tdtCtc110m);
    // Fetches the models while the hub can still be reached. Once offline, the head is the only
    // thing the load below lacks, so its absence alone is being tested.
    AsrModels::download(std::nullopt, false, AsrModelVersion::tdtCtc110m, int8, {});
    sonavex::ModelHub::setOfflineMode(true);
    capture.clear();

    const auto bundle = load(AsrModelVersion::tdtCtc110m);

    EXPECT_FALSE(bundle.ctcHead);
    // A head that cannot be had is logged and left null; the load goes on and succeeds.
    EXPECT_TRUE(loggedIn("AsrModels", "CTC head model not available: "));
    EXPECT_TRUE(
        loggedIn("AsrModels", "Successfully loaded all ASR models with optimized compute units"));
}

TEST_F(AsrModelsLoadingTest, TheFusedVersionsCtcHeadComesFromItsFolderOrTheCtcRepository) {
    publish(AsrModelVersion::tdtCtc110m);
    const auto folder = AsrModels::defaultCacheDirectory(AsrModelVersion::tdtCtc110m);
    const auto configuration = configurationOn(MLComputeUnits::cpuAndGPU, true);

    // The head is written before any model has been downloaded. The load then adds the models
    // beside it, which works only as long as an unforced download leaves existing contents alone.
    writeCtcHead(folder);
    const auto local = load(AsrModelVersion::tdtCtc110m, configuration);
    ASSERT_TRUE(local.ctcHead);
    EXPECT_EQ(unitsOf(local.ctcHead), MLComputeUnits::cpuAndGPU);
    EXPECT_TRUE(loggedIn("AsrModels", "[Beta] Loaded CTC head model from local directory"));

    // Replaces the working head with one that is present but cannot be loaded, which forces the
    // fallback to the CTC repository. That repository is published only now, so the first load
    // could not have used it.
    writeCtcHead(folder, "a model nobody registered");
    for (const auto* name :
         {"MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc", "CtcHead.mlmodelc"}) {
        publishModel(Repo::parakeetCtc110m, name);
    }
    const auto remote = load(AsrModelVersion::tdtCtc110m, configuration);
    ASSERT_TRUE(remote.ctcHead);
    // Both messages are expected from one load: the local head is tried and fails first, then the
    // copy from the repository is taken.
    EXPECT_TRUE(loggedIn("AsrModels", "CTC head model found but failed to load: " +
                                          (folder / "CtcHead.mlmodelc").string()));
    EXPECT_TRUE(loggedIn("AsrModels", "[Beta] Loaded CTC head model from HF repo"));
    EXPECT_TRUE(
        platform::files::fileExists(models() / "parakeet-ctc-110m-coreml/CtcHead.mlmodelc"));
}

TEST_F(AsrModelsLoadingTest, OtherVersionsNeverTakeACtcHead) {
    publish(AsrModelVersion::ultra);
    // A head that can be loaded lies in the right place, so only the version keeps it out.
    // loadLocal differs here and takes a head for other versions too.
    writeCtcHead(AsrModels::defaultCacheDirectory(AsrModelVersion::ultra));

    EXPECT_FALSE(load(AsrModelVersion::ultra).ctcHead);
}

TEST_F(AsrModelsLoadingTest, ABadVocabularyEndsTheLoadAfterTheModels) {
    publish(AsrModelVersion::ultra);
    // Overwrites the published vocabulary with incomplete JSON, so the parser itself fails.
    served.write(std::string(remotePath(Repo::parakeetUltra)) + "/parakeet_vocab.json", "{");

    expectLoadingFailure([&] { load(AsrModelVersion::ultra); }, "Vocabulary parsing failed");
    // The joint model was already loaded when the error came, which shows that load reads the
    // vocabulary last.
    EXPECT_TRUE(loggedIn("AsrModels", "Loaded JointDecisionv3.mlmodelc"));
    EXPECT_TRUE(loggedIn("AsrModels", "Failed to load or parse vocabulary file at "));

    // Valid JSON this time, but with a number where a token is expected, so parsing succeeds and
    // the format check fails.
    served.write(std::string(remotePath(Repo::parakeetUltra)) + "/parakeet_vocab.json", "[1]");
    // The forced download is needed because the cached copy still holds the first bad text; an
    // unforced one would find every file present and keep it.
    AsrModels::download(std::nullopt, true, AsrModelVersion::ultra, int8, {});
    expectLoadingFailure([&] { load(AsrModelVersion::ultra); },
                         "Vocabulary file has unexpected format");

    // The hub still serves this file, yet load reports it as missing. With the models in place,
    // load does not fetch a lone vocabulary, whereas download does.
    fs::remove(AsrModels::defaultCacheDirectory(AsrModelVersion::ultra) / "parakeet_vocab.json");
    try {
        load(AsrModelVersion::ultra);
        ADD_FAILURE() << "expected modelNotFound";
    } catch (const AsrModelsError& error) {
        EXPECT_EQ(error.errorCase(), AsrModelsError::Case::modelNotFound);
        EXPECT_EQ(error.name(), "parakeet_vocab.json");
    }
}

TEST_F(AsrModelsLoadingTest, TheConvenienceLoadersUseTheDefaultFolders) {
    publish(AsrModelVersion::v2);
    publish(AsrModelVersion::v3);

    const auto downloaded = AsrModels::downloadAndLoad(std::nullopt, std::nullopt,
                                                       AsrModelVersion::v2, int8, std::nullopt, {});
    EXPECT_EQ(downloaded.version, AsrModelVersion::v2);
    EXPECT_TRUE(AsrModels::isModelValid(AsrModelVersion::v2, int8));

    // Everything for v2 is cached by now, so loadFromCache must not add a single request.
    const auto requests = hub.requests().size();
    EXPECT_EQ(AsrModels::loadFromCache(std::nullopt, AsrModelVersion::v2, std::nullopt, {}).version,
              AsrModelVersion::v2);
    EXPECT_EQ(hub.requests().size(), requests);

    // No version is passed to this call, and the loader settles on v3.
    const auto recovered =
        AsrModels::loadWithAutoRecovery(std::nullopt, std::nullopt, std::nullopt, {});
    EXPECT_EQ(recovered.version, AsrModelVersion::v3);
    EXPECT_TRUE(
        platform::files::fileExists(models() / "parakeet-tdt-0.6b-v3/JointDecisionv3.mlmodelc"));
}

TEST_F(AsrModelsLoadingTest, ValidationLoadsEachModelAndNamesTheFirstThatFails) {
    // Nothing has been downloaded yet. Validation answers false and logs the reason; it neither
    // throws nor fetches the files.
    EXPECT_FALSE(AsrModels::isModelValid(AsrModelVersion::ultra, int8));
    EXPECT_TRUE(loggedIn("AsrModels", "Model validation failed: model files not found"));

    publish(AsrModelVersion::ultra);
    publish(AsrModelVersion::tdtCtc110m);
    AsrModels::download(std::nullopt, false, AsrModelVersion::ultra, int8, {});
    AsrModels::download(std::nullopt, false, AsrModelVersion::tdtCtc110m, int8, {});
    EXPECT_TRUE(AsrModels::isModelValid(AsrModelVersion::ultra, int8));
    EXPECT_TRUE(AsrModels::isModelValid(AsrModelVersion::tdtCtc110m, int8));

    // The encoder's folder is still there, so a check for files alone would pass. Only loading the
    // model reveals that it is broken, and the log names it by its role and not by its file name.
    platform::ml::writeProgrammaticModelFolder(
        AsrModels::defaultCacheDirectory(AsrModelVersion::ultra) / "Encoder.mlmodelc",
        "a model nobody registered");
    EXPECT_FALSE(AsrModels::isModelValid(AsrModelVersion::ultra, int8));
    EXPECT_TRUE(loggedIn("AsrModels", "Model validation failed: Encoder - "));
}

TEST(AsrModelsLoadLocalTest, EveryVersionLoadsFromTheFolderItself) {
    const auto configuration = configurationOn(MLComputeUnits::cpuAndGPU, false);
    for (const auto version : sonavex::allCases<AsrModelVersion>()) {
        SCOPED_TRACE(std::string(sonavex::toString(version)));
        testsupport::TemporaryDirectory root;
        // The folder name matches no version. loadLocal must read this very folder, where load
        // would have turned to one named after the version.
        writeParakeetModelFolder(root / "anywhere", version);

        const auto bundle = AsrModels::loadLocal(root / "anywhere", version, configuration, int8,
                                                 MLComputeUnits::all);

        const bool fused = sonavex::hasFusedEncoder(version);
        EXPECT_EQ(bundle.version, version);
        EXPECT_EQ(bundle.vocabulary, numberedVocabulary(version));
        EXPECT_EQ(unitsOf(bundle.preprocessor),
                  fused ? MLComputeUnits::cpuAndGPU : MLComputeUnits::cpuOnly);
        EXPECT_EQ(bundle.encoder == nullptr, fused);
        if (!fused) {
            EXPECT_EQ(unitsOf(bundle.encoder), MLComputeUnits::all);
        }
        EXPECT_EQ(unitsOf(bundle.decoder), MLComputeUnits::cpuAndGPU);
        EXPECT_EQ(unitsOf(bundle.joint), MLComputeUnits::cpuAndGPU);
        // The flag given by the caller reaches the single models, not only the configuration
        // stored in the bundle.
        EXPECT_FALSE(bundle.joint->configuration().allowLowPrecisionAccumulationOnGPU);
        EXPECT_FALSE(bundle.ctcHead);
    }
}

TEST(AsrModelsLoadLocalTest, AVocabularyWithAGapBelowTheBlankIsRefusedBeforeAnyModelLoads) {
    testsupport::TemporaryDirectory root;
    auto vocabulary = numberedVocabulary(AsrModelVersion::v2);
    // Leaves a hole in the middle of the token IDs: 511 and 513 are still there, but 512 has no
    // token. The IDs below the blank must be complete.
    vocabulary.erase(512);
    writeParakeetModelFolder(
        root.path(), AsrModelVersion::v2,
        {.vocabularyFormat = VocabularyFormat::idObject, .vocabulary = vocabulary});
    // Tells the order of the checks. If models were loaded first, the missing encoder would give
    // modelNotFound; getting the vocabulary error proves that the vocabulary is checked before
    // them.
    fs::remove_all(root / "Encoder.mlmodelc");

    expectLoadingFailure(
        [&] {
            AsrModels::loadLocal(root.path(), AsrModelVersion::v2, std::nullopt, int8,
                                 std::nullopt);
        },
        "Local vocabulary must contain every token before the blank ID");
}

TEST(AsrModelsLoadLocalTest, AMissingModelIsNamedWithItsLocation) {
    testsupport::TemporaryDirectory root;
    writeParakeetModelFolder(root.path(), AsrModelVersion::tdtJa);
    fs::remove_all(root / "Decoderv2.mlmodelc");

    try {
        AsrModels::loadLocal(root.path(), AsrModelVersion::tdtJa, std::nullopt, int8, std::nullopt);
        ADD_FAILURE() << "expected modelNotFound";
    } catch (const AsrModelsError& error) {
        EXPECT_EQ(error.errorCase(), AsrModelsError::Case::modelNotFound);
        EXPECT_EQ(error.name(), "Decoderv2.mlmodelc");
        // The location is the full path of the missing model itself, not just the folder that was
        // searched.
        EXPECT_EQ(error.location(), root / "Decoderv2.mlmodelc");
    }
}

TEST(AsrModelsLoadLocalTest, ALocalCtcHeadLoadsForAnyVersionAndABrokenOneFailsTheLoad) {
    // The prediction function returns no features, which is enough because the test only loads the
    // head and never runs it.
    platform::ml::registerProgrammaticModel(
        "local-ctc-head", {{}, [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
                               return platform::ml::MLFeatureDictionary{};
                           }});
    testsupport::TemporaryDirectory root;
    writeParakeetModelFolder(root.path(), AsrModelVersion::v2);
    platform::ml::writeProgrammaticModelFolder(root / "CtcHead.mlmodelc", "local-ctc-head");

    const auto bundle =
        AsrModels::loadLocal(root.path(), AsrModelVersion::v2,
                             configurationOn(MLComputeUnits::cpuAndGPU, true), int8, std::nullopt);
    // A v2 bundle gets its head here, on the units of the configuration, although load would
    // ignore one for a version that is not fused.
    ASSERT_TRUE(bundle.ctcHead);
    EXPECT_EQ(unitsOf(bundle.ctcHead), MLComputeUnits::cpuAndGPU);

    platform::ml::writeProgrammaticModelFolder(root / "CtcHead.mlmodelc",
                                               "a model nobody registered");
    // Unlike load, which logs a broken head and looks elsewhere, loadLocal has no fallback. The
    // platform's own MLModelError comes through and is not wrapped in an AsrModelsError.
    EXPECT_THROW(
        AsrModels::loadLocal(root.path(), AsrModelVersion::v2, std::nullopt, int8, std::nullopt),
        platform::ml::MLModelError);
}
