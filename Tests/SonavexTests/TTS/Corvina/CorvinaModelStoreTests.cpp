// The Corvina variants, errors and model store over the loopback hub: the folders of both
// variants, a warm cache without requests, the download of what is missing, the refusal of
// GPU units before any request, and the failures of missing, unloadable and malformed files.

#include "Sonavex/TTS/Corvina/Assets/CorvinaModelStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/TTS/Corvina/CorvinaError.h"
#include "TestSupport/Failures.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/ModelLoadRecorder.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

// Both model folders of a variant point to this one registered model, so the tests tell text and
// acoustic apart by folder name alone. A folder written with a name nobody registered exists on
// disk but fails to load.
constexpr const char* kCorvinaStoreModel = "corvina-store-stand-in";
// This also serves as a path below the served directory. The store's own folders keep only the
// last part, corvina-8m-coreml.
constexpr const char* kCorvinaRepository = "Brintel/corvina-8m-coreml";

// Fixes the error type, so that tests can compare whole errors or look at errorCase() and
// values().
template <typename Body>
CorvinaError corvinaFailureOf(Body&& body) {
    return testsupport::failureOf<CorvinaError>(std::forward<Body>(body));
}

// The three files of a variant folder: two loadable model folders and a vocabulary.
void writeCorvinaFolder(const fs::path& folder, const std::string& vocabulary = R"({"a": 1})") {
    platform::ml::writeProgrammaticModelFolder(folder / "CorvinaText.mlmodelc", kCorvinaStoreModel);
    platform::ml::writeProgrammaticModelFolder(folder / "CorvinaAcoustic.mlmodelc",
                                               kCorvinaStoreModel);
    // Written last and replaceable through the argument. The default maps "a" to 1, which the
    // download test reads back through vocabulary().
    platform::files::writeAtomically(folder / "vocab.json", vocabulary);
}

// Three separate directories keep the roles apart: what the hub offers, what the store caches, and
// the home folder used when no cache folder is given. A test chooses its scenario by filling the
// served or the cached side before it loads.
class CorvinaModelStoreTest : public ::testing::Test {
  protected:
    // The members are complete before this body runs, so the hub already has its address. The
    // final 1 overwrites the value an earlier test set for its own hub.
    CorvinaModelStoreTest() {
        ::setenv("REGISTRY_URL", hub.baseURL().c_str(), 1);
        // No features and an empty prediction are enough, because these tests load models but do
        // not run them.
        platform::ml::registerProgrammaticModel(
            kCorvinaStoreModel,
            {platform::ml::MLModelDescription::withFeatures({}, {}),
             [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
                 return platform::ml::MLFeatureDictionary{};
             }});
    }
    ~CorvinaModelStoreTest() override {
        // No member owns the registration, so it has to be undone by hand.
        platform::ml::unregisterProgrammaticModel(kCorvinaStoreModel);
    }

    // A test that skips this call leaves the hub without the variant, so any download must fail.
    void publishVariant(CorvinaVariant variant) {
        writeCorvinaFolder(served.path() / kCorvinaRepository / rawValue(variant));
    }
    // Only names the path and creates nothing. The GPU test relies on that when it checks that the
    // folder does not exist.
    fs::path models() const { return work.path() / "models"; }
    // For int8 this gives models/corvina-8m-coreml/int8. Files written here before a load stand in
    // for an earlier download.
    fs::path folderOf(CorvinaVariant variant) const {
        return models() / "corvina-8m-coreml" / rawValue(variant);
    }
    // The capture grows over the whole test, so a test that wants the lines of one load has to
    // compare counts from before and after.
    std::vector<std::string> storeLog() const { return capture.messages("CorvinaModelStore"); }

    testsupport::TemporaryDirectory home;
    testsupport::TemporaryDirectory served;
    testsupport::TemporaryDirectory work;
    // Must stay below home, whose path it reads while it is being built; the hub depends on served
    // in the same way.
    const platform::system::ScopedStandardFoldersOverride folders{home.path()};
    testsupport::LoopbackHub hub{served.path()};
    platform::log::ScopedLogCapture capture;
    testsupport::ModelLoadRecorder recorder;
};

TEST(CorvinaVariantTest, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(corvinaVariant("int8"), CorvinaVariant::int8);
    EXPECT_EQ(corvinaVariant("fp32"), CorvinaVariant::fp32);
    // The empty string and the trailing blank show that nothing is trimmed and that no variant
    // serves as a default.
    for (const char* raw : {"INT8", "Fp32", "fp16", "", "int8 "}) {
        EXPECT_EQ(corvinaVariant(raw), std::nullopt) << raw;
    }
    // The variant is a subfolder of the repository's folder, so both can be cached side by side
    // without overwriting each other.
    EXPECT_EQ(folderName(repo(CorvinaVariant::int8)), "corvina-8m-coreml/int8");
    EXPECT_EQ(folderName(repo(CorvinaVariant::fp32)), "corvina-8m-coreml/fp32");
    EXPECT_EQ(subdirectory(CorvinaVariant::fp32), "fp32");
}

TEST(CorvinaErrorTest, DescriptionsCarryTheirDetails) {
    const std::pair<CorvinaError, const char*> cases[] = {
        {CorvinaError::downloadFailed("offline"), "Corvina model download failed: offline"},
        {CorvinaError::modelFileNotFound("vocab.json: gone"),
         "Corvina model file not found: vocab.json: gone"},
        {CorvinaError::corruptedModel("CorvinaText.mlmodelc", "bad"),
         "Corvina model CorvinaText.mlmodelc failed to load: bad"},
        {CorvinaError::unsupportedComputeUnits("all"),
         "Corvina does not support compute units all: the LSTMs abort on the GPU. Use .cpuOnly "
         "or .cpuAndNeuralEngine."},
        {CorvinaError::inputProcessingFailed("x"), "Corvina input processing failed: x"},
        {CorvinaError::durationOverflow(4001, 4000),
         "Predicted duration 4001 frames exceeds the model limit (4000); shorten the input."},
        {CorvinaError::predictionFailed("y"), "Corvina CoreML prediction failed: y"},
        {CorvinaError::notInitialized(),
         "Corvina backend is not initialized; call initialize() first."},
    };
    for (const auto& [error, description] : cases) {
        // Compares the characters; comparing the two pointers would say nothing about the text.
        EXPECT_STREQ(error.what(), description);
    }
}

TEST_F(CorvinaModelStoreTest, GpuUnitsAreRefusedBeforeAnyRequest) {
    // With the variant on offer a download could succeed, so the empty request list below can only
    // come from the refusal.
    publishVariant(CorvinaVariant::int8);
    const std::pair<MLComputeUnits, const char*> cases[] = {
        {MLComputeUnits::cpuAndGPU, "cpuAndGPU"},
        {MLComputeUnits::all, "all"},
        {static_cast<MLComputeUnits>(42), "unknown"},
    };
    for (const auto& [units, name] : cases) {
        // Construction accepts any units; the refusal comes with loadIfNeeded().
        CorvinaModelStore store(CorvinaVariant::int8, models(), units);
        // The second attempt must fail in the same way, which shows that a refused load is not
        // remembered as done.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(corvinaFailureOf([&] { store.loadIfNeeded(); }),
                      CorvinaError::unsupportedComputeUnits(name));
        }
        EXPECT_EQ(corvinaFailureOf([&] { store.models(); }), CorvinaError::notInitialized());
    }
    EXPECT_TRUE(hub.requests().empty());
    // Not even the cache folder appears, so the units are checked before any work on files.
    EXPECT_FALSE(fs::exists(models()));
}

TEST_F(CorvinaModelStoreTest, DownloadsEachVariantThenLoadsFromTheCacheWithoutARequest) {
    for (const auto variant : allCorvinaVariants) {
        SCOPED_TRACE(rawValue(variant));
        publishVariant(variant);
        CorvinaModelStore store(variant, models(), MLComputeUnits::cpuAndNeuralEngine);
        // Constructing a store loads nothing, so its accessors throw until loadIfNeeded() has
        // succeeded.
        EXPECT_EQ(corvinaFailureOf([&] { store.vocabulary(); }), CorvinaError::notInitialized());
        store.loadIfNeeded();
        EXPECT_FALSE(hub.requests().empty());
        const auto [text, acoustic] = store.models();
        EXPECT_NE(text, nullptr);
        EXPECT_NE(acoustic, nullptr);
        EXPECT_EQ(store.vocabulary().map().at("a"), 1);
        EXPECT_EQ(recorder.unitsOf("CorvinaText.mlmodelc"), MLComputeUnits::cpuAndNeuralEngine);
        EXPECT_EQ(recorder.unitsOf("CorvinaAcoustic.mlmodelc"), MLComputeUnits::cpuAndNeuralEngine);
        const auto lines = storeLog();
        // The download line may stand anywhere in the log, while the loaded line must be the last
        // one.
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "Downloading Corvina " + rawValue(variant) +
                                " CoreML models from HuggingFace\u2026"),
                  lines.end());
        const std::string loaded = "Corvina " + rawValue(variant) + " loaded from " +
                                   folderOf(variant).string() + " (cpuAndNeuralEngine)";
        EXPECT_EQ(lines.back(), loaded);

        // A warm cache: a fresh store loads without a request and logs only the loaded line.
        const auto requestsBefore = hub.requests().size();
        // Both counts already include the cold load and, in the second pass, the other variant, so
        // only their growth says something about the warm store.
        const auto linesBefore = storeLog().size();
        // The units differ from those of the cold store, so the recorder can show that this store
        // loaded the model itself.
        CorvinaModelStore warm(variant, models(), MLComputeUnits::cpuOnly);
        warm.loadIfNeeded();
        // Repeating the call must do nothing: two calls may add only one line to the log.
        warm.loadIfNeeded();
        EXPECT_EQ(hub.requests().size(), requestsBefore);
        EXPECT_EQ(storeLog().size(), linesBefore + 1);
        EXPECT_EQ(recorder.unitsOf("CorvinaText.mlmodelc"), MLComputeUnits::cpuOnly);

        warm.unload();
        EXPECT_EQ(corvinaFailureOf([&] { warm.models(); }), CorvinaError::notInitialized());
        EXPECT_EQ(corvinaFailureOf([&] { warm.vocabulary(); }), CorvinaError::notInitialized());
    }
}

TEST_F(CorvinaModelStoreTest, WithoutAFolderTheCacheRootModelsFolderIsUsed) {
    publishVariant(CorvinaVariant::fp32);
    // Without a folder the store falls back to a path under the home directory, which the fixture
    // has redirected to a temporary one.
    CorvinaModelStore store(CorvinaVariant::fp32, std::nullopt, MLComputeUnits::cpuOnly);
    store.loadIfNeeded();
    EXPECT_TRUE(fs::exists(platform::system::homeDirectory() /
                           ".cache/sonavex/Models/corvina-8m-coreml/fp32/vocab.json"));
}

TEST_F(CorvinaModelStoreTest, AHubFailureIsADownloadFailure) {
    // Nothing was published, so the hub has no files to give.
    CorvinaModelStore store(CorvinaVariant::int8, models(), MLComputeUnits::cpuOnly);
    const auto error = corvinaFailureOf([&] { store.loadIfNeeded(); });
    EXPECT_EQ(error.errorCase(), CorvinaError::Case::downloadFailed);
    // A request did go out, which sets this failure apart from a refusal made beforehand.
    EXPECT_FALSE(hub.requests().empty());
}

// One store goes through a chain of failures, each step changing the cached files and loading
// again, so the order of the steps matters. Nothing is published until the last step; a download
// tried earlier would give downloadFailed instead of the expected case.
TEST_F(CorvinaModelStoreTest, MissingUnloadableAndMalformedFilesNameTheFile) {
    const fs::path folder = folderOf(CorvinaVariant::int8);
    // Model folders named in the listing but not loadable, or gone after the download.
    writeCorvinaFolder(folder);
    // The folder is present, so no download is tried and the failure comes from loading it.
    platform::ml::writeProgrammaticModelFolder(folder / "CorvinaAcoustic.mlmodelc",
                                               "corvina-no-such-model");
    CorvinaModelStore store(CorvinaVariant::int8, models(), MLComputeUnits::cpuOnly);
    auto error = corvinaFailureOf([&] { store.loadIfNeeded(); });
    EXPECT_EQ(error.errorCase(), CorvinaError::Case::corruptedModel);
    EXPECT_EQ(error.values().front(), "CorvinaAcoustic.mlmodelc");
    // The text model loaded before the failure stays, yet the set is incomplete.
    EXPECT_EQ(corvinaFailureOf([&] { store.models(); }), CorvinaError::notInitialized());

    // An empty model folder is no model either.
    fs::remove_all(folder / "CorvinaText.mlmodelc");
    fs::create_directories(folder / "CorvinaText.mlmodelc");
    error = corvinaFailureOf([&] { store.loadIfNeeded(); });
    EXPECT_EQ(error.errorCase(), CorvinaError::Case::corruptedModel);
    // The acoustic folder is still unloadable here, yet the text model is named: it is loaded
    // first, and the retry reads it from disk again.
    EXPECT_EQ(error.values().front(), "CorvinaText.mlmodelc");

    // The first text is valid JSON with an array at the top, the second is not JSON at all. Both
    // must end in the same error case.
    const std::pair<const char*, const char*> vocabularies[] = {
        {"[1, 2]", "is malformed: expected top-level JSON object"},
        {"{not json", ""},
    };
    // Restores both models, so that the vocabulary is the only thing left to fail.
    writeCorvinaFolder(folder);
    for (const auto& [vocabulary, detail] : vocabularies) {
        SCOPED_TRACE(vocabulary);
        platform::files::writeAtomically(folder / "vocab.json", vocabulary);
        error = corvinaFailureOf([&] { store.loadIfNeeded(); });
        EXPECT_EQ(error.errorCase(), CorvinaError::Case::modelFileNotFound);
        EXPECT_TRUE(error.values().front().starts_with("vocab.json: ")) << error.what();
        EXPECT_NE(error.values().front().find(detail), std::string::npos) << error.what();
        // Both models loaded: models() serves them, the vocabulary does not.
        EXPECT_NO_THROW(store.models());
        EXPECT_EQ(corvinaFailureOf([&] { store.vocabulary(); }), CorvinaError::notInitialized());
    }

    // A vocabulary that cannot be read is the vocabulary's failure too.
    fs::remove(folder / "vocab.json");
    // A directory in the file's place exists but cannot be read as a file.
    fs::create_directories(folder / "vocab.json");
    error = corvinaFailureOf([&] { store.loadIfNeeded(); });
    EXPECT_EQ(error.errorCase(), CorvinaError::Case::modelFileNotFound);
    EXPECT_TRUE(error.values().front().starts_with("vocab.json: ")) << error.what();
    fs::remove(folder / "vocab.json");

    // A repository that lacks a model: the hub's refusal is the download failure, naming it.
    fs::remove_all(folder / "CorvinaText.mlmodelc");
    const fs::path publishedFolder = served.path() / kCorvinaRepository / "int8";
    writeCorvinaFolder(publishedFolder);
    // The hub still offers the acoustic model and the vocabulary, so the text model alone is
    // lacking.
    fs::remove_all(publishedFolder / "CorvinaText.mlmodelc");
    // The earlier store has already loaded both models, so a new one is needed to meet the
    // incomplete folder.
    CorvinaModelStore fresh(CorvinaVariant::int8, models(), MLComputeUnits::cpuOnly);
    error = corvinaFailureOf([&] { fresh.loadIfNeeded(); });
    EXPECT_EQ(error.errorCase(), CorvinaError::Case::downloadFailed) << error.what();
    EXPECT_NE(error.values().front().find("CorvinaText.mlmodelc"), std::string::npos);
}

}  // namespace
}  // namespace sonavex::tests
