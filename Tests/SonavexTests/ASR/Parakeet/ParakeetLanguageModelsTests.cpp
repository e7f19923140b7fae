// The generic Parakeet bundle loader over description types of the test's own (the engine has
// none): a family with a joint model and both encoder forms, one with neither and one with
// only the int8 form named, published as scripted models on the loopback hub.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/ASR/Parakeet/AsrModelsError.h"
#include "Sonavex/ASR/Parakeet/ParakeetLanguageModels.h"
#include "SonavexTests/ASR/Parakeet/SlidingWindow/TDT/ParakeetHubFixture.h"
#include "TestSupport/TemporaryDirectory.h"

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using sonavex::AsrModelsError;
using sonavex::AsrModelVersion;
using sonavex::ParakeetLanguageModelConfig;
using sonavex::ParakeetLanguageModels;
using sonavex::Repo;
using testsupport::parakeet::VocabularyFormat;

namespace {

// The English transducer's layout, with an fp32 encoder beside the int8 one.
struct JointFamily {
    // One past the last token id: the published English vocabulary has 1024 tokens, numbered 0 to
    // 1023, so the blank takes 1024. The bundle must report this value as it stands.
    static constexpr int blankId = 1024;
    static constexpr Repo repo = Repo::parakeetV2;
    // Goes word for word into the loader's log lines, which DownloadAndLoadSayWhatTheyDo compares
    // whole.
    static constexpr std::string_view displayName = "Test Parakeet (joint)";
    // Differs from family to family, so that a test can pick one loader's lines out of the capture
    // by category.
    static constexpr std::string_view loggerCategory = "TestParakeetJoint";
    static constexpr std::string_view preprocessorFile = "Preprocessor.mlmodelc";
    static constexpr std::string_view encoderFile = "Encoder.mlmodelc";
    static constexpr std::string_view decoderFile = "Decoder.mlmodelc";
    static constexpr std::string_view vocabularyFile = "parakeet_vocab.json";
    // A value here makes the loader fill the bundle's joint and end its summary line with "and
    // joint"; PlainFamily shows what nullopt gives.
    static constexpr std::optional<std::string_view> jointFile = "JointDecision.mlmodelc";
    static constexpr bool supportsInt8Encoder = true;
    static constexpr std::optional<std::string_view> fp32EncoderFile = "EncoderFp32.mlmodelc";
};

// The same repository, with only the int8 encoder named.
struct Int8OnlyFamily : JointFamily {
    // Hides the inherited member of the same name. Statics are looked up through the family type,
    // so the loader sees this value here and the base's value for whatever is not redeclared,
    // including the repository and with it the cache folder.
    static constexpr std::string_view displayName = "Test Parakeet (int8 only)";
    static constexpr std::string_view loggerCategory = "TestParakeetInt8";
    // With no fp32 file to turn to, a request for fp32 ends in the int8 encoder, and modelsExist
    // does not accept an fp32 folder in its place.
    static constexpr std::optional<std::string_view> fp32EncoderFile = std::nullopt;
};

// The Japanese transducer's files, without its joint model and without an encoder choice.
struct PlainFamily {
    static constexpr int blankId = 3072;
    static constexpr Repo repo = Repo::parakeetJa;
    // These names are plain C strings where JointFamily uses string_view, so that the concept and
    // the loader are built against both kinds.
    static constexpr const char* displayName = "Test Parakeet (plain)";
    static constexpr const char* loggerCategory = "TestParakeetPlain";
    static constexpr const char* preprocessorFile = "Preprocessor.mlmodelc";
    static constexpr const char* encoderFile = "Encoder.mlmodelc";
    static constexpr const char* decoderFile = "Decoderv2.mlmodelc";
    static constexpr const char* vocabularyFile = "vocab.json";
    static constexpr std::optional<std::string_view> jointFile = std::nullopt;
    // Makes the loader disregard the int8 argument: either value loads encoderFile, and the log
    // calls it "default".
    static constexpr bool supportsInt8Encoder = false;
    static constexpr std::optional<std::string_view> fp32EncoderFile = std::nullopt;
};

// Checked while compiling: if the concept came to ask for something these families lack, the build
// would stop here.
static_assert(ParakeetLanguageModelConfig<JointFamily>);
static_assert(ParakeetLanguageModelConfig<Int8OnlyFamily>);
static_assert(ParakeetLanguageModelConfig<PlainFamily>);
// A type with none of the members must make the concept false rather than fail to compile.
static_assert(!ParakeetLanguageModelConfig<int>);
// Has the same members as PlainFamily except jointFile, so that absence alone makes the concept
// false. A family without a joint model has to say so with nullopt; leaving the member out is not
// enough. When the concept gains a member, add it here too, or the assertion below would hold for
// the wrong reason.
struct NoJointNamed {
    static constexpr int blankId = 0;
    static constexpr Repo repo = Repo::parakeetV2;
    static constexpr const char* displayName = "";
    static constexpr const char* loggerCategory = "";
    static constexpr const char* preprocessorFile = "";
    static constexpr const char* encoderFile = "";
    static constexpr const char* decoderFile = "";
    static constexpr const char* vocabularyFile = "";
    static constexpr bool supportsInt8Encoder = false;
    static constexpr std::optional<std::string_view> fp32EncoderFile = std::nullopt;
};
static_assert(!ParakeetLanguageModelConfig<NoJointNamed>);

// The form the test's fp32 encoder carries in its metadata; the int8 one carries none.
constexpr const char* formKey = "form";

// Adds a second English encoder to what the hub fixture can publish, marked in its metadata so
// that a test can tell from a loaded model which form it got. A test publishes first, then
// downloads or loads through a family, then looks at the bundle, the captured log and the fetch
// counts.
class ParakeetLanguageModelsTest : public sonavex::tests::ParakeetHubFixture {
  protected:
    // The English layout with both encoders; the vocabulary in the given form.
    sonavex::TokenVocabulary publishJointFamily(
        VocabularyFormat format = VocabularyFormat::pieceArray) {
        auto vocabulary = publish(AsrModelVersion::v2, {.vocabularyFormat = format});
        auto encoder = testsupport::parakeet::scriptedEncoderModel(
            sonavex::encoderHiddenSize(AsrModelVersion::v2));
        // Has to be set before the model is moved into the registry below, since this mark is what
        // isFp32 looks for.
        encoder.description.creatorDefinedMetadata[formKey] = "fp32";
        // Holds the served folder's path, so fixtures serving different folders register under
        // different names.
        const std::string name = "scripted-fp32:" + served.path().string();
        platform::ml::registerProgrammaticModel(name, std::move(encoder));
        // The folder refers to the model by name, so this must be the name registered above. It is
        // written under the repository's remote path to be served along with the files publish put
        // there.
        platform::ml::writeProgrammaticModelFolder(
            served / std::string(remotePath(Repo::parakeetV2)) / "EncoderFp32.mlmodelc", name);
        return vocabulary;
    }

    // A null encoder also gives false, so a caller must check the pointer first if false is to
    // mean int8.
    static bool isFp32(const std::shared_ptr<platform::ml::MLModel>& encoder) {
        return encoder && encoder->description().creatorDefinedMetadata.contains(formKey);
    }

    // The vocabulary as the bundle holds it.
    static sonavex::ParakeetLanguageModelBundle::Vocabulary asBundle(
        const sonavex::TokenVocabulary& vocabulary) {
        // Copies the entries into the bundle's own container type, so that the two can be compared
        // with EXPECT_EQ.
        return {vocabulary.begin(), vocabulary.end()};
    }

    // Fetches of a model of the English repository.
    std::size_t englishFetches(const std::string& model) const {
        return fetchesOf(AsrModelVersion::v2, model);
    }
};

template <typename Family>
std::string categoryOf() {
    // Going through string_view lets one function serve families that name the category as a C
    // string and those that use string_view.
    return std::string(std::string_view(Family::loggerCategory));
}

}  // namespace

TEST_F(ParakeetLanguageModelsTest, EachEncoderChoiceLoadsItsFormAndNamesIt) {
    const auto english = publishJointFamily();
    const auto japanese =
        publish(AsrModelVersion::tdtJa, {.vocabularyFormat = VocabularyFormat::idObject});

    // Filled by position in the calls below, so the order of the fields matters: {false, true,
    // line, 1024, n} means an int8 encoder, a joint model, that log line, blank 1024 and n tokens.
    struct Outcome {
        bool fp32;
        bool joint;
        std::string loadedLine;
        int blankId;
        std::size_t tokens;
    };
    // A failed ASSERT returns from this lambda, not from the test, so the later blocks still run.
    // It is generic in the bundle, and reads the fixture's log capture when called, so the load
    // must come first.
    const auto check = [&](const auto& bundle, const Outcome& expected,
                           const std::string& category) {
        // These stop the check on a null pointer, because the encoder is dereferenced further
        // down.
        ASSERT_TRUE(bundle.preprocessor);
        ASSERT_TRUE(bundle.encoder);
        ASSERT_TRUE(bundle.decoder);
        EXPECT_EQ(isFp32(bundle.encoder), expected.fp32);
        EXPECT_EQ(static_cast<bool>(bundle.joint), expected.joint);
        EXPECT_EQ(bundle.blankId, expected.blankId);
        EXPECT_EQ(bundle.vocabulary.size(), expected.tokens);
        // No configuration is passed to downloadAndLoad in this test, so the defaults must show up
        // both in the bundle and in the loaded encoder.
        EXPECT_EQ(bundle.configuration.computeUnits, MLComputeUnits::cpuAndNeuralEngine);
        EXPECT_TRUE(bundle.configuration.allowLowPrecisionAccumulationOnGPU);
        EXPECT_EQ(bundle.encoder->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
        const auto lines = capture.messages(category);
        // Looks for one line among several, as the rest of the log depends on what an earlier
        // block left in the cache.
        EXPECT_THAT(lines, ::testing::Contains(expected.loadedLine));
    };

    {
        SCOPED_TRACE("int8 asked of a family with both forms");
        capture.clear();
        const auto bundle =
            ParakeetLanguageModels<JointFamily>::downloadAndLoad(std::nullopt, true);
        check(bundle,
              {false, true, "Loaded preprocessor, encoder (int8), decoder, and joint", 1024,
               english.size()},
              categoryOf<JointFamily>());
        EXPECT_EQ(bundle.vocabulary, asBundle(english));
    }
    {
        SCOPED_TRACE("fp32 asked of a family with both forms");
        capture.clear();
        // Uses the same default folder as the block above, so this also covers asking for the
        // other form when a cache is already there.
        const auto bundle =
            ParakeetLanguageModels<JointFamily>::downloadAndLoad(std::nullopt, false);
        check(bundle,
              {true, true, "Loaded preprocessor, encoder (fp32), decoder, and joint", 1024,
               english.size()},
              categoryOf<JointFamily>());
    }
    {
        SCOPED_TRACE("fp32 asked of a family that names only the int8 form");
        capture.clear();
        const auto bundle =
            ParakeetLanguageModels<Int8OnlyFamily>::downloadAndLoad(std::nullopt, false);
        // The log line names the form asked for, while the bundle holds the form loaded: "fp32" in
        // the text goes with false for the encoder itself.
        check(bundle,
              {false, true, "Loaded preprocessor, encoder (fp32), decoder, and joint", 1024,
               english.size()},
              categoryOf<Int8OnlyFamily>());
    }
    for (const bool int8 : {true, false}) {
        SCOPED_TRACE(int8 ? "int8 asked of a family without the choice" : "fp32 asked of it");
        // Both rounds expect the same line, so without this the one logged in the first round
        // would satisfy the second.
        capture.clear();
        const auto bundle =
            ParakeetLanguageModels<PlainFamily>::downloadAndLoad(std::nullopt, int8);
        // Without a joint model the line stops after "decoder".
        check(bundle,
              {false, false, "Loaded preprocessor, encoder (default), decoder", 3072,
               japanese.size()},
              categoryOf<PlainFamily>());
        EXPECT_EQ(bundle.vocabulary, asBundle(japanese));
    }
}

TEST_F(ParakeetLanguageModelsTest, DownloadAndLoadSayWhatTheyDo) {
    publishJointFamily();
    const fs::path folder = ParakeetLanguageModels<JointFamily>::defaultCacheDirectory();
    const std::string category = categoryOf<JointFamily>();
    ProgressLog progress;

    // Asks for the int8 encoder, without the second form and without forcing. No folder is given,
    // so the default one must come back.
    EXPECT_EQ(ParakeetLanguageModels<JointFamily>::download(std::nullopt, true, false, false,
                                                            progress.handler()),
              folder);
    EXPECT_EQ(folder, cacheFolder(Repo::parakeetV2));
    EXPECT_TRUE(ParakeetLanguageModels<JointFamily>::modelsExist(folder));
    const auto bundle =
        ParakeetLanguageModels<JointFamily>::load(folder, true, std::nullopt, progress.handler());

    // Compared whole and in order: the first two lines come from download, the other four from
    // load. An extra line in this category would fail the test.
    const std::vector<std::string> expected = {
        "Preparing Test Parakeet (joint) models at: " + folder.string(),
        "Successfully downloaded Test Parakeet (joint) models",
        "Loading Test Parakeet (joint) models from: " + folder.string(),
        "Loaded preprocessor, encoder (int8), decoder, and joint",
        "Loaded Test Parakeet (joint) vocabulary with 1024 tokens from " +
            (folder / "parakeet_vocab.json").string(),
        "Successfully loaded Test Parakeet (joint) models with 1024 tokens",
    };
    EXPECT_EQ(capture.messages(category), expected);
    // The hub's progress reaches the caller, through compiling to the end.
    std::lock_guard lock(progress.mutex);
    // Must stop the test when empty, since back() on an empty vector is undefined.
    ASSERT_FALSE(progress.values.empty());
    EXPECT_EQ(progress.values.back().fractionCompleted, 1.0);
    EXPECT_TRUE(std::any_of(progress.values.begin(), progress.values.end(), [](const auto& value) {
        return value.phase.phaseCase == sonavex::DownloadPhase::Case::compiling;
    }));

    // Everything present: no request at all.
    const auto requests = hub.requests().size();
    capture.clear();
    // The defaults suffice here because the int8 encoder fetched above already satisfies them.
    EXPECT_EQ(ParakeetLanguageModels<JointFamily>::download(), folder);
    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_THAT(
        capture.messages(category),
        ::testing::Contains("Test Parakeet (joint) models already present at: " + folder.string()));
}

TEST_F(ParakeetLanguageModelsTest, OnlyTheEncoderFormsAskedForAreFetched) {
    publishJointFamily();
    using Joint = ParakeetLanguageModels<JointFamily>;

    Joint::download(std::nullopt, true, false);
    // Zero although the hub serves this folder, which shows that the loader picks by form rather
    // than taking the whole repository.
    EXPECT_EQ(englishFetches("EncoderFp32.mlmodelc"), 0u);
    EXPECT_EQ(englishFetches("Encoder.mlmodelc"), 1u);

    // Both forms: forced, the folder goes first and everything comes again.
    platform::files::createFile(Joint::defaultCacheDirectory() / "stale.bin", "old");
    Joint::download(std::nullopt, true, true, true);
    // The hub never served this file, so fetching over the old folder would have left it in place;
    // its absence shows that the folder was deleted.
    EXPECT_FALSE(fs::exists(Joint::defaultCacheDirectory() / "stale.bin"));
    EXPECT_EQ(englishFetches("EncoderFp32.mlmodelc"), 1u);
    // Counts run on from the first download: 1 + 1 = 2 for the int8 encoder, 0 + 1 = 1 for the
    // fp32 one.
    EXPECT_EQ(englishFetches("Encoder.mlmodelc"), 2u);
    EXPECT_TRUE(fs::exists(Joint::defaultCacheDirectory() / "EncoderFp32.mlmodelc"));

    // A family without the choice ignores both requests.
    publish(AsrModelVersion::tdtJa);
    const auto folder = ParakeetLanguageModels<PlainFamily>::download(std::nullopt, false, true);
    EXPECT_TRUE(ParakeetLanguageModels<PlainFamily>::modelsExist(folder));
    EXPECT_EQ(fetchesOf(AsrModelVersion::tdtJa, "Encoder.mlmodelc"), 1u);
}

// Needs no hub: modelsExist is given a folder and judges by what is present, so files holding a
// single "x" are enough.
TEST(ParakeetLanguageModelsFilesTest, ModelsExistWhenEveryFileTheFamilyNamesIsThere) {
    testsupport::TemporaryDirectory directory;
    const auto folder = directory.path();
    using Joint = ParakeetLanguageModels<JointFamily>;
    using Plain = ParakeetLanguageModels<PlainFamily>;
    EXPECT_FALSE(Joint::modelsExist(folder));

    for (const char* file :
         {"Preprocessor.mlmodelc/coremldata.bin", "Decoder.mlmodelc/coremldata.bin",
          "JointDecision.mlmodelc/coremldata.bin", "parakeet_vocab.json"}) {
        directory.write(file, "x");
    }
    // Neither encoder form.
    EXPECT_FALSE(Joint::modelsExist(folder));
    // Either one will do.
    directory.write("EncoderFp32.mlmodelc/coremldata.bin", "x");
    EXPECT_TRUE(Joint::modelsExist(folder));
    // Taken away so that the next check rests on the int8 encoder alone.
    fs::remove_all(folder / "EncoderFp32.mlmodelc");
    directory.write("Encoder.mlmodelc/coremldata.bin", "x");
    EXPECT_TRUE(Joint::modelsExist(folder));
    // Only the int8 form named: it must be there.
    EXPECT_TRUE(ParakeetLanguageModels<Int8OnlyFamily>::modelsExist(folder));
    fs::remove_all(folder / "Encoder.mlmodelc");
    directory.write("EncoderFp32.mlmodelc/coremldata.bin", "x");
    EXPECT_FALSE(ParakeetLanguageModels<Int8OnlyFamily>::modelsExist(folder));
    // The joint model and the vocabulary are asked for too.
    fs::remove_all(folder / "JointDecision.mlmodelc");
    // Everything else is present at this point, with the fp32 encoder standing in for the int8
    // one, so the missing joint model alone decides.
    EXPECT_FALSE(Joint::modelsExist(folder));
    // Put back before the vocabulary goes, so that one thing is missing at a time.
    directory.write("JointDecision.mlmodelc/coremldata.bin", "x");
    fs::remove(folder / "parakeet_vocab.json");
    EXPECT_FALSE(Joint::modelsExist(folder));

    // The plain family has no joint model to look for, but its one encoder.
    for (const char* file : {"Preprocessor.mlmodelc/coremldata.bin",
                             "Decoderv2.mlmodelc/coremldata.bin", "vocab.json"}) {
        // Kept in a subfolder, because the files above share some names with this family and would
        // hide a missing one.
        directory.write(std::string("plain/") + file, "x");
    }
    EXPECT_FALSE(Plain::modelsExist(folder / "plain"));
    directory.write("plain/Encoder.mlmodelc/coremldata.bin", "x");
    EXPECT_TRUE(Plain::modelsExist(folder / "plain"));
}

TEST(ParakeetLanguageModelsFilesTest, TheDefaultFolderAndConfiguration) {
    testsupport::TemporaryDirectory home;
    // Points the standard folders into the temporary directory. Declared after it, so the override
    // is lifted before the directory is destroyed.
    const platform::system::ScopedStandardFoldersOverride folders(home.path());
    const fs::path models = platform::system::applicationSupportDirectory() / "Sonavex" / "Models";
    EXPECT_EQ(ParakeetLanguageModels<PlainFamily>::defaultCacheDirectory(), models / "parakeet-ja");
    EXPECT_EQ(ParakeetLanguageModels<JointFamily>::defaultCacheDirectory(),
              models / std::string(sonavex::folderName(Repo::parakeetV2)));
    // Asking for the default folder must only work out a path, not create anything.
    EXPECT_FALSE(fs::exists(models));

    const auto configuration = ParakeetLanguageModels<JointFamily>::defaultConfiguration();
    EXPECT_EQ(configuration.computeUnits, MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(configuration.allowLowPrecisionAccumulationOnGPU);
    EXPECT_EQ(ParakeetLanguageModels<JointFamily>::logger().category(), "TestParakeetJoint");
}

TEST_F(ParakeetLanguageModelsTest, AGivenConfigurationIsTheOneLoadedWith) {
    publishJointFamily();
    const auto folder = ParakeetLanguageModels<JointFamily>::download();
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = MLComputeUnits::cpuOnly;

    const auto bundle = ParakeetLanguageModels<JointFamily>::load(folder, true, configuration);

    EXPECT_EQ(bundle.configuration.computeUnits, MLComputeUnits::cpuOnly);
    // The default configuration has this flag on, so false here shows that the given configuration
    // replaces the default instead of being merged with it.
    EXPECT_FALSE(bundle.configuration.allowLowPrecisionAccumulationOnGPU);
    EXPECT_EQ(bundle.decoder->configuration().computeUnits, MLComputeUnits::cpuOnly);
}

TEST_F(ParakeetLanguageModelsTest, BothVocabularyFormsAndWhatIsNoVocabulary) {
    publishJointFamily(VocabularyFormat::idObject);
    using Joint = ParakeetLanguageModels<JointFamily>;
    const auto folder = Joint::download();
    const auto vocabularyFile = folder / "parakeet_vocab.json";
    using Vocabulary = sonavex::ParakeetLanguageModelBundle::Vocabulary;

    // In an array the position is the id, and an empty string keeps its place, so "b" gets 3. In
    // an object the key is read as a signed integer: "+4" gives 4 and "-3" gives -3. Keys such as
    // "x", "1.5" and " 2" are dropped without an error, which leaves {7, "d"}.
    const struct {
        const char* name;
        std::string contents;
        Vocabulary expected;
    } readable[] = {
        {"an array", R"(["<unk>", "▁a", "", "b"])", {{0, "<unk>"}, {1, "▁a"}, {2, ""}, {3, "b"}}},
        {"an empty array", "[]", {}},
        {"an object",
         R"({"0": "a", "+4": "b", "-3": "c", "12": "d"})",
         {{-3, "c"}, {0, "a"}, {4, "b"}, {12, "d"}}},
        {"an object with keys that are no ids",
         R"({"x": "a", "1.5": "b", " 2": "c", "7": "d"})",
         {{7, "d"}}},
        {"an empty object", "{}", {}},
    };
    for (const auto& c : readable) {
        SCOPED_TRACE(c.name);
        // Replaces the vocabulary alone; the downloaded models stay, so each load differs just in
        // this file.
        platform::files::writeAtomically(vocabularyFile, c.contents);
        EXPECT_EQ(Joint::load(folder).vocabulary, c.expected);
    }

    // Unlike a bad key, one value that is not a string spoils the whole file. The rest are JSON of
    // another kind, text that is no JSON, an empty file, an unclosed array, and a string holding
    // 0xFF, a byte that cannot occur in UTF-8.
    const char* const unreadable[] = {
        R"(["a", 1])",
        R"({"0": "a", "1": 2})",
        R"({"0": ["a"]})",
        R"([["a"]])",
        "42",
        R"("text")",
        "null",
        "not JSON",
        "",
        R"(["a")",
        "[\"\xFF\"]",
    };
    for (const char* contents : unreadable) {
        SCOPED_TRACE(contents);
        platform::files::writeAtomically(vocabularyFile, contents);
        try {
            // Returning normally leads to the failure below, and an exception of another type is
            // not caught here, so it fails the test as well.
            Joint::load(folder);
            ADD_FAILURE() << "read a vocabulary of the wrong form";
        } catch (const AsrModelsError& error) {
            EXPECT_EQ(error.errorCase(), AsrModelsError::Case::loadingFailed);
            EXPECT_STREQ(error.what(),
                         "Failed to load ASR models: Failed to parse vocab.json - "
                         "expected array or dictionary format");
        }
    }

    // A missing file goes by the name "vocab.json", whatever the family calls it.
    fs::remove(vocabularyFile);
    try {
        Joint::load(folder);
        ADD_FAILURE() << "loaded without a vocabulary";
    } catch (const AsrModelsError& error) {
        EXPECT_EQ(error.errorCase(), AsrModelsError::Case::modelNotFound);
        EXPECT_EQ(error.name(), "vocab.json");
        // The location keeps the real path, so the file can still be found from the error although
        // its name is the fixed one.
        EXPECT_EQ(error.location(), vocabularyFile);
        EXPECT_STREQ(error.what(),
                     ("ASR model 'vocab.json' not found at: " + vocabularyFile.string()).c_str());
    }
}

TEST_F(ParakeetLanguageModelsTest, ADamagedCacheIsPurgedAndFetchedAgainOnce) {
    const auto english = publishJointFamily();
    using Joint = ParakeetLanguageModels<JointFamily>;
    const auto folder = Joint::download();
    // Damages the contents but leaves the file in place, so a check for presence still passes and
    // the fault shows up when the model is loaded.
    platform::files::writeAtomically(folder / "Decoder.mlmodelc" / "coremldata.bin", "\x01garbage");
    const auto requests = hub.requests().size();

    // Every file is there: the download looks no further.
    EXPECT_EQ(Joint::download(), folder);
    EXPECT_EQ(hub.requests().size(), requests);

    // The first attempt fails on the damaged decoder; the loader then deletes the cache, downloads
    // again and loads a second time, without the caller seeing an error.
    const auto bundle = Joint::load(folder);

    EXPECT_TRUE(bundle.decoder);
    EXPECT_EQ(bundle.vocabulary, asBundle(english));
    EXPECT_TRUE(logged("First load failed: "));
    EXPECT_TRUE(logged("Deleting cache and re-downloading"));
    // One fetch from the first download and one after the purge; a third would mean that the
    // loader had retried more than once.
    EXPECT_EQ(englishFetches("Decoder.mlmodelc"), 2u);
}

TEST_F(ParakeetLanguageModelsTest,
       AFolderOfAnotherNameGivesTheVocabularyTheModelsComeFromBesideIt) {
    publish(AsrModelVersion::tdtJa);
    // Its name is not the repository's folder name, which is what sends the loader to a sibling
    // folder for the models.
    const auto given = models() / "my-bundle";
    platform::files::createDirectory(given);
    platform::files::createFile(given / "vocab.json", R"(["a", "b"])");

    // The trailing slash matters: the parent of "my-bundle/" as a path is "my-bundle" itself, so
    // without trimming, the models would be looked for inside the given folder instead of beside
    // it.
    const auto bundle = ParakeetLanguageModels<PlainFamily>::load(given.string() + "/");

    // Two tokens written by the test, not the published Japanese vocabulary, so they can only have
    // come from the given folder.
    EXPECT_EQ(bundle.vocabulary,
              (sonavex::ParakeetLanguageModelBundle::Vocabulary{{0, "a"}, {1, "b"}}));
    // The sibling was empty before, so the load itself fetched the full set there, its own
    // vocab.json included.
    EXPECT_TRUE(ParakeetLanguageModels<PlainFamily>::modelsExist(models() / "parakeet-ja"));
    // Still false: the given folder is read for its vocabulary and gets no models.
    EXPECT_FALSE(ParakeetLanguageModels<PlainFamily>::modelsExist(given));
}
