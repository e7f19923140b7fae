// The model bundle as Paraformer and SenseVoice use it: precisions, files, compute units,
// vocabularies in both forms and damaged ones, models found, compiled at each load or missing,
// and the download through the loopback hub with its recovery.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/ASR/Paraformer/ParaformerManager.h"
#include "Sonavex/ASR/Paraformer/ParaformerModels.h"
#include "Sonavex/ASR/SenseVoice/SenseVoiceManager.h"
#include "Sonavex/ASR/SenseVoice/SenseVoiceModels.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "SonavexTests/ASR/Paraformer/RecognizerFolders.h"
#include "SonavexTests/Shared/Download/ModelHubFixture.h"
#include "TestSupport/TemporaryDirectory.h"

namespace fs = std::filesystem;
using namespace sonavex;
using platform::ml::MLComputeUnits;
using sonavex::testing::writeParaformerFolder;
using sonavex::testing::writeSenseVoiceFolder;

namespace {

// Returns the message of the ASRError that load throws, or an empty string if it throws nothing,
// which then fails the caller's comparison. An exception of another type isn't caught here and
// fails the test itself.
std::string loadFailure(const std::function<void()>& load) {
    try {
        load();
    } catch (const ASRError& error) {
        EXPECT_EQ(error.errorCase(), ASRError::Case::processingFailed);
        return error.what();
    }
    return "";
}

// Lists the top level only. Names are sorted because directory iteration has no fixed order and
// the lists are compared whole; a missing folder counts as empty.
std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::ranges::sort(names);
    return names;
}

}  // namespace

// Names are matched exactly, including case, and an unknown one gives no value. The two model
// families accept different sets: fp32 exists for the SenseVoice encoder but not for Paraformer.
TEST(ModelBundleTest, PrecisionsAndTheirFiles) {
    EXPECT_EQ(fromString<ParaformerPrecision>("fp16"), ParaformerPrecision::fp16);
    EXPECT_EQ(fromString<ParaformerPrecision>("int8"), ParaformerPrecision::int8);
    EXPECT_FALSE(fromString<ParaformerPrecision>("fp32").has_value());
    EXPECT_EQ(fromString<SenseVoiceEncoderPrecision>("fp32"), SenseVoiceEncoderPrecision::fp32);
    EXPECT_FALSE(fromString<SenseVoiceEncoderPrecision>("FP16").has_value());

    // Only the encoder and decoder names carry the precision; the preprocessor, the CIF alphas
    // model and the vocabulary are shared between precisions.
    EXPECT_EQ(
        ParaformerModels::requiredFiles(ParaformerPrecision::int8),
        (std::set<std::string>{"ParaformerCifAlphas.mlmodelc", "ParaformerDecoder_int8.mlmodelc",
                               "ParaformerEncoder_int8.mlmodelc", "ParaformerPreprocessor.mlmodelc",
                               "vocab.json"}));
    EXPECT_EQ(SenseVoiceModels::requiredFiles(SenseVoiceEncoderPrecision::fp32),
              (std::set<std::string>{"SenseVoicePreprocessor.mlmodelc",
                                     "SenseVoiceSmall_fp32.mlmodelc", "vocab.json"}));
}

TEST(ModelBundleTest, VocabulariesAreArraysOrObjectsOfDecimalIds) {
    testsupport::TemporaryDirectory folder;
    struct Case {
        const char* name;
        std::string contents;
        PieceVocabulary vocabulary;
    };
    // In an array the position is the id. In an object the key is read as a signed decimal, and
    // keys that aren't numbers or don't fit are skipped without failing the file. "+7" and "007"
    // are both id 7, and "z" is the piece that stays.
    const std::vector<Case> cases = {
        {"an array",
         R"(["<blank>", "<s>", "</s>", "a"])",
         {{0, "<blank>"}, {1, "<s>"}, {2, "</s>"}, {3, "a"}}},
        {"an object, words skipped", R"({"5": "x", "word": "y"})", {{5, "x"}}},
        {"an empty object", "{}", {}},
        {"signed keys", R"({"+7": "p", "-3": "m", "007": "z"})", {{-3, "m"}, {7, "z"}}},
        {"keys beyond 64 bits skipped",
         R"({"99999999999999999999": "big", "1": "one"})",
         {{1, "one"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("vocab.json", c.contents);
        EXPECT_EQ(readPieceVocabulary(folder.path()), c.vocabulary);
    }
    // Unlike an odd key, a value that isn't a string spoils the whole file. So do cut-off JSON,
    // invalid UTF-8 and binary data, all with the same message. The last string is given its
    // length, since its zero byte would otherwise end it early.
    for (const std::string& bad :
         {std::string("[1, 2, 3]"), std::string("\"just text\""), std::string("not json"),
          std::string(R"({"1": "a", "2": 3})"), std::string(R"({"1": "a", "2": "b)"),
          std::string("{\"1\": \"\xff\xfe\"}"), std::string("\x89\x01\x9c\x00\xd3", 5)}) {
        SCOPED_TRACE(bad);
        folder.write("vocab.json", bad);
        EXPECT_EQ(loadFailure([&] { readPieceVocabulary(folder.path()); }),
                  "ASR processing failed: Failed to parse vocab.json (expected array or dict)");
    }
    fs::remove(folder / "vocab.json");
    // A missing file is kept apart from a damaged one: some exception is required, but not the
    // parse message.
    EXPECT_THROW(readPieceVocabulary(folder.path()), std::exception);
}

TEST(ModelBundleTest, ModelsLoadOnTheirComputeUnitsFromCompiledModelsOrPackages) {
    testsupport::TemporaryDirectory folder;
    platform::log::ScopedLogCapture capture;
    for (const auto precision : allCases<ParaformerPrecision>()) {
        const auto where = folder / std::string(toString(precision));
        // The last argument selects the int8 file names. Each precision gets its own folder, so a
        // load can't succeed with the other one's files.
        writeParaformerFolder(where, {}, precision == ParaformerPrecision::int8);
        const auto models = ParaformerModels::load(where, precision);
        EXPECT_EQ(models.preprocessor->configuration().computeUnits, MLComputeUnits::cpuOnly);
        // Only the preprocessor is held to the CPU; the other three models may also use the Neural
        // Engine.
        for (const auto& model : {models.encoder, models.cifAlphas, models.decoder}) {
            EXPECT_EQ(model->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
        }
        EXPECT_EQ(models.vocabulary.size(), 16u);
    }
    // The capture was opened before the loads and sees both, in the order in which allCases lists
    // the precisions.
    EXPECT_EQ(capture.messages("ParaformerModels"),
              (std::vector<std::string>{"Loaded Paraformer (encoder/decoder: fp16, vocab: 16)",
                                        "Loaded Paraformer (encoder/decoder: int8, vocab: 16)"}));

    for (const auto precision : allCases<SenseVoiceEncoderPrecision>()) {
        // The fp16 encoder has no suffix in its name; the others do, as in SenseVoiceSmall_int8.
        const std::string encoder = precision == SenseVoiceEncoderPrecision::fp16
                                        ? "SenseVoiceSmall"
                                        : "SenseVoiceSmall_" + std::string(toString(precision));
        const auto where = folder / ("sv-" + std::string(toString(precision)));
        writeSenseVoiceFolder(where, {}, encoder);
        const auto models = SenseVoiceModels::load(where, precision);
        EXPECT_EQ(models.preprocessor->configuration().computeUnits, MLComputeUnits::cpuOnly);
        // The fp32 encoder may run on all units, GPU included, while the smaller precisions stay
        // on the CPU and Neural Engine.
        EXPECT_EQ(models.encoder->configuration().computeUnits,
                  precision == SenseVoiceEncoderPrecision::fp32
                      ? MLComputeUnits::all
                      : MLComputeUnits::cpuAndNeuralEngine);
    }
    EXPECT_EQ(capture.messages("SenseVoiceModels").back(),
              "Loaded SenseVoice (encoder: fp32, vocab: 16)");

    // The fp16 encoder only as a package: compiled again at every load, nothing kept.
    const auto packaged = folder / "packaged";
    writeParaformerFolder(packaged, {});
    // Swaps just the compiled encoder for a package, so the other models still load directly and
    // this one has to be compiled.
    fs::remove_all(packaged / "ParaformerEncoder.mlmodelc");
    sonavex::testing::writeScriptedModel(
        packaged, "ParaformerEncoder", testsupport::paraformer::scriptedParaformerEncoder(), true);
    // Taken before the first load, so that anything written beside the package would show up in
    // the comparison below.
    const auto before = entriesOf(packaged);
    testsupport::TemporaryDirectory scratch;
    // Redirects the temporary folder into scratch, where leftovers of compiling can be seen. It
    // has to be set before the loads.
    const platform::system::ScopedStandardFoldersOverride folders{scratch.path()};
    // Two rounds show that the second load doesn't rely on the first. Each recognizer is destroyed
    // at the end of its round, so the folders are inspected with no model still in use.
    for (int load = 0; load < 2; ++load) {
        ParaformerManager recognizer(ParaformerModels::load(packaged, ParaformerPrecision::fp16));
        EXPECT_EQ(recognizer.transcribe(testsupport::features::audioWithFrameValues(
                      std::vector<float>{0.75f, 0.75f, 0.5f})),
                  "你好");
    }
    EXPECT_EQ(entriesOf(packaged), before);
    EXPECT_TRUE(entriesOf(scratch / "tmp").empty());

    // A model in neither form.
    fs::remove_all(packaged / "ParaformerEncoder.mlpackage");
    // The message gives the model's base name without an extension, since either the compiled form
    // or the package would have done.
    EXPECT_EQ(loadFailure([&] { ParaformerModels::load(packaged, ParaformerPrecision::fp16); }),
              "ASR processing failed: Paraformer model not found: ParaformerEncoder");
    // That folder holds only the fp16 encoder, so asking for int8 must fail and not fall back to
    // the encoder that is there.
    EXPECT_EQ(loadFailure([&] {
                  SenseVoiceModels::load(folder / "sv-fp16", SenseVoiceEncoderPrecision::int8);
              }),
              "ASR processing failed: SenseVoice model not found: SenseVoiceSmall_int8");
}

TEST(ModelBundleTest, ModelsExistOnlyWhenEveryFileIsComplete) {
    testsupport::TemporaryDirectory folder;
    writeParaformerFolder(folder.path(), {});
    EXPECT_TRUE(ParaformerModels::modelsExist(folder.path(), ParaformerPrecision::fp16));
    // The shared files are present, but the int8 encoder and decoder were not written.
    EXPECT_FALSE(ParaformerModels::modelsExist(folder.path(), ParaformerPrecision::int8));
    // A leftover .partial file deep inside a model folder marks the model as incomplete, even
    // though all its regular files are there.
    folder.write("ParaformerDecoder.mlmodelc/weights/weight.bin.partial", "half");
    EXPECT_FALSE(ParaformerModels::modelsExist(folder.path(), ParaformerPrecision::fp16));
    // Removed first, so that the missing vocabulary alone explains the next false.
    fs::remove(folder / "ParaformerDecoder.mlmodelc/weights/weight.bin.partial");
    fs::remove(folder / "vocab.json");
    EXPECT_FALSE(ParaformerModels::modelsExist(folder.path(), ParaformerPrecision::fp16));
}

namespace {

// Fills the folder served by the loopback hub before each test, as GoogleTest builds a new fixture
// for every one. Paraformer is offered in both precisions, SenseVoice as fp16 and int8, each under
// its repository's remote path.
class ModelBundleDownloadTest : public sonavex::testing::ModelHubFixture {
  protected:
    ModelBundleDownloadTest() {
        const auto paraformer = served / std::string(remotePath(Repo::paraformerLargeZh));
        writeParaformerFolder(paraformer, {});
        writeParaformerFolder(paraformer, {}, true);
        const auto senseVoice = served / std::string(remotePath(Repo::senseVoiceSmall));
        writeSenseVoiceFolder(senseVoice, {});
        writeSenseVoiceFolder(senseVoice, {}, "SenseVoiceSmall_int8");
    }

    // Counts the hub's recorded requests for one file. The tests follow a single file of a model,
    // so each complete download adds one.
    std::size_t fetches(const std::string& file) const {
        return requestPaths("/resolve/main/" + file).size();
    }

    // Needs the whole line to be equal, at any position in that category's log.
    bool loggedBy(const std::string& category, const std::string& text) const {
        const auto lines = capture.messages(category);
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
};

}  // namespace

TEST_F(ModelBundleDownloadTest, ParaformerDownloadsOnceUnlessForced) {
    const auto folder = ParaformerModels::download(ParaformerPrecision::fp16);
    EXPECT_EQ(folder, cacheFolder(Repo::paraformerLargeZh));
    EXPECT_EQ(folder, models() / "paraformer-large-zh");
    EXPECT_TRUE(ParaformerModels::modelsExist(folder, ParaformerPrecision::fp16));
    // The hub brings both precisions and the vocabulary.
    EXPECT_TRUE(ParaformerModels::modelsExist(folder, ParaformerPrecision::int8));
    EXPECT_TRUE(loggedBy("ParaformerModels", "Downloading Paraformer models from HuggingFace..."));
    EXPECT_TRUE(loggedBy("ParaformerModels", "Successfully downloaded Paraformer models"));
    // The baseline for the steps below: the first call already brought int8, so downloading it and
    // loading it must leave this number unchanged.
    const auto requests = hub.requests().size();

    EXPECT_EQ(ParaformerModels::download(ParaformerPrecision::int8), folder);
    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_TRUE(
        loggedBy("ParaformerModels", "Paraformer models already present at: " + folder.string()));
    auto recognizer = ParaformerManager::load(ParaformerPrecision::int8);
    EXPECT_EQ(recognizer->transcribe(testsupport::features::audioWithFrameValues(
                  std::vector<float>{0.75f, 0.75f, 0.5f})),
              "你好");
    EXPECT_EQ(hub.requests().size(), requests);

    // A file the hub doesn't serve tells a folder that was cleared from one that was merely
    // written over.
    platform::files::createFile(folder / "stale.bin", "old");
    EXPECT_EQ(ParaformerModels::download(ParaformerPrecision::fp16, true), folder);
    // One fetch from the first download and one from the forced one; the int8 calls in between
    // added none.
    EXPECT_EQ(fetches("ParaformerDecoder.mlmodelc/coremldata.bin"), 2u);
    EXPECT_FALSE(fs::exists(folder / "stale.bin"));
}

TEST_F(ModelBundleDownloadTest, SenseVoiceFetchesItsPrecisionAndRecoversFromADamagedCache) {
    const auto folder = SenseVoiceModels::download(SenseVoiceEncoderPrecision::int8);
    EXPECT_EQ(folder, models() / "sensevoice-small");
    EXPECT_TRUE(SenseVoiceModels::modelsExist(folder, SenseVoiceEncoderPrecision::int8));
    EXPECT_EQ(fetches("SenseVoiceSmall_int8.mlmodelc/coremldata.bin"), 1u);
    // Unlike Paraformer, SenseVoice leaves the precision it wasn't asked for on the hub.
    EXPECT_EQ(fetches("SenseVoiceSmall.mlmodelc/coremldata.bin"), 0u);

    // A damaged vocabulary fails the first load: the folder is fetched again, once.
    platform::files::createFile(folder / "vocab.json", "{\"1\": ");
    // The damaged file is still present under its name, so the fault comes out when it is parsed.
    // Loading then succeeds with the full 16 entries from the new copy.
    const auto loaded = SenseVoiceModels::downloadAndLoad(SenseVoiceEncoderPrecision::int8);
    EXPECT_EQ(loaded.vocabulary.size(), 16u);
    // One fetch from the download above and one from the recovery; a further retry would make it
    // 3.
    EXPECT_EQ(fetches("SenseVoiceSmall_int8.mlmodelc/coremldata.bin"), 2u);
    EXPECT_EQ(loaded.encoder->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);

    // Complete now: no further request.
    const auto requests = hub.requests().size();
    EXPECT_NE(SenseVoiceManager::load(SenseVoiceEncoderPrecision::int8), nullptr);
    EXPECT_EQ(hub.requests().size(), requests);
}

TEST_F(ModelBundleDownloadTest, OfflineWithNothingCachedFails) {
    // The mode is set on the class, not on an object, so it has to be switched back at the end or
    // it would carry over into later tests in the same process. EXPECT_THROW doesn't leave the
    // test when it fails, so that line is still reached.
    ModelHub::setOfflineMode(true);
    EXPECT_THROW(ParaformerModels::downloadAndLoad(ParaformerPrecision::fp16), DownloadError);
    EXPECT_THROW(SenseVoiceModels::downloadAndLoad(SenseVoiceEncoderPrecision::fp16),
                 DownloadError);
    ModelHub::setOfflineMode(false);
    // The failure has to come before any network access, so the hub must have seen nothing.
    EXPECT_TRUE(hub.requests().empty());
}
