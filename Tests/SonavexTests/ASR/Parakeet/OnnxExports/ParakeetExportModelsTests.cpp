// The ONNX exports from the model hub to text: stand-ins with the exports' exact files and
// tensors, published on a loopback hub under the exports' repositories, downloaded into the
// model cache, loaded and run by the real recognizer.

#include "Sonavex/ASR/Parakeet/OnnxExports/ParakeetExportModels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "Sonavex/ASR/Parakeet/AsrModelsError.h"
#include "Sonavex/ASR/Parakeet/OnnxExports/ExportTokenizer.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/VocabularyBoostingSession.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"
#include "Sonavex/Shared/ASRError.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "SonavexTestSupport/StandInSpeech.h"
#include "TestSupport/OnnxTestGraphs.h"

namespace sonavex::tests {
namespace {

using ::testing::HasSubstr;

// Tests publish first and then, where a case needs damage, overwrite single files with
// replaceServed, so that the download itself carries the damaged file into the cache.
class ParakeetExportModelsTest : public ModelHubFixture {
  protected:
    // Puts the stand-in on the hub under the export's repository.
    void publish(const ParakeetOnnxExport& onnxExport, std::string_view standIn,
                 const std::vector<std::string>& flags = {}) {
        const auto target = served / std::string(remotePath(onnxExport.repo));
        std::filesystem::create_directories(target);
        for (const auto& file : std::filesystem::directory_iterator(
                 testsupport::parakeetExportStandIn(standIn, flags))) {
            // Without an overwrite option copy_file throws when the target exists, so a repository
            // must be removed before it is published again in the same test.
            std::filesystem::copy_file(file.path(), target / file.path().filename());
        }
    }
    void replaceServed(const ParakeetOnnxExport& onnxExport, std::string_view file,
                       const std::string& contents) {
        served.write(std::string(remotePath(onnxExport.repo)) + "/" + std::string(file), contents);
    }
};

TEST_F(ParakeetExportModelsTest, ADownloadedExportTranscribesWhatItHearsWithTimings) {
    const auto onnx = *onnxExport(AsrModelVersion::v2);
    publish(onnx, "tdt-v2");
    ProgressLog progress;

    // Without a folder given, the download chooses the repository's place in the model cache, as
    // the next check confirms.
    const auto folder = ParakeetExportModels::download(onnx, std::nullopt, progress.handler());
    EXPECT_EQ(folder, cacheFolder(Repo::parakeetV2Onnx));
    EXPECT_TRUE(ParakeetExportModels::filesExist(folder, onnx));
    const auto models =
        ParakeetExportModels::loadTransducer(folder, AsrModelVersion::v2, progress.handler());
    // This export holds decoder and joint in one model, so the two separate ones must be empty.
    EXPECT_TRUE(models.hasFusedDecoderJoint());
    EXPECT_FALSE(models.decoder || models.joint);
    // Download and load report to the same log, so its last value comes from the end of loading.
    EXPECT_EQ(progress.values.back().fractionCompleted, 1.0);

    const auto recognizer = AsrManager::make();
    recognizer->loadModels(models);
    // The state is shaped by the decoder's layer count, which is asked of the recognizer once its
    // models are loaded.
    auto state = TdtDecoderState::make(recognizer->decoderLayerCount());
    const auto result =
        recognizer->transcribe(testsupport::standin::say("hello brave new world"), state);

    EXPECT_EQ(result.text, "hello brave new world");
    ASSERT_TRUE(result.tokenTimings);
    ASSERT_EQ(result.tokenTimings->size(), 4u);
    // Each word as its tone begins, within two of the encoder's 80 ms frames (the frame the
    // tone begins in, and the recognizer's emission delay).
    for (std::size_t word = 0; word < 4; ++word) {
        EXPECT_NEAR((*result.tokenTimings)[word].startTime, testsupport::standin::wordStart(word),
                    0.16)
            << word;
    }
    // The state carries the last token out of the call: id 4, the piece for "world".
    EXPECT_EQ(state.lastToken, 4);
}

TEST_F(ParakeetExportModelsTest, AnExportAlreadyCachedIsLoadedWithoutTheHub) {
    const auto onnx = *onnxExport(AsrModelVersion::v3);
    publish(onnx, "tdt-v3");
    const auto folder = ParakeetExportModels::download(onnx, std::nullopt, {});
    // The count is taken after the first download. If it is unchanged further down, neither the
    // second download nor the load asked the hub for anything.
    const auto fetches = hub.requests().size();

    EXPECT_EQ(ParakeetExportModels::download(onnx, folder, {}), folder);
    const auto models = ParakeetExportModels::loadTransducer(folder, AsrModelVersion::v3, {});
    EXPECT_EQ(hub.requests().size(), fetches);
    EXPECT_EQ(models.vocabulary.size(), 8192u);
    // The piece keeps the three-byte mark of a word's beginning; it is not turned into a space on
    // reading.
    EXPECT_EQ(models.vocabulary.at(1), "\xE2\x96\x81hello");
}

// Each case serves a sound export with one file replaced, then requires the error to name the file
// or tensor at fault and, for most, what was found there.
TEST_F(ParakeetExportModelsTest, ExportsThatBreakTheirContractFailToLoadNamingWhatIsWrong) {
    const auto onnx = *onnxExport(AsrModelVersion::v2);
    const auto graphs = testsupport::onnxTestGraph("affine").parent_path();
    const auto fileOf = [](const std::filesystem::path& path) {
        return platform::files::readContents(path);
    };
    // The flags break the encoder, the decoder-joint and the configuration each in a file of
    // its own, so one stand-in serves every case that takes one of those files.
    const auto broken = testsupport::parakeetExportStandIn(
        "tdt-v2", {"--rank2-length", "--int64-targets", "--config-bands=80"});
    const auto brokenFile = [&](std::string_view file) { return fileOf(broken / file); };
    // The detail is only a part of the expected message, so wording around it may differ.
    struct Case {
        const char* label;
        std::string file;
        std::string contents;
        const char* detail;
    };
    // The replacements are of two kinds: files that are readable but do not fit, such as a
    // vocabulary whose blank is 1 where the model's is 1024, and files that are damaged, such as a
    // model cut to 4000 bytes. For the cut model only the file's name is required of the message.
    const Case cases[] = {
        {"an encoder with other names", std::string(onnx.encoderFile),
         fileOf(graphs / "affine.onnx"),
         "encoder-model.int8.onnx has no input 'audio_signal' (float32 of rank 3)"},
        {"an encoder length of another rank", std::string(onnx.encoderFile),
         brokenFile(onnx.encoderFile),
         "encoder-model.int8.onnx input 'length' is int64 of rank 2, not int64 of rank 1"},
        {"a decoder-joint with other names", std::string(onnx.decoderJointFile),
         fileOf(graphs / "lengths.onnx"),
         "decoder_joint-model.int8.onnx has no input 'encoder_outputs'"},
        {"a decoder-joint with int64 targets", std::string(onnx.decoderJointFile),
         brokenFile(onnx.decoderJointFile),
         "input 'targets' is int64 of rank 2, not int32 of rank 2"},
        {"a truncated decoder-joint", std::string(onnx.decoderJointFile),
         brokenFile(onnx.decoderJointFile).substr(0, 4000), "decoder_joint-model.int8.onnx"},
        {"a vocabulary with another blank", std::string(onnx.vocabularyFile), "a 0\n<blk> 1\n",
         "vocab.txt gives the blank id 1, the model's is 1024"},
        {"a vocabulary with a hole", std::string(onnx.vocabularyFile), "a 0\nb 2\n<blk> 3\n",
         "vocab.txt line 2"},
        {"a configuration that is no object", std::string(onnx.configFile), "[1]",
         "config.json is not a JSON object"},
        {"a configuration whose band count is not the encoder's", std::string(onnx.configFile),
         brokenFile(onnx.configFile),
         "config.json gives 80 mel bands, but encoder-model.int8.onnx takes 128"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new cache for each case keeps files downloaded by an earlier one from being taken for
        // this one's.
        testsupport::TemporaryDirectory cache;
        publish(onnx, "tdt-v2");
        replaceServed(onnx, c.file, c.contents);
        const auto folder = cache / std::string(folderName(onnx.repo));
        try {
            // Both calls stand in the try because the case fixes only the message, not which of
            // the two steps refuses the file.
            ParakeetExportModels::download(onnx, folder, {});
            ParakeetExportModels::loadTransducer(folder, AsrModelVersion::v2, {});
            // A failure that returned from the test here would skip the remaining cases.
            ADD_FAILURE() << "loaded";
        } catch (const std::exception& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.detail));
        }
        // Clears the repository for the next round, whose publish could not copy over the files
        // left there.
        std::filesystem::remove_all(served / std::string(remotePath(onnx.repo)));
    }
}

TEST_F(ParakeetExportModelsTest, ATruncatedModelInTheCacheIsFetchedAgainOnce) {
    const auto onnx = *onnxExport(AsrModelVersion::v2);
    publish(onnx, "tdt-v2");
    const auto folder = ParakeetExportModels::download(onnx, std::nullopt, {});
    const auto encoder = folder / onnx.encoderFile;
    // The file is still present under its right name but holds a third of its bytes, so a check
    // for existence alone would accept it.
    std::filesystem::resize_file(encoder, std::filesystem::file_size(encoder) / 3);

    // Only the load is called, with no second download from the test, so the load itself must
    // notice the damage and fetch the file from the hub, which still serves the whole one.
    const auto models = ParakeetExportModels::loadTransducer(folder, AsrModelVersion::v2, {});
    EXPECT_TRUE(models.encoder);
    // The cached copy must again be as long as the served one; a load that succeeded without
    // restoring the file would fail here.
    EXPECT_EQ(
        std::filesystem::file_size(encoder),
        std::filesystem::file_size(served / std::string(remotePath(onnx.repo)) / onnx.encoderFile));
}

TEST_F(ParakeetExportModelsTest, TheKeywordSpotterMendsAWordTheTransducerMisheard) {
    const auto transducer = *onnxExport(AsrModelVersion::v2);
    publish(transducer, "tdt-v2", {"--misheard"});
    const auto models = ParakeetExportModels::loadTransducer(
        ParakeetExportModels::download(transducer, std::nullopt, {}), AsrModelVersion::v2, {});
    const auto recognizer = AsrManager::make();
    recognizer->loadModels(models);
    auto state = TdtDecoderState::make(recognizer->decoderLayerCount());
    const auto samples = testsupport::standin::say("hello brave new world");
    const auto heard = recognizer->transcribe(samples, state);
    // Unless the word was really misheard there is nothing to mend, and the check on the rescored
    // text would prove nothing, so the test stops here.
    ASSERT_EQ(heard.text, "hello bravo new world");
    CustomVocabularyContext vocabulary;
    vocabulary.terms.emplace_back("brave");

    // The CTC export's repository may carry no configuration: the download does without it,
    // and the front end takes the encoder's bands.
    const auto& ctc = ctcOnnxExport();
    for (const bool withConfiguration : {true, false}) {
        SCOPED_TRACE(withConfiguration ? "with config.json" : "without config.json");
        // Both sides are cleared before each round. Files left on the hub would make publish
        // throw, and a config.json left in the cache from the first round would spoil the second,
        // which must do without one. In the first round there may be nothing to remove, which
        // remove_all accepts.
        std::filesystem::remove_all(served / std::string(remotePath(ctc.repo)));
        std::filesystem::remove_all(cacheFolder(ctc.repo));
        publish(ctc, "ctc",
                withConfiguration ? std::vector<std::string>{}
                                  : std::vector<std::string>{"--no-config"});
        const auto ctcFolder = ParakeetExportModels::download(ctc, std::nullopt, {});
        // Confirms that the round tests what it claims: the configuration reaches the cache
        // exactly when the hub serves it.
        EXPECT_EQ(std::filesystem::exists(ctcFolder / ctc.configFile), withConfiguration);
        const auto ctcModels = ParakeetExportModels::loadCtc(ctcFolder, {});
        EXPECT_EQ(ctcModels.vocabulary.size(), 1024u);

        const VocabularyBoostingSession session(vocabulary, ctcModels);
        const auto rescored = session.rescore(heard.text, *heard.tokenTimings, samples);
        // Rescoring may give no result, so this is checked before the text is read.
        ASSERT_TRUE(rescored);
        EXPECT_EQ(rescored->text(), "hello brave new world");
    }
}

TEST_F(ParakeetExportModelsTest, ATransducerExportWithoutAConfigurationLoadsAndHears) {
    const auto onnx = *onnxExport(AsrModelVersion::v3);
    publish(onnx, "tdt-v3", {"--no-config"});
    const auto folder = ParakeetExportModels::download(onnx, std::nullopt, {});
    // Shows that the file is truly absent from the cache, so the load below cannot have read its
    // band count from it.
    EXPECT_FALSE(std::filesystem::exists(folder / onnx.configFile));
    const auto recognizer = AsrManager::make();
    recognizer->loadModels(ParakeetExportModels::loadTransducer(folder, AsrModelVersion::v3, {}));
    auto state = TdtDecoderState::make(recognizer->decoderLayerCount());
    EXPECT_EQ(recognizer->transcribe(testsupport::standin::say("new world"), state).text,
              "new world");
}

TEST(ExportTokenizerTest, TheVocabularysMergesRebuildEachPieceInTheOrderTheyWereLearnt) {
    // Each split of a piece into two pieces is a merge, ranked by the piece's id, then by
    // its halves' ids.
    ExportVocabulary vocabulary;
    // The ids are not in order of length, so rank and length can be told apart: "he" has id 4,
    // after the longer "\xE2\x96\x81he" with id 2. Single characters cannot be split, and no split
    // of "<unk>" has both halves in the table, so these give no merge.
    vocabulary.pieces = {{0, "<unk>"},
                         {1, "\xE2\x96\x81h"},
                         {2, "\xE2\x96\x81he"},
                         {3, "ll"},
                         {4, "he"},
                         {5, "e"},
                         {6, "h"},
                         {7, "l"},
                         {8, "\xE2\x96\x81"}};
    vocabulary.blankId = 9;
    const auto merges = bytePairMerges(vocabulary);
    // Piece 2 splits in two ways, with halves of ids 1 and 5 or 8 and 4; the left half's id
    // decides, so the split with 1 comes first. The merge into "he" comes last because its piece
    // has the highest id of those that split.
    EXPECT_EQ(merges, (std::vector<BpeTokenizer::Merge>{{"\xE2\x96\x81", "h"},
                                                        {"\xE2\x96\x81h", "e"},
                                                        {"\xE2\x96\x81", "he"},
                                                        {"l", "l"},
                                                        {"h", "e"}}));
    const BpeTokenizer tokenizer({{"<unk>", 0},
                                  {"\xE2\x96\x81h", 1},
                                  {"\xE2\x96\x81he", 2},
                                  {"ll", 3},
                                  {"he", 4},
                                  {"e", 5},
                                  {"h", 6},
                                  {"l", 7},
                                  {"\xE2\x96\x81", 8}},
                                 merges, {});
    // The word starts as the mark, h, e, l, l. The best-ranked merge joins the mark and h, the
    // next adds e, and then the two l join, which leaves pieces 2 and 3. Had h and e joined first,
    // the result would rest on another merge.
    EXPECT_EQ(tokenizer.encode("hell", false, true), (std::vector<int>{2, 3}));
}

TEST_F(ParakeetExportModelsTest, OnlyTheDictationVersionsHaveExports) {
    // Going through all the versions means that one added later is expected to have no export
    // until it is named here.
    for (const auto version : allCases<AsrModelVersion>()) {
        const bool expected = version == AsrModelVersion::v2 || version == AsrModelVersion::v3;
        EXPECT_EQ(onnxExport(version).has_value(), expected) << toString(version);
    }
    try {
        // The message must speak of the version, so it is the version that is refused and not the
        // contents of the folder.
        ParakeetExportModels::loadTransducer(home.path(), AsrModelVersion::ultra, {});
        FAIL() << "loaded";
    } catch (const AsrModelsError& error) {
        EXPECT_THAT(error.what(), HasSubstr("no ONNX export stands for ultra"));
    }
}

}  // namespace
}  // namespace sonavex::tests
