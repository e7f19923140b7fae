// The CTC keyword-spotting model pair: its variants, bringing it into the model cache through
// the loopback hub, loading it with the hub's recovery or straight from a folder, and its
// vocabulary file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CtcHubFixture.h"
#include "Platform/Coding/JSON.h"
#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModelError.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/ASR/Parakeet/AsrModelsError.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcTokenizer.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/ModelHub.h"

namespace fs = std::filesystem;
using namespace testsupport::ctc;
using sonavex::AsrModelsError;
using sonavex::CtcModels;
using sonavex::CtcModelVariant;
using sonavex::CtcVocabulary;
using sonavex::DownloadError;
using sonavex::ModelHub;
using sonavex::Repo;

namespace {

// Joins the hub fixture to what the load tests share: publish() fills the hub, download() and
// load() run against it, and fetchesOf(), the captured log and the folder show which path was
// taken.
class CtcModelsHubTest : public sonavex::tests::CtcHubFixture {
  protected:
    // Matches the text anywhere within one captured line of the "CtcModels" category, so a message
    // split over two lines would not be found.
    bool loggedModels(std::string_view text) const { return loggedIn("CtcModels", text); }

    // Writes garbage over a cached model's marker: the files are all there, but the model
    // will not load.
    void damage(const fs::path& folder, const std::string& model) {
        // The \x02 escape ends before "garbage" only because g is no hexadecimal digit; a word
        // beginning with a to f would be drawn into the escape and change the bytes.
        platform::files::writeAtomically(folder / model / "coremldata.bin", "\x01\x02garbage");
    }
};

}  // namespace

TEST(CtcModelVariantTest, EachVariantHasItsRawValueRepositoryAndName) {
    struct Case {
        CtcModelVariant variant;
        const char* rawValue;
        Repo repo;
        const char* folder;
        const char* displayName;
    };
    // Rows stand in the order of allCases, since the loop below compares the two by position.
    const std::vector<Case> cases = {
        {CtcModelVariant::ctc110m, "ctc110m", Repo::parakeetCtc110m, "parakeet-ctc-110m-coreml",
         "Parakeet CTC 110M (hybrid)"},
        {CtcModelVariant::ctc06b, "ctc06b", Repo::parakeetCtc06b, "parakeet-ctc-0.6b-coreml",
         "Parakeet CTC 0.6B (pure)"},
    };
    // Fatal on purpose: the loop indexes allCases with the table's positions. A variant added
    // without a row here stops the test at this line.
    ASSERT_EQ(sonavex::allCases<CtcModelVariant>().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.rawValue);
        EXPECT_EQ(sonavex::allCases<CtcModelVariant>()[i], c.variant);
        EXPECT_EQ(sonavex::toString(c.variant), c.rawValue);
        EXPECT_EQ(sonavex::fromString<CtcModelVariant>(c.rawValue), c.variant);
        EXPECT_EQ(sonavex::repo(c.variant), c.repo);
        EXPECT_EQ(sonavex::folderName(sonavex::repo(c.variant)), c.folder);
        EXPECT_EQ(sonavex::displayName(c.variant), c.displayName);
    }
    // Near misses of the raw values: empty, other case, a trailing space, one character short, an
    // added underscore. The lookup takes an exact match and neither trims nor folds case.
    for (const char* other : {"", "CTC110M", "ctc110m ", "ctc06", "ctc_110m"}) {
        EXPECT_FALSE(sonavex::fromString<CtcModelVariant>(other).has_value()) << other;
    }
}

TEST(CtcModelsTest, TheDefaultFolderIsTheRepositoryFolderOfTheEnginesModels) {
    testsupport::TemporaryDirectory home;
    // Must come before the next line, which reads the overridden location. The temporary home is
    // declared first and so outlives the override.
    const platform::system::ScopedStandardFoldersOverride folders(home.path());
    const fs::path models = platform::system::applicationSupportDirectory() / "Sonavex" / "Models";

    EXPECT_EQ(CtcModels::defaultCacheDirectory(CtcModelVariant::ctc110m),
              models / "parakeet-ctc-110m-coreml");
    EXPECT_EQ(CtcModels::defaultCacheDirectory(CtcModelVariant::ctc06b),
              models / "parakeet-ctc-0.6b-coreml");
    // Working out the paths must not create anything on disk, not even the parent of the two
    // folders.
    EXPECT_FALSE(fs::exists(models));

    const auto configuration = CtcModels::defaultConfiguration();
    EXPECT_EQ(configuration.computeUnits, platform::ml::MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(configuration.allowLowPrecisionAccumulationOnGPU);
}

TEST(CtcModelsTest, ModelsExistWhenBothModelsAndTheVocabularyAreThere) {
    testsupport::TemporaryDirectory directory;
    const auto folder = directory / "parakeet-ctc-110m-coreml";
    // A folder that does not exist is answered with false, not with an exception.
    EXPECT_FALSE(CtcModels::modelsExist(folder));
    directory.write("parakeet-ctc-110m-coreml/MelSpectrogram.mlmodelc/coremldata.bin", "x");
    // One-byte markers are enough because the check goes by presence; whether a model loads is
    // found out later, by download() or load().
    directory.write("parakeet-ctc-110m-coreml/AudioEncoder.mlmodelc/coremldata.bin", "x");
    // The tokenizer is not asked for, the vocabulary is.
    directory.write("parakeet-ctc-110m-coreml/tokenizer.json", "{}");
    EXPECT_FALSE(CtcModels::modelsExist(folder));
    // Completes the set with text no parser would accept, which shows that the vocabulary's
    // content is not read here either.
    directory.write("parakeet-ctc-110m-coreml/vocab.json", "not even JSON");
    EXPECT_TRUE(CtcModels::modelsExist(folder));
    fs::remove_all(folder / "AudioEncoder.mlmodelc");
    EXPECT_FALSE(CtcModels::modelsExist(folder));
}

TEST_F(CtcModelsHubTest, EachVariantIsDownloadedWithItsCompanionFilesAndLoads) {
    for (const auto variant : sonavex::allCases<CtcModelVariant>()) {
        SCOPED_TRACE(std::string(sonavex::toString(variant)));
        const auto pieces = publish(variant);
        // Drops the lines of the publishing step and of the previous variant, so the messages
        // expected below come from this pass.
        capture.clear();

        // With no folder given the download goes to the variant's default cache folder; the last
        // argument is the force flag, which would remove an existing folder first.
        const auto folder = CtcModels::download(std::nullopt, variant, false);

        EXPECT_EQ(folder, CtcModels::defaultCacheDirectory(variant));
        EXPECT_EQ(folder, cacheFolder(sonavex::repo(variant)));
        EXPECT_TRUE(CtcModels::modelsExist(folder));
        EXPECT_TRUE(fs::is_regular_file(folder / "tokenizer.json"));
        // Counted before the explicit load further down, so the single fetch belongs to the
        // download alone.
        EXPECT_EQ(fetchesOf(variant, "MelSpectrogram.mlmodelc/coremldata.bin"), 1u);
        EXPECT_EQ(fetchesOf(variant, "AudioEncoder.mlmodelc/coremldata.bin"), 1u);
        const std::string display(sonavex::displayName(variant));
        EXPECT_TRUE(loggedModels("Preparing CTC models (" + display + ") at: " + folder.string()));
        EXPECT_TRUE(loggedModels("Successfully downloaded CTC models (" + display + ")"));

        const auto models = CtcModels::load(folder, variant);

        // Both pointers are dereferenced below, hence the fatal checks. The input and output names
        // then show that the two models were not swapped.
        ASSERT_TRUE(models.melSpectrogram);
        ASSERT_TRUE(models.encoder);
        EXPECT_TRUE(models.melSpectrogram->description().inputDescriptionsByName.contains("audio"));
        EXPECT_TRUE(
            models.encoder->description().outputDescriptionsByName.contains("ctc_head_raw_output"));
        EXPECT_EQ(models.variant, variant);
        EXPECT_EQ(models.configuration.computeUnits,
                  platform::ml::MLComputeUnits::cpuAndNeuralEngine);
        EXPECT_EQ(models.melSpectrogram->configuration().computeUnits,
                  platform::ml::MLComputeUnits::cpuAndNeuralEngine);
        // A piece's index is its id, so equal sizes make 1023 the last id of 1024. Id 1 is the
        // word boundary mark U+2581, written as its three UTF-8 bytes.
        ASSERT_EQ(models.vocabulary.size(), pieces.size());
        EXPECT_EQ(models.vocabulary.at(1), "\xE2\x96\x81");
        EXPECT_EQ(models.vocabulary.at(1023), pieces[1023]);
        EXPECT_TRUE(loggedModels("Loading CTC models (" + display + ") from: " + folder.string()));
        EXPECT_TRUE(loggedModels("Loaded CTC vocabulary with 1024 tokens from " +
                                 (folder / "vocab.json").string()));
        EXPECT_TRUE(
            loggedModels("Successfully loaded CTC models (" + display + ") and vocabulary"));
    }
}

TEST_F(CtcModelsHubTest, ThePublishedTokenizerEncodesIntoTheVocabularysIds) {
    // "k" and "u" merge into the piece "ku".
    auto pieces = defaultPieces();
    // Changed before publishing, so that the piece reaches the vocabulary file and the merge rule
    // has a piece to produce. Id 100 now stands for "ku".
    pieces[100] = "ku";
    publish(CtcModelVariant::ctc110m, {.pieces = pieces, .merges = {{"k", "u"}}});
    const auto folder = CtcModels::download(std::nullopt, CtcModelVariant::ctc110m);
    const auto models = CtcModels::load(folder, CtcModelVariant::ctc110m);

    // The tokenizer is read from the default folder of the loaded variant, which is the folder the
    // download above filled.
    const auto tokenizer =
        sonavex::CtcTokenizer::load(CtcModels::defaultCacheDirectory(models.variant));

    // "Kube" is lowercased and gets the boundary mark in front: mark, k, u, b, e. The one merge
    // joins k and u, which leaves four pieces.
    const auto ids = tokenizer.encode("Kube");
    std::string pieceText;
    for (const int id : ids) {
        // The bar after each piece keeps the cuts visible: without it "ku" and "k" followed by "u"
        // would give the same text.
        pieceText += models.vocabulary.at(id) + "|";
    }
    EXPECT_EQ(pieceText, "\xE2\x96\x81|ku|b|e|");
}

TEST_F(CtcModelsHubTest, FilesAlreadyPresentMeanNoRequestAtAll) {
    publish(CtcModelVariant::ctc110m);
    const auto folder = CtcModels::download(std::nullopt, CtcModelVariant::ctc110m);
    // Taken after the first download, so the comparison below covers the second download and
    // downloadAndLoad together, and counts requests of every kind, not only file fetches.
    const auto requests = hub.requests().size();

    EXPECT_EQ(CtcModels::download(std::nullopt, CtcModelVariant::ctc110m), folder);
    const auto models = CtcModels::downloadAndLoad(std::nullopt, CtcModelVariant::ctc110m);

    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_TRUE(models.encoder);
    EXPECT_TRUE(loggedModels("CTC models already present at: " + folder.string()));
}

TEST_F(CtcModelsHubTest, ADamagedModelIsPurgedAndFetchedAgainOnceByTheLoad) {
    publish(CtcModelVariant::ctc110m);
    const auto folder = CtcModels::download(std::nullopt, CtcModelVariant::ctc110m);
    // Damaged only after a good download, so the hub still holds an intact copy for the recovery
    // to fetch.
    damage(folder, "AudioEncoder.mlmodelc");
    // Belongs to no model; its disappearance is the proof that the whole folder was purged and not
    // just the damaged model.
    platform::files::createFile(folder / "leftover.txt", "stale");
    const auto requests = hub.requests().size();

    // Every file is there: the download looks no further.
    CtcModels::download(std::nullopt, CtcModelVariant::ctc110m);
    EXPECT_EQ(hub.requests().size(), requests);

    // Here the damage is noticed: the first attempt fails, the cache is deleted and downloaded
    // again, and the second attempt succeeds.
    const auto models = CtcModels::load(folder, CtcModelVariant::ctc110m);

    EXPECT_TRUE(models.encoder);
    // Two fetches are one from the first download and one from the recovery. The intact
    // spectrogram model is fetched twice as well, because the purge takes the whole folder.
    EXPECT_EQ(fetchesOf(CtcModelVariant::ctc110m, "AudioEncoder.mlmodelc/coremldata.bin"), 2u);
    EXPECT_EQ(fetchesOf(CtcModelVariant::ctc110m, "MelSpectrogram.mlmodelc/coremldata.bin"), 2u);
    EXPECT_FALSE(fs::exists(folder / "leftover.txt"));
    EXPECT_TRUE(logged("First load failed: "));
    EXPECT_TRUE(logged("Deleting cache and re-downloading"));
    EXPECT_EQ(models.vocabulary.size(), 1024u);
}

TEST_F(CtcModelsHubTest, AModelThatNeverLoadsFailsAfterOnePurgeAndOneRefetch) {
    publish(CtcModelVariant::ctc110m);
    // The hub itself serves a model that names nothing the runtime knows.
    platform::files::writeAtomically(served / std::string(remotePath(Repo::parakeetCtc110m)) /
                                         "MelSpectrogram.mlmodelc/coremldata.bin",
                                     "{\"programmaticModel\": \"nothing-registered\"}");

    // download() also loads what it fetched, so a broken model shows up here as a load error
    // without any call to load().
    try {
        CtcModels::download(std::nullopt, CtcModelVariant::ctc110m);
        ADD_FAILURE() << "a model that cannot load was downloaded";
    } catch (const platform::ml::MLModelError& error) {
        EXPECT_EQ(error.errorCase(), platform::ml::MLModelError::Case::modelLoadFailed);
    }
    // One fetch before the purge and one after it. The second copy is as bad as the first, and a
    // third fetch would mean that the recovery repeats itself.
    EXPECT_EQ(fetchesOf(CtcModelVariant::ctc110m, "MelSpectrogram.mlmodelc/coremldata.bin"), 2u);
    EXPECT_TRUE(logged("Load still failing but all"));
    // The download ends at the first model: the encoder is never loaded on its own.
    EXPECT_FALSE(loggedModels("Successfully downloaded CTC models"));
}

TEST_F(CtcModelsHubTest, AForcedDownloadRemovesTheFolderFirst) {
    publish(CtcModelVariant::ctc110m);
    // Forcing onto a folder that does not exist removes nothing and downloads.
    const auto folder = CtcModels::download(std::nullopt, CtcModelVariant::ctc110m, true);
    EXPECT_TRUE(CtcModels::modelsExist(folder));
    platform::files::createFile(folder / "stale.bin", "old");

    // The folder is complete at this point, so without the force flag this call would return at
    // once and leave stale.bin in place.
    EXPECT_EQ(CtcModels::download(std::nullopt, CtcModelVariant::ctc110m, true), folder);

    EXPECT_FALSE(fs::exists(folder / "stale.bin"));
    EXPECT_TRUE(CtcModels::modelsExist(folder));
    // One fetch for each of the two forced downloads. The vocabulary is counted too, which shows
    // that the companion files are not carried over.
    EXPECT_EQ(fetchesOf(CtcModelVariant::ctc110m, "AudioEncoder.mlmodelc/coremldata.bin"), 2u);
    EXPECT_EQ(fetchesOf(CtcModelVariant::ctc110m, "vocab.json"), 2u);
}

TEST_F(CtcModelsHubTest, OfflineACompleteCacheServesAndAnIncompleteOneFailsAndIsKept) {
    publish(CtcModelVariant::ctc110m);
    const auto folder = CtcModels::download(std::nullopt, CtcModelVariant::ctc110m);
    const auto requests = hub.requests().size();
    // Switched on only after the cache was filled. From here on the request count must stay as it
    // was, which the last line of the test checks.
    ModelHub::setOfflineMode(true);

    EXPECT_EQ(CtcModels::download(std::nullopt, CtcModelVariant::ctc110m), folder);
    EXPECT_TRUE(CtcModels::load(folder, CtcModelVariant::ctc110m).melSpectrogram);

    // Leaves the spectrogram model and the vocabulary behind, so there is something for a failed
    // attempt to lose.
    fs::remove_all(folder / "AudioEncoder.mlmodelc");
    // Both passes work on the same folder: the load in the second pass relies on the download in
    // the first having left the folder alone.
    for (const bool loading : {false, true}) {
        SCOPED_TRACE(loading ? "load" : "download");
        try {
            if (loading) {
                CtcModels::load(folder, CtcModelVariant::ctc110m);
            } else {
                CtcModels::download(std::nullopt, CtcModelVariant::ctc110m);
            }
            ADD_FAILURE() << "an incomplete cache served offline";
        } catch (const DownloadError& error) {
            EXPECT_EQ(error.errorCase(), DownloadError::Case::modelMissing);
        }
        // An offline purge could not be refilled from the hub, so what is still there has to
        // survive the failure.
        EXPECT_TRUE(fs::exists(folder / "MelSpectrogram.mlmodelc/coremldata.bin"));
        EXPECT_TRUE(fs::exists(folder / "vocab.json"));
    }
    EXPECT_EQ(hub.requests().size(), requests);
}

TEST_F(CtcModelsHubTest, AFolderOfAnotherNameGivesTheVocabularyTheModelsComeFromBesideIt) {
    publish(CtcModelVariant::ctc110m);
    const auto given = models() / "my-spotter";
    platform::files::createDirectory(given);
    // Three entries against the 1024 of the published vocabulary make it plain which of the two
    // files was read.
    platform::files::createFile(given / "vocab.json", R"({"0": "a", "1": "b", "2": "c"})");

    // The given folder lends its parent and its vocabulary: the models are fetched into the
    // repository's own folder beside it, and vocab.json is read from the given one.
    const auto loaded = CtcModels::load(given, CtcModelVariant::ctc110m);

    EXPECT_EQ(loaded.vocabulary, (CtcVocabulary{{0, "a"}, {1, "b"}, {2, "c"}}));
    EXPECT_TRUE(loaded.encoder);
    EXPECT_TRUE(CtcModels::modelsExist(models() / "parakeet-ctc-110m-coreml"));
    // Only the given folder is looked at.
    EXPECT_FALSE(CtcModels::modelsExist(given));

    // A trailing separator names the same folder.
    const auto again = CtcModels::load(given.string() + "/", CtcModelVariant::ctc110m);
    EXPECT_EQ(again.vocabulary.size(), 3u);
}

TEST_F(CtcModelsHubTest, AMissingVocabularyIsReportedWithItsPath) {
    publish(CtcModelVariant::ctc110m);
    const auto given = models() / "no-vocabulary";
    platform::files::createDirectory(given);

    try {
        // The published repository does have a vocabulary, but it is not used as a stand-by: the
        // error names the file in the given folder.
        CtcModels::load(given, CtcModelVariant::ctc110m);
        ADD_FAILURE() << "loaded without a vocabulary";
    } catch (const AsrModelsError& error) {
        EXPECT_EQ(error.errorCase(), AsrModelsError::Case::modelNotFound);
        EXPECT_EQ(error.name(), "vocab.json");
        EXPECT_STREQ(
            error.what(),
            ("ASR model 'vocab.json' not found at: " + (given / "vocab.json").string()).c_str());
    }
}

// A key counts when it is an optional single sign and then digits to its end, within signed 64
// bits. Other keys drop only their own entry, whereas a value that is no text, or a top level that
// is no object, empties the whole result without an error.
TEST(CtcVocabularyTest, KeysThatAreDecimalIdsGiveEntriesAndOthersAreSkipped) {
    struct Case {
        const char* name;
        std::string json;
        CtcVocabulary expected;
    };
    // 9223372036854775807 is kept and the next number up is skipped. The minimum is written as a
    // subtraction because its digits without the sign do not fit a signed literal. "7" and "07"
    // are both id 7, and the entry written later wins.
    const std::vector<Case> cases = {
        {"signed keys",
         R"({"-3": "minus", "+4": "plus", "12": "twelve"})",
         {{-3, "minus"}, {4, "plus"}, {12, "twelve"}}},
        {"keys that are no number",
         R"({"": "empty", "1a": "letter", " 5": "space", "5 ": "trailing", "+-3": "signs",
             "-": "sign", "0x10": "hex", "1.0": "fraction", "6": "six"})",
         {{6, "six"}}},
        {"the range of 64 bits",
         R"({"9223372036854775807": "max", "-9223372036854775808": "min",
             "9223372036854775808": "beyond", "99999999999999999999": "far beyond"})",
         {{9223372036854775807LL, "max"}, {-9223372036854775807LL - 1, "min"}}},
        {"one id named twice", R"({"7": "seven", "07": "oh seven"})", {{7, "oh seven"}}},
        {"an array", R"(["a", "b"])", {}},
        {"a value that is no text", R"({"0": "a", "1": 2})", {}},
        {"a nested object", R"({"0": {"text": "a"}})", {}},
        {"a null value", R"({"0": null})", {}},
        {"a number", "42", {}},
        {"an empty object", "{}", {}},
        {"non-ASCII texts",
         "{\"3\": \"\xE2\x96\x81\xC3\xA9t\xC3\xA9\"}",
         {{3, "\xE2\x96\x81\xC3\xA9t\xC3\xA9"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TemporaryDirectory directory;
        directory.write("vocab.json", c.json);
        // loadVocabulary takes the folder and adds the file name itself.
        EXPECT_EQ(CtcModels::loadVocabulary(directory.path()), c.expected);
    }
}

// Text that is not valid JSON throws, unlike the well-formed documents of the wrong shape above,
// which give an empty vocabulary.
TEST(CtcVocabularyTest, UnreadableFilesFailWithTheParsersOrTheFileSystemsError) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string random;
    std::uint32_t state = 12345;
    for (int i = 0; i < 4096; ++i) {
        // A generator with a fixed seed gives the same 4096 bytes on every run, so a failure can
        // be repeated. Unsigned arithmetic wraps by definition, and the top byte is taken because
        // the low bits of such a generator repeat quickly.
        state = state * 1664525u + 1013904223u;
        random.push_back(static_cast<char>(state >> 24));
    }
    // \xC3 opens a two-byte UTF-8 sequence that \x28 cannot continue, and \xFF never occurs in
    // UTF-8. The last case is valid up to the end of its first object.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"truncated", R"({"0": "a", "1": "b)"},
        {"not UTF-8", "{\"0\": \"\xC3\x28\"}"},
        {"not UTF-8 in a key", "{\"\xFF\": \"a\"}"},
        {"random bytes", random},
        {"two documents", R"({"0": "a"} {"1": "b"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TemporaryDirectory directory;
        directory.write("vocab.json", c.bytes);
        EXPECT_THROW(CtcModels::loadVocabulary(directory.path()), platform::json::Error);
    }

    testsupport::TemporaryDirectory directory;
    // A folder under the file's name exists but cannot be read as a file, so the failure comes
    // from the file system and not from the parser.
    fs::create_directories(directory / "vocab.json");
    EXPECT_THROW(CtcModels::loadVocabulary(directory.path()), platform::Error);
}

namespace {

// Covers loadDirect, which needs no hub: the tests write a model folder, load from it, and tell
// the direct path from the compiling one by the log lines.
class CtcModelsDirectTest : public ::testing::Test {
  protected:
    bool logged(std::string_view text) const {
        const auto lines = capture.messages("CtcModels");
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }
    // Counts matching lines; a line holding the text twice counts once.
    std::size_t timesLogged(std::string_view text) const {
        const auto lines = capture.messages("CtcModels");
        return static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(),
            [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    // Declared first because the next member is built from it, and members are destroyed in
    // reverse, so the folder is removed last.
    testsupport::TemporaryDirectory directory;
    // Moves the temporary folder below the test's own directory as well, so that checking it for
    // emptiness is not disturbed by other programs.
    const platform::system::ScopedStandardFoldersOverride folders{directory / "system"};
    platform::log::ScopedLogCapture capture;
};

}  // namespace

TEST_F(CtcModelsDirectTest, CompiledModelsLoadAsTheyAre) {
    const auto folder = directory / "spotter";
    writeCtcModelFolder(folder);

    // The variant is taken from the argument: nothing in the folder's name points to it, and the
    // result simply carries it.
    const auto models = CtcModels::loadDirect(folder, CtcModelVariant::ctc06b);

    EXPECT_TRUE(models.melSpectrogram);
    EXPECT_TRUE(models.encoder);
    EXPECT_EQ(models.variant, CtcModelVariant::ctc06b);
    EXPECT_EQ(models.vocabulary.size(), 1024u);
    EXPECT_TRUE(logged("Loading CTC models directly from: " + folder.string()));
    EXPECT_TRUE(logged("Loaded MelSpectrogram directly from: " +
                       (folder / "MelSpectrogram.mlmodelc").string()));
    EXPECT_TRUE(logged("Loaded AudioEncoder directly from: " +
                       (folder / "AudioEncoder.mlmodelc").string()));
    EXPECT_TRUE(logged("CTC models loaded with computeUnits: cpuAndNeuralEngine"));
    EXPECT_TRUE(logged("Successfully loaded CTC models directly (1024 vocab tokens)"));
    EXPECT_FALSE(logged("attempting compilation"));
}

TEST_F(CtcModelsDirectTest, ModelsThatDoNotLoadAsTheyAreAreCompiledFirst) {
    const auto folder = directory / "spotter";
    // Puts source packages under the same .mlmodelc names, so the files are found but fail to load
    // until they are compiled.
    writeCtcModelFolder(folder, {.sourcePackages = true});

    const auto models = CtcModels::loadDirect(folder, CtcModelVariant::ctc110m);

    ASSERT_TRUE(models.melSpectrogram);
    ASSERT_TRUE(models.encoder);
    EXPECT_TRUE(
        models.encoder->description().outputDescriptionsByName.contains("ctc_head_raw_output"));
    // One failed direct attempt for each of the two models.
    EXPECT_EQ(timesLogged("Direct load failed, attempting compilation..."), 2u);
    // The trailing slash matters: the opening message "Loading CTC models directly from:" ends at
    // the folder, so only the lines about a single model loaded as it is could match.
    EXPECT_FALSE(logged("directly from: " + folder.string() + "/"));
    EXPECT_TRUE(logged("Successfully loaded CTC models directly (1024 vocab tokens)"));
    // The compiled folders were the load's own: nothing is left in the temporary folder.
    EXPECT_TRUE(fs::is_empty(platform::system::temporaryDirectory()));
}

TEST_F(CtcModelsDirectTest, MissingModelsAndModelsThatCannotBeCompiledFail) {
    const auto folder = directory / "spotter";
    writeCtcModelFolder(folder);
    fs::remove_all(folder / "AudioEncoder.mlmodelc");
    try {
        CtcModels::loadDirect(folder, CtcModelVariant::ctc110m);
        ADD_FAILURE() << "loaded without an encoder";
    } catch (const AsrModelsError& error) {
        EXPECT_EQ(error.errorCase(), AsrModelsError::Case::modelNotFound);
        // The error carries the model's name without its extension, while the path in the message
        // keeps it.
        EXPECT_EQ(error.name(), "AudioEncoder");
        EXPECT_STREQ(error.what(), ("ASR model 'AudioEncoder' not found at: " +
                                    (folder / "AudioEncoder.mlmodelc").string())
                                       .c_str());
    }

    // A folder that neither loads nor compiles, and a package naming no registered model.
    directory.write("spotter/AudioEncoder.mlmodelc/model.bin", "weights");
    fs::remove_all(folder / "MelSpectrogram.mlmodelc");
    // Takes the place of the good model written above, which has to be removed first.
    platform::ml::writeProgrammaticModelSource(folder / "MelSpectrogram.mlmodelc", "unregistered");
    // The order follows the load: the spectrogram model comes first, so its failure hides the
    // encoder's until it is mended at the end of the first pass.
    for (const char* model : {"MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc"}) {
        SCOPED_TRACE(model);
        try {
            CtcModels::loadDirect(folder, CtcModelVariant::ctc110m);
            ADD_FAILURE() << "a model that cannot be compiled loaded";
        } catch (const platform::ml::MLModelError& error) {
            EXPECT_EQ(error.errorCase(), platform::ml::MLModelError::Case::modelCompilationFailed);
            EXPECT_EQ(error.path(), folder / model);
        }
        // Mend the first, so that the second is reached.
        fs::remove_all(folder / "MelSpectrogram.mlmodelc");
        writeCtcModelFolder(directory / "good");
        // The old folder is removed beforehand because a copy without an overwrite option fails on
        // files that already exist.
        fs::copy(directory / "good/MelSpectrogram.mlmodelc", folder / "MelSpectrogram.mlmodelc",
                 fs::copy_options::recursive);
    }
    // Failed compilations must clean up after themselves just as successful ones do.
    EXPECT_TRUE(fs::is_empty(platform::system::temporaryDirectory()));
}
