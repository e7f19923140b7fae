/*
 * Drives the factory from an audio file to a source mapped from a temporary file of raw floats,
 * and through the ways this can fail. Each test writes its input into the fixture's folder, asks
 * for a target rate, then looks at the samples or the error, the captured log and what remains in
 * the temporary folder. A successful source owns a file that stays until cleanup() is called; the
 * failed creations checked for leftovers must leave none.
 */
#include "Sonavex/Shared/AudioSourceFactory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/Shared/AudioSourceError.h"
#include "TestSupport/AudioTestSignals.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Every test gets a temporary folder of its own, so leftovers can be seen.
class AudioSourceFactoryTests : public ::testing::Test {
  protected:
    // Iterating a folder that does not exist throws, so a test that removes the temporary folder
    // cannot call this afterwards.
    std::vector<std::filesystem::path> temporaryFiles() const {
        std::vector<std::filesystem::path> files;
        for (const auto& entry :
             std::filesystem::directory_iterator(platform::system::temporaryDirectory())) {
            files.push_back(entry.path());
        }
        return files;
    }

    std::vector<float> readSamples(const AudioSampleSource& source) const {
        std::vector<float> samples(static_cast<std::size_t>(source.sampleCount()));
        source.copySamples(samples.data(), 0, source.sampleCount());
        return samples;
    }

    // The order of these members matters: the override takes its path from the folder, and as
    // members are destroyed in reverse, it ends before the folder goes away.
    testsupport::TemporaryDirectory folder;
    platform::system::ScopedStandardFoldersOverride folders{folder / "system"};
    platform::log::ScopedLogCapture log;
    const AudioSourceFactory factory;
};

TEST_F(AudioSourceFactoryTests, ConvertsTheFirstChannelToTheTargetRateInAMappedFile) {
    const auto path = folder / "stereo.wav";
    // Three seconds of audio, 144,000 frames, which become about 48,000 samples at 16 kHz. The
    // tolerance of 50 leaves room for the converter's edges.
    const auto frames = 48000 * 3;
    // Each channel has its own tone, so an estimate of 1000 Hz further down shows that the first
    // channel was taken and not the second.
    audiotest::writeWAV(
        path, 48000, {audiotest::sine(1000, 48000, frames), audiotest::sine(3000, 48000, frames)});

    const auto [source, loadDuration] = factory.makeDiskBackedSource(path, 16000);
    EXPECT_NEAR(static_cast<double>(source.sampleCount()), frames / 3.0, 50);
    EXPECT_GE(loadDuration, 0);
    EXPECT_NEAR(audiotest::estimatedFrequency(readSamples(source), 16000), 1000, 2);
    EXPECT_THAT(source.fileURL().filename().string(),
                MatchesRegex("sonavex-streaming-[0-9A-F-]{36}\\.raw"));
    // The input lies outside the temporary folder, so the mapped file is the one entry expected
    // there.
    EXPECT_THAT(temporaryFiles(), ElementsAre(source.fileURL()));

    const auto count = std::to_string(source.sampleCount());
    // The messages are matched in order and in full. The size is four bytes for each sample.
    EXPECT_THAT(log.messages("AudioSourceFactory"),
                ElementsAre("Streaming conversion 48000.0Hz×2ch → 16000.0Hz×1ch",
                            "Streaming audio temp file size=" +
                                std::to_string(4 * source.sampleCount()) + " bytes",
                            "Streaming audio total samples=" + count));

    source.cleanup();
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(AudioSourceFactoryTests, UpsamplesLowRateFiles) {
    const auto path = folder / "low.wav";
    // 40,000 frames at 8 kHz last five seconds, which gives about 80,000 samples at 16 kHz.
    audiotest::writeWAV(path, 8000, {audiotest::sine(500, 8000, 40000)},
                        platform::audio::WAVSampleEncoding::pcm16);
    const auto created = factory.makeDiskBackedSource(path, 16000);
    EXPECT_NEAR(static_cast<double>(created.source.sampleCount()), 80000, 50);
    EXPECT_NEAR(audiotest::estimatedFrequency(readSamples(created.source), 16000), 500, 1);
    created.source.cleanup();
}

TEST_F(AudioSourceFactoryTests, AFileThatIsNotAudioFailsWithThePlatformDescription) {
    const auto path = folder.write("notes.txt", "not audio at all");
    try {
        factory.makeDiskBackedSource(path, 16000);
        // Ends the test if nothing was thrown, so a missing error cannot pass unnoticed.
        FAIL() << "a text file became a source";
    } catch (const AudioSourceError& error) {
        EXPECT_THAT(error.what(),
                    StartsWith("Processing failed: Streaming audio source creation failed: "));
        EXPECT_THAT(error.what(), HasSubstr(path.string()));
        // The log line lacks the "Processing failed: " prefix that what() puts in front.
        EXPECT_THAT(log.messages("AudioSourceFactory"),
                    ElementsAre(StartsWith("Streaming audio source creation failed: ")));
    }
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(AudioSourceFactoryTests, AFileClaimingAFewHertzIsRefusedBeforeAnythingIsWritten) {
    // Taken at its word, this 40 KB file would become 1.3 GB of samples at 16 kHz.
    const auto path = folder / "one-hertz.wav";
    // 20,000 frames at 1 Hz claim 20,000 seconds, or 320 million samples at 16 kHz with four bytes
    // each.
    audiotest::writeWAV(path, 1, {std::vector<float>(20000, 0.25f)},
                        platform::audio::WAVSampleEncoding::pcm16);
    try {
        factory.makeDiskBackedSource(path, 16000);
        FAIL() << "a file claiming 1 Hz became a source";
    } catch (const AudioSourceError& error) {
        EXPECT_THAT(error.what(),
                    StartsWith("Processing failed: Streaming audio source creation failed: "));
        EXPECT_THAT(error.what(), HasSubstr("sample rate of 1 Hz"));
        EXPECT_THAT(error.what(), HasSubstr("below 1000 Hz are not supported"));
    }
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(AudioSourceFactoryTests, AReadFailureFailsTheCreationAndRemovesTheTemporaryFile) {
    const auto path = folder / "tone.wav";
    audiotest::writeWAV(path, 16000, {audiotest::sine(440, 16000, 50000)});
    // Opening happens outside the try block and has to succeed, so that the failure comes later,
    // while the conversion is reading the samples.
    auto file = platform::audio::AudioFile::open(
        std::make_unique<audiotest::FailingByteSource>(audiotest::readBytes(path), 44 + 4 * 20000),
        "tone.wav");
    try {
        factory.makeDiskBackedSource(std::move(file), 16000);
        FAIL() << "a failing read became a source";
    } catch (const AudioSourceError& error) {
        // message() is the text without the prefix of what(). The read error arrives under its own
        // description, not wrapped in the "Streaming audio source creation failed" text of a file
        // that cannot be opened.
        EXPECT_THAT(error.message(), StartsWith("Failed while reading audio: "));
        EXPECT_THAT(error.message(), HasSubstr("the device stopped answering"));
    }
    const auto messages = log.messages("AudioSourceFactory");
    ASSERT_FALSE(messages.empty());
    // The last log entry quotes the error in its what() form, hence the prefix in the middle.
    // Earlier entries are left open, as the conversion may have logged its start.
    EXPECT_THAT(messages.back(),
                StartsWith("Streaming conversion failed before file mapping: Processing failed: "
                           "Failed while reading audio: "));
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(AudioSourceFactoryTests, ATemporaryFileThatCannotBeCreatedIsNamed) {
    const auto path = folder / "tone.wav";
    audiotest::writeWAV(path, 16000, {audiotest::sine(440, 16000, 100)});
    // The input was written elsewhere and survives, so creating the buffer is the step that fails.
    std::filesystem::remove_all(platform::system::temporaryDirectory());
    try {
        factory.makeDiskBackedSource(path, 16000);
        FAIL() << "a source was made without a temporary folder";
    } catch (const AudioSourceError& error) {
        EXPECT_THAT(error.message(), StartsWith("Failed to create temporary audio buffer at " +
                                                platform::system::temporaryDirectory().string()));
    }
}

TEST_F(AudioSourceFactoryTests, RefusesATargetRateWithoutSamples) {
    const auto path = folder / "tone.wav";
    audiotest::writeWAV(path, 16000, {audiotest::sine(440, 16000, 100)});
    // The file itself is valid, which leaves the target rate of 0 as the reason for the refusal.
    EXPECT_THROW(factory.makeDiskBackedSource(path, 0), AudioSourceError);
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST(AudioSourceErrorTests, Messages) {
    // The buffer's name is passed as "Input" and appears in lower case within the sentence.
    const auto allocation = AudioSourceError::failedToAllocateBuffer("Input", 16384);
    EXPECT_EQ(allocation.message(), "Failed to allocate input buffer (16384 frames)");
    EXPECT_STREQ(allocation.what(),
                 "Processing failed: Failed to allocate input buffer (16384 frames)");
    EXPECT_STREQ(AudioSourceError::processingFailed("odd").what(), "Processing failed: odd");
}

}  // namespace
}  // namespace sonavex
