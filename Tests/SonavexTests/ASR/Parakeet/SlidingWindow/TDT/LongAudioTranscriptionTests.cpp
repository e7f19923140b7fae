// The recognizer's entry points for long audio: samples longer than one window, files through
// the memory-mapped disk-backed source, and the progress stream that reports on both.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "LongAudioHarness.h"
#include "Platform/Concurrency/Task.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/Shared/AudioWAV.h"

namespace fs = std::filesystem;
using namespace longaudiotest;
using platform::concurrency::CancellationError;
using platform::concurrency::Task;
using sonavex::ASRConfig;
using sonavex::AsrManager;
using sonavex::ASRResult;
using sonavex::TdtDecoderState;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Temporary sample files of the disk-backed path that exist now.
std::size_t temporarySampleFiles() {
    // The count covers whatever directory the standard-folders override points at. The fixture
    // points it at a folder of its own, so sample files left by other tests or processes do not
    // count and zero really means none are left.
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(platform::system::temporaryDirectory())) {
        count += entry.path().filename().string().starts_with("sonavex-streaming-") ? 1 : 0;
    }
    return count;
}

// Every value of a progress stream up to its end (or its failure, rethrown).
std::vector<double> drain(sonavex::ProgressEmitter::Stream& stream) {
    std::vector<double> values;
    // The condition tests the optional and not the number in it, so a progress of 0.0 is collected
    // like the rest and only an empty read ends the loop. A failure leaves through next(), and the
    // values gathered so far are lost with it.
    while (const auto value = stream.next()) {
        values.push_back(*value);
    }
    return values;
}

// Each test gets a fresh fixture: scripted models in one folder, WAV input in another, and a third
// that stands in for the system's temporary directory.
class LongAudioTranscriptionTest : public ::testing::Test {
  protected:
    // A value inherited from the shell would otherwise still be set while the tests compare exact
    // token frames.
    LongAudioTranscriptionTest() { ::unsetenv("TDT_EMISSION_DELAY_FRAMES"); }

    std::shared_ptr<AsrManager> recognizerFor(AsrModelVersion version, JointScript script,
                                              ASRConfig config = {}) {
        // The bundle reports to the fixture's own front-end log, which is how a test can ask
        // afterwards how many passes ran and with what length.
        return recognizer(
            scriptedBundle(folder, version, {.script = std::move(script), .frontEnd = frontEnd}),
            config);
    }

    fs::path wavFile(const std::string& name, const std::vector<float>& samples) const {
        // The 16000 rate ties sample counts to the durations the tests expect: 640000 samples are
        // 40 s.
        const auto bytes = sonavex::AudioWAV::data(samples, 16000, false);
        return files.write(name, std::string(bytes.begin(), bytes.end()));
    }

    static ASRResult transcribe(AsrManager& manager, std::vector<float> samples) {
        // The decoder state is made for this call and dropped on return. Tests that look at the
        // state afterwards make their own and call the manager directly.
        auto state = TdtDecoderState::make(manager.decoderLayerCount());
        return manager.transcribe(std::move(samples), state);
    }

    testsupport::TemporaryDirectory folder;
    testsupport::TemporaryDirectory files;
    // A temporary folder of the test's own, where the disk-backed path's files can be counted.
    const testsupport::TemporaryDirectory root;
    // Declared after root because it takes root's path. Members are destroyed in reverse order, so
    // the override ends before the folder it points to is removed.
    const platform::system::ScopedStandardFoldersOverride standardFolders{root.path()};
    // Shared ownership matters here: the scripted models' callbacks keep their own copy of the
    // pointer.
    const std::shared_ptr<FrontEndLog> frontEnd = std::make_shared<FrontEndLog>();
};

}  // namespace

TEST_F(LongAudioTranscriptionTest, TheProgressStreamCarriesEachLongTranscriptionAndThenEnds) {
    const auto manager = recognizerFor(AsrModelVersion::v2, hearsOnsets(AsrModelVersion::v2));
    auto progress = manager->transcriptionProgressStream();
    const auto words = wordsEvery(3, 16, 495);

    // 10 s: one window, nothing on the stream; 40 s: three chunks.
    transcribe(*manager, speech(160000, wordsEvery(3, 16, 120)));
    // Kept in the test rather than made by the helper, so that it can be inspected after the call.
    auto state = TdtDecoderState::make(2);
    const auto result = manager->transcribe(speech(640000, words), state);

    EXPECT_THAT(
        idsAndFrames(result.tokenTimings),
        ElementsAreArray(idsAndFrames(timingsOf(tokensOf(words), manager->vocabulary()->pieces))));
    EXPECT_FALSE(state.lastToken);  // the caller's state is not used on this path
    // At 1280 samples per encoder frame the inner values are frames 186 and 347 of 500, or 0.372
    // and 0.694. They are written as divisions because ElementsAre compares doubles exactly. An
    // extra value from the 10 s call would break the match.
    EXPECT_THAT(drain(progress), ElementsAre(0.0, 238080.0 / 640000, 444160.0 / 640000, 1.0));
    // The next read opens a new session.
    auto next = manager->transcriptionProgressStream();
    // No transcription has started since this stream was opened, so the 0.0 comes from opening the
    // session and not from a first chunk.
    EXPECT_EQ(next.next(), 0.0);
}

TEST_F(LongAudioTranscriptionTest, ALongFileIsTranscribedFromADiskBackedSourceThatIsThenRemoved) {
    const auto words = wordsEvery(3, 16, 495);
    const auto file = wavFile("long.wav", speech(640000, words));
    const auto manager = recognizerFor(AsrModelVersion::ultra, hearsOnsets(AsrModelVersion::ultra));
    const auto inMemory = AsrManager::make(ASRConfig({.streamingEnabled = false}));
    // Both managers run the same loaded models, so a difference between their results can only
    // come from the configuration and the path it selects.
    inMemory->loadModels(*manager->asrModels());
    auto progress = manager->transcriptionProgressStream();
    auto state = TdtDecoderState::make(2);

    const auto fromDisk = manager->transcribe(file, state);

    EXPECT_THAT(
        idsAndFrames(fromDisk.tokenTimings),
        ElementsAreArray(idsAndFrames(timingsOf(tokensOf(words), manager->vocabulary()->pieces))));
    EXPECT_EQ(fromDisk.duration, 40.0);
    // Checked before the in-memory run, so the count speaks for the disk-backed call alone.
    EXPECT_EQ(temporarySampleFiles(), 0u);
    const auto values = drain(progress);
    // Fatal on failure, because front() and back() below need a vector that is not empty.
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values.front(), 0.0);
    EXPECT_EQ(values.back(), 1.0);
    // Equal neighbours pass too: progress may stand still but must not go back.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));

    const auto fromMemory = inMemory->transcribe(file, state);
    EXPECT_EQ(fromMemory.text, fromDisk.text);
    EXPECT_EQ(fromMemory.tokenTimings, fromDisk.tokenTimings);
}

TEST_F(LongAudioTranscriptionTest, AShortFileOnTheDiskBackedPathIsOneChunkCutAtItsSpeech) {
    // 10 s with speech up to frame 90 (sample 115,200).
    const auto words = wordsEvery(2, 16, 90);
    const auto file = wavFile("short.wav", speech(160000, words));
    const auto manager = recognizerFor(AsrModelVersion::ultra, hearsOnsets(AsrModelVersion::ultra));
    auto state = TdtDecoderState::make(2);

    // Called by name, so the test does not depend on which path transcribe would choose for a 10 s
    // file.
    const auto result = manager->transcribeDiskBacked(file, state);

    EXPECT_THAT(
        idsAndFrames(result.tokenTimings),
        ElementsAreArray(idsAndFrames(timingsOf(tokensOf(words), manager->vocabulary()->pieces))));
    ASSERT_EQ(frontEnd->passes().size(), 1u);
    // The length given to the preprocessor is 90 frames of 1280 samples, not the file's 160000.
    // The duration checked next still covers the whole file, 160000 / 16000 = 10 s.
    EXPECT_EQ(frontEnd->passes()[0].audioLength, 115200);
    EXPECT_EQ(result.duration, 10.0);
    EXPECT_EQ(temporarySampleFiles(), 0u);
}

TEST_F(LongAudioTranscriptionTest, AFailedLongFileEndsTheStreamWithItsErrorAndLeavesNoFile) {
    const auto file = wavFile("long.wav", speech(640000, wordsEvery(3, 16, 495)));
    const auto manager = recognizerFor(AsrModelVersion::v2, [](const JointQuery& q) -> JointAnswer {
        // Failing at a later call rather than the first lets decoding get under way, so the
        // cleanup is tested on work already begun.
        if (q.callIndex == 500) {
            throw std::runtime_error("the joint model failed");
        }
        return token(1024);
    });
    auto progress = manager->transcriptionProgressStream();
    auto state = TdtDecoderState::make(2);

    EXPECT_THROW(manager->transcribe(file, state), std::runtime_error);

    EXPECT_EQ(temporarySampleFiles(), 0u);
    EXPECT_EQ(progress.next(), 0.0);
    std::vector<double> fractions;
    try {
        // Read by hand instead of with drain, which would lose the values when the error is
        // thrown. The error must leave this loop; a normal end of the stream falls through to
        // ADD_FAILURE.
        while (const auto value = progress.next()) {
            fractions.push_back(*value);
        }
        ADD_FAILURE() << "the stream ended without the failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the joint model failed");
    }
    // This also holds for an empty list, so the failure may come before any chunk is reported.
    // What must not appear is 1.0, which would announce a finished transcription.
    EXPECT_THAT(fractions, ::testing::Each(::testing::Lt(1.0)));
}

TEST_F(LongAudioTranscriptionTest, ACancelledTranscriptionEndsTheStreamWithTheCancellation) {
    const auto gate = std::make_shared<PassGate>();
    const auto manager = recognizer(
        gatedBundle(folder, AsrModelVersion::v2,
                    {.script = hearsOnsets(AsrModelVersion::v2), .frontEnd = frontEnd}, gate));
    auto progress = manager->transcriptionProgressStream();
    // The lambda holds references to the test's locals. The task is declared after the manager and
    // is therefore destroyed before it.
    Task<ASRResult> transcription(
        [&] { return transcribe(*manager, speech(960000, wordsEvery(3, 16, 745))); });
    // Without this wait the cancellation could land before any model pass had begun, and the test
    // would not show that running work is stopped.
    gate->waitForArrivals(4);

    transcription.cancel();

    // Waiting for the task's outcome comes first, so the gate's count and the stream are examined
    // after the transcription has ended.
    EXPECT_THROW(transcription.value(), CancellationError);
    EXPECT_EQ(gate->held(), 0);
    EXPECT_THROW(drain(progress), CancellationError);
}
