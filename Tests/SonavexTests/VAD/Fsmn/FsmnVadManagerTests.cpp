// The FSMN detector end to end around its scripted models: the chunk walk and its joins, the
// models' outputs checked, files, and the models found, compiled, downloaded and loaded.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Audio/AudioFileError.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/VAD/Fsmn/FsmnVadDecision.h"
#include "Sonavex/VAD/Fsmn/FsmnVadManager.h"
#include "Sonavex/VAD/Fsmn/FsmnVadModels.h"
#include "SonavexTests/Shared/Download/ModelHubFixture.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/ScriptedFsmnVadModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace fs = std::filesystem;
using namespace testsupport::fsmn;
using sonavex::ASRError;
using sonavex::FsmnVadManager;
using sonavex::FsmnVadModels;

namespace {

// Writes both scripted models into `folder` under their file names, as compiled models or as
// source packages.
void writeModels(const fs::path& folder, PreprocessorOptions preprocessor = {},
                 ScorerOptions scorer = {}, bool sourcePackages = false) {
    // The counter gives each call its own pair of registry names, so a later call does not take
    // over a name that an earlier folder was written with. Only the registered names carry the
    // number; the file names stay fixed, because loading looks the models up by them.
    static std::atomic<int> written{0};
    const std::string suffix = std::to_string(written.fetch_add(1));
    const std::string extension = sourcePackages ? ".mlpackage" : ".mlmodelc";
    platform::ml::registerProgrammaticModel("fsmn-preprocessor-" + suffix,
                                            scriptedFsmnPreprocessor(std::move(preprocessor)));
    platform::ml::registerProgrammaticModel("fsmn-scorer-" + suffix,
                                            scriptedFsmnScorer(std::move(scorer)));
    // Both writers take a path and a registered name, so one pointer can stand for either and the
    // extension chosen above has to match it.
    const auto write = sourcePackages ? platform::ml::writeProgrammaticModelSource
                                      : platform::ml::writeProgrammaticModelFolder;
    write(folder / ("FsmnVadPreprocessor" + extension), "fsmn-preprocessor-" + suffix);
    write(folder / ("FsmnVad" + extension), "fsmn-scorer-" + suffix);
}

// Builds detectors that load their scripted models from disk, the way real ones are loaded. The
// detectors made within a test share one log, so its entries add up over them and over repeated
// detections.
class FsmnVadManagerTest : public ::testing::Test {
  protected:
    std::unique_ptr<FsmnVadManager> manager(PreprocessorOptions preprocessor = {},
                                            ScorerOptions scorer = {}) {
        // The fixture's log replaces one set in the options; a test reads what the models saw
        // through `log` alone.
        preprocessor.log = log;
        scorer.log = log;
        // A numbered subfolder per detector keeps the files of several detectors in one test
        // apart.
        const auto models = folder / std::to_string(managers++);
        writeModels(models, std::move(preprocessor), std::move(scorer));
        return std::make_unique<FsmnVadManager>(FsmnVadModels::load(models));
    }

    // The message a detection fails with.
    std::string failureOf(FsmnVadManager& detector, const std::vector<float>& audio) {
        // Checks the error's case here and hands back only its text. Another exception type is not
        // caught and fails the test by itself.
        try {
            detector.detect(audio);
        } catch (const ASRError& error) {
            EXPECT_EQ(error.errorCase(), ASRError::Case::processingFailed);
            return error.what();
        }
        // Reached only when nothing was thrown. The empty text then differs from the expected
        // message, so a detection that wrongly succeeds fails the caller's comparison.
        return "";
    }

    testsupport::TemporaryDirectory folder;
    int managers = 0;
    const std::shared_ptr<FsmnModelLog> log = std::make_shared<FsmnModelLog>();
};

// Speech across both chunk joins (frames 3048 to 3052 and 6096 to 6100), and more.
std::vector<float> eightThousandFrames() {
    // 0.9 and 0.1 lie on either side of the 0.2 up to which a frame counts as speech. The last run
    // reaches the final frame, so its segment has to be closed by the end of the audio rather than
    // by silence.
    std::vector<float> silence(8000, 0.9f);
    for (const auto& [from, to] : {std::pair{500, 900}, std::pair{2980, 3150},
                                   std::pair{6000, 6300}, std::pair{7900, 8000}}) {
        std::fill(silence.begin() + from, silence.begin() + to, 0.1f);
    }
    return silence;
}

}  // namespace

// Compares the chunked detection with the vote run directly on the 8000 scripted probabilities. A
// frame lost or scored twice at a join would move the later segment edges by 10 ms, so equal
// segments show that the joins are exact.
TEST_F(FsmnVadManagerTest, LongAudioIsScoredInChunksThatJoinWithoutAGapOrARepeat) {
    auto detector = manager();
    const auto silence = eightThousandFrames();
    const auto audio = audioWithSilence(silence);
    // The expected lengths and shapes below hold for exactly 8000 frames, so there is no point in
    // going on with another count.
    ASSERT_EQ(framesOf(static_cast<std::int64_t>(audio.size())), 8000);

    const auto segments = detector->detect(audio);

    EXPECT_EQ(segments, sonavex::decideFsmnVadSegments(silence));
    // Keeps the comparison above from passing on two empty lists.
    EXPECT_EQ(segments.size(), 4u);
    // A full chunk of 488320 samples gives 3050 frames, and the next one starts 3048 frames on, at
    // sample 487680, so neighbours share two frames. The third starts at 975360 and takes the
    // remaining 304880 of the 1280240 samples.
    EXPECT_THAT(log->waveformLengths(), ::testing::ElementsAre(488320, 488320, 304880));
    // The scorer gets more rows than there are frames: 3050 frames arrive as 3072, and the 1904 of
    // the last chunk as 2048. The extra rows must not turn into scores of the result.
    EXPECT_THAT(log->featsShapes(),
                ::testing::ElementsAre(MLShape{1, 3072, 400}, MLShape{1, 3072, 400},
                                       MLShape{1, 2048, 400}));
}

// Runs one detector over ever longer input. The log is not cleared in between, so the order of the
// detections matters to the checks on it.
TEST_F(FsmnVadManagerTest, ShortAudioAndLastChunksThatAddNothing) {
    auto detector = manager();
    EXPECT_TRUE(detector->detect(std::vector<float>{}).empty());
    EXPECT_TRUE(log->waveformLengths().empty());

    // Less than one window of 400 samples: no frame, no scoring.
    EXPECT_TRUE(detector->detect(std::vector<float>(399, 0.0f)).empty());
    // The preprocessor is asked even for 399 samples, while the empty input before left no entry
    // at all.
    EXPECT_THAT(log->waveformLengths(), ::testing::ElementsAre(399));
    EXPECT_TRUE(log->featsShapes().empty());

    // Samples that are not numbers reach the models and make no speech.
    EXPECT_TRUE(detector->detect(std::vector<float>(2000, std::nanf(""))).empty());

    // A last chunk of 700 samples holds two frames, both already scored.
    std::vector<float> silence(3050, 0.0f);
    // The 3050 frames need 488240 samples. Growing the audio to 488380 adds 140, less than the hop
    // of 160, so there is no new frame, but a second chunk now starts at 487680 with 700 samples
    // left.
    auto audio = audioWithSilence(silence);
    audio.resize(487680 + 700, 0.0f);
    EXPECT_EQ(detector->detect(audio), sonavex::decideFsmnVadSegments(silence));
    EXPECT_EQ(log->waveformLengths().back(), 700);
}

// Scripts frame counts that would make the walk stand still, go back or leave a hole. The next
// chunk starts two frames before the end of the current one, so a count of 2 leads from sample 0
// to 0 again, and a count of 1 to -160. Without the check the walk would not end.
TEST_F(FsmnVadManagerTest, AWalkThatCannotMoveOnFails) {
    const auto longAudio = audioWithSilence(std::vector<float>(8000, 0.0f));
    struct Case {
        const char* name;
        std::function<std::int64_t(int, std::int64_t)> frames;
        std::string message;
    };
    // Calls are counted from 0, so `call == 1` is the second chunk. Its two frames are just the
    // overlap with the first. That is an error here because more audio follows, whereas a last
    // chunk may add nothing.
    const std::vector<Case> cases = {
        {"a first chunk of two frames", [](int, std::int64_t) { return std::int64_t{2}; },
         "ASR processing failed: FSMN-VAD chunks stopped advancing: the chunk at sample 0 "
         "would be followed by one at 0"},
        {"a first chunk of one frame", [](int, std::int64_t) { return std::int64_t{1}; },
         "ASR processing failed: FSMN-VAD chunks stopped advancing: the chunk at sample 0 "
         "would be followed by one at -160"},
        {"a middle chunk that adds no frame",
         [](int call, std::int64_t samples) { return call == 1 ? 2 : framesOf(samples); },
         "ASR processing failed: FSMN-VAD chunk at sample 487680 added no frame"},
        {"more frames than the scorer takes", [](int, std::int64_t) { return std::int64_t{3073}; },
         "ASR processing failed: FSMN-VAD preprocessor produced 3073 frames, more than the "
         "scorer's 3072"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto detector = manager({.frames = c.frames});
        EXPECT_EQ(failureOf(*detector, longAudio), c.message);
    }
}

// Each wrong output has to end in an error that names the output and its shape, before values are
// read from it. The audio is 300 frames long, which is why the narrow features show up as [1, 300,
// 399].
TEST_F(FsmnVadManagerTest, OutputsOutsideTheContractAreRefused) {
    const auto audio = audioWithSilence(std::vector<float>(300, 0.0f));
    struct Case {
        const char* name;
        PreprocessorOptions preprocessor;
        ScorerOptions scorer;
        std::string message;
    };
    // The score shapes each break one thing: 100 rows are fewer than the 300 frames, [512, 2]
    // lacks the leading dimension, and a last dimension of 0 leaves no value to read for a frame.
    const std::vector<Case> cases = {
        {"no features",
         {.features = false},
         {},
         "ASR processing failed: FSMN-VAD preprocessor produced no `features`"},
        {"no scores",
         {},
         {.scores = false},
         "ASR processing failed: FSMN-VAD scorer produced no `scores`"},
        {"frames of 399 values",
         {.width = 399},
         {},
         "ASR processing failed: FSMN-VAD features has the shape [1, 300, 399]"},
        {"scores for fewer frames",
         {},
         {.shape = MLShape{1, 100, 2}},
         "ASR processing failed: FSMN-VAD scores has the shape [1, 100, 2]"},
        {"scores of another rank",
         {},
         {.shape = MLShape{512, 2}},
         "ASR processing failed: FSMN-VAD scores has the shape [512, 2]"},
        {"no score per frame",
         {},
         {.shape = MLShape{1, 512, 0}},
         "ASR processing failed: FSMN-VAD scores has the shape [1, 512, 0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The options are copied from the constant case, and a fresh detector is built, so one
        // case's script cannot affect the next.
        auto detector = manager(c.preprocessor, c.scorer);
        EXPECT_EQ(failureOf(*detector, audio), c.message);
    }
    // No frames at all is no speech.
    auto empty = manager({.frames = [](int, std::int64_t) { return std::int64_t{0}; }});
    EXPECT_TRUE(empty->detect(audio).empty());
}

// Runs the same audio with several element types for features and scores and expects the same
// segments, so values have to be converted by type and not read as raw 32-bit floats.
TEST_F(FsmnVadManagerTest, FeaturesAndScoresOfOtherTypesAreReadAsValues) {
    // Only 0 and 1 are used because the int32 scores cannot hold a fraction; both survive every
    // type in the list unchanged.
    std::vector<float> silence(1000, 1.0f);
    std::fill(silence.begin() + 200, silence.begin() + 600, 0.0f);
    const auto audio = audioWithSilence(silence);
    const auto expected = sonavex::decideFsmnVadSegments(silence);
    ASSERT_EQ(expected.size(), 1u);
    for (const auto& [features, scores] :
         {std::pair{MLMultiArrayDataType::float16, MLMultiArrayDataType::float32},
          std::pair{MLMultiArrayDataType::float32, MLMultiArrayDataType::float16},
          std::pair{MLMultiArrayDataType::float32, MLMultiArrayDataType::int32},
          std::pair{MLMultiArrayDataType::float64, MLMultiArrayDataType::float64}}) {
        SCOPED_TRACE(std::string(toString(features)) + " features, " +
                     std::string(toString(scores)) + " scores");
        // With three scores per frame, a reader that steps by a fixed width of two would pick up
        // values of the wrong frames.
        auto detector =
            manager({.featureType = features}, {.scoreType = scores, .scoresPerFrame = 3});
        EXPECT_EQ(detector->detect(audio), expected);
    }
}

// The same samples are detected from a WAV file and from memory and must give the same segments. A
// file that cannot be read fails with the audio layer's own error, not with an `ASRError`.
TEST_F(FsmnVadManagerTest, FilesAreConvertedFirst) {
    auto detector = manager();
    const auto silence = eightThousandFrames();
    // The first 2000 frames fit in one chunk and hold just the speech run from 500 to 900.
    const auto audio = audioWithSilence(std::span(silence).first(2000));
    testsupport::TemporaryDirectory files;
    audiotest::writeWAV(files / "speech.wav", 16000, {audio});
    files.write("text.wav", "no audio here");

    EXPECT_EQ(detector->detect(files / "speech.wav"), detector->detect(audio));
    EXPECT_THROW(detector->detect(files / "text.wav"), platform::audio::AudioFileError);
}

// Covers the three states of a model folder: compiled models, source packages and models missing.
// `modelsExist` answers only for compiled ones, so a false from it does not mean that `load` would
// fail.
TEST_F(FsmnVadManagerTest, ModelsAreFoundCompiledFromSourcesOrReportedMissing) {
    const auto compiled = folder / "compiled";
    writeModels(compiled);
    EXPECT_TRUE(FsmnVadModels::modelsExist(compiled));
    const auto models = FsmnVadModels::load(compiled);
    EXPECT_EQ(models.preprocessor->configuration().computeUnits,
              platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_EQ(models.scorer->configuration().computeUnits,
              platform::ml::MLComputeUnits::cpuAndNeuralEngine);

    // Source packages are no compiled models, but they load.
    const auto sources = folder / "sources";
    writeModels(sources, {}, {}, true);
    EXPECT_FALSE(FsmnVadModels::modelsExist(sources));
    FsmnVadManager fromSources(FsmnVadModels::load(sources));
    const std::vector<float> silence(100, 0.0f);
    EXPECT_EQ(fromSources.detect(audioWithSilence(silence)),
              sonavex::decideFsmnVadSegments(silence));

    const auto partial = folder / "partial";
    writeModels(partial);
    // Leaves the preprocessor in place, so the error has to name the scorer. In the folder that
    // does not exist both are missing, and the preprocessor is the one reported.
    fs::remove_all(partial / "FsmnVad.mlmodelc");
    EXPECT_FALSE(FsmnVadModels::modelsExist(partial));
    for (const auto& [where, name] :
         {std::pair{partial, "FsmnVad"}, std::pair{folder / "nothing", "FsmnVadPreprocessor"}}) {
        try {
            FsmnVadModels::load(where);
            // Records the failure without leaving the loop, so the second folder is still tried.
            ADD_FAILURE() << "loaded without " << name;
        } catch (const ASRError& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("ASR processing failed: FSMN-VAD model not found: ") + name);
        }
    }
}

namespace {

// Serves the scripted models from the test hub under the repository's remote path, so the download
// code runs against real requests.
class FsmnVadDownloadTest : public sonavex::testing::ModelHubFixture {
  protected:
    FsmnVadDownloadTest() { writeModels(served / std::string(remotePath(sonavex::Repo::fsmnVad))); }

    // Counts the requests for one file of the scorer, which stands for the number of times the
    // models were downloaded.
    std::size_t scorerFetches() const {
        return requestPaths("/resolve/main/FsmnVad.mlmodelc/coremldata.bin").size();
    }

    // Looks for a whole message of the `FsmnVadModels` category; a part of one does not match.
    bool loggedModels(const std::string& text) const {
        const auto lines = capture.messages("FsmnVadModels");
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
};

}  // namespace

// Goes through download, reuse and forced download in order. The fetch count stays at 1 while the
// cache serves the second download and the load, and rises to 2 when forced.
TEST_F(FsmnVadDownloadTest, ModelsAreDownloadedOnceUnlessForced) {
    const auto folder = FsmnVadModels::download();
    EXPECT_EQ(folder, cacheFolder(sonavex::Repo::fsmnVad));
    EXPECT_EQ(folder, FsmnVadModels::modelsRootDirectory() / "fsmn-vad");
    EXPECT_TRUE(FsmnVadModels::modelsExist(folder));
    EXPECT_TRUE(loggedModels("Downloading FSMN-VAD models from HuggingFace..."));
    EXPECT_EQ(scorerFetches(), 1u);

    EXPECT_EQ(FsmnVadModels::download(), folder);
    auto detector = FsmnVadManager::load();
    const std::vector<float> silence(100, 0.0f);
    EXPECT_EQ(detector->detect(audioWithSilence(silence)), sonavex::decideFsmnVadSegments(silence));
    EXPECT_EQ(scorerFetches(), 1u);
    EXPECT_TRUE(loggedModels("FSMN-VAD models already present at: " + folder.string()));
    EXPECT_TRUE(loggedModels("Loaded FSMN-VAD models"));

    // A file that the hub does not serve shows that a forced download empties the folder first
    // instead of writing over it.
    platform::files::createFile(folder / "stale.bin", "old");
    EXPECT_EQ(FsmnVadModels::download(true), folder);
    EXPECT_EQ(scorerFetches(), 2u);
    EXPECT_FALSE(fs::exists(folder / "stale.bin"));
    EXPECT_TRUE(FsmnVadModels::downloadAndLoad().scorer);
}

// The file is present but unreadable, so the damage shows only on loading. The load then has to
// purge the cache, fetch again and still return a working detector.
TEST_F(FsmnVadDownloadTest, ALoadFromADamagedCacheFetchesTheModelsAgainOnce) {
    const auto folder = FsmnVadModels::download();
    // A hex escape takes in every hex digit that follows; the `g` ends it here. Text starting with
    // a to f would become part of the escape.
    platform::files::writeAtomically(folder / "FsmnVad.mlmodelc/coremldata.bin", "\x01\x02garbage");
    auto detector = FsmnVadManager::load();
    const std::vector<float> silence(100, 0.0f);
    EXPECT_EQ(detector->detect(audioWithSilence(silence)), sonavex::decideFsmnVadSegments(silence));
    // One fetch for the first download and one for the recovery; a higher count would mean
    // repeated retries.
    EXPECT_EQ(scorerFetches(), 2u);
    EXPECT_TRUE(logged("Deleting cache and re-downloading"));
}
