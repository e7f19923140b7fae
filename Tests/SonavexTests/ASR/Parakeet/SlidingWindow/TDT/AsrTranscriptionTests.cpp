// The whole road of a dictated part: the scripted models published on the loopback hub,
// downloaded and loaded like any model, installed in a recognizer and run on samples, a PCM
// buffer and a WAV file. The joint model's script fixes exactly what must come out.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ParakeetHubFixture.h"
#include "Platform/Audio/AudioFileError.h"
#include "Platform/Audio/AudioFormat.h"
#include "Platform/Files/FileManager.h"
#include "Platform/System/StandardFolders.h"
#include "RecognizerHarness.h"
#include "Sonavex/ASR/Parakeet/WordTimings.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/AudioWAV.h"
#include "TestSupport/WordMark.h"

namespace fs = std::filesystem;
using namespace recognizertest;
using platform::audio::AudioFileError;
using platform::audio::AudioFileErrorCode;
using platform::audio::AudioFormat;
using platform::audio::CommonFormat;
using platform::audio::PCMBuffer;
using sonavex::ASRConfig;
using sonavex::ASRError;
using sonavex::AsrManager;
using sonavex::AsrModels;
using sonavex::ASRResult;
using sonavex::TdtDecoderState;
using sonavex::TokenTiming;
using sonavex::WordTiming;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr auto int8Encoder = sonavex::ParakeetEncoderPrecision::int8;
using testsupport::wordMark;

// "Hello world." over four tokens, and a word the tail flush alone finds.
const sonavex::TokenVocabulary transcriptionPieces = {
    {5, wordMark + "Hel"}, {6, "lo"}, {7, wordMark + "world"}, {8, "."}, {9, wordMark + "tail"}};

// Token 5 at frame 2, 6 at frame 3 lasting two frames, 7 at frame 5 and the full stop at
// frame 6, each only after the token before it.
JointScript helloWorld(AsrModelVersion version) {
    // The script is keyed by frame and last token, and before the first token the last token is
    // the blank id, which differs between versions. Every pair not listed answers blank. Token 6
    // lasts two frames, which is why token 7 waits at frame 5 and not 4.
    const int blank = sonavex::blankId(version);
    return answersByFrameAndLastToken({{{2, blank}, token(5, 1, 0.9f)},
                                       {{3, 5}, token(6, 2, 0.8f)},
                                       {{5, 6}, token(7, 1, 0.95f)},
                                       {{6, 7}, token(8, 1, 1.0f)}},
                                      token(blank));
}

TokenTiming timing(std::string text, int id, int frame, int duration, float confidence) {
    // One frame of emission delay; 80 ms frames.
    const double start = (frame - 1) * 0.08;
    // Frame 3 with duration 2 runs from 0.16 to 0.32 s. Nothing is held at zero here, so the frame
    // must be at least 1 for the result to match a real timing.
    return {std::move(text), id, start, start + duration * 0.08, confidence};
}

// A rate of 0 is allowed on purpose: it yields a file whose header names no usable sample rate.
std::vector<std::uint8_t> wav(const std::vector<float>& samples, double rate = 16000) {
    return sonavex::AudioWAV::data(samples, rate, false);
}

fs::path writeFile(const testsupport::TemporaryDirectory& folder, const std::string& name,
                   const std::vector<std::uint8_t>& bytes) {
    // Built from a range and not from a C string, so that zero bytes in the audio do not cut the
    // contents short.
    return folder.write(name, std::string(bytes.begin(), bytes.end()));
}

// Puts the same mono signal into each channel, written as one contiguous run per channel. The
// format and the buffer are dereferenced unchecked, so the rate and channel count must be ones the
// audio layer accepts.
PCMBuffer bufferOf(const std::vector<float>& mono, double rate, std::uint32_t channels) {
    const auto format = AudioFormat::make(CommonFormat::float32, rate, channels, false);
    auto buffer = PCMBuffer::make(*format, static_cast<std::int64_t>(mono.size()));
    buffer->setFrameLength(static_cast<std::uint32_t>(mono.size()));
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
        std::copy(mono.begin(), mono.end(), buffer->floatChannelData(channel));
    }
    return std::move(*buffer);
}

// Passes only if the action throws an ASRError of the expected case. Returning normally is
// recorded as a failure, and an exception of another type leaves the helper and fails the whole
// test.
template <typename Action>
void expectASRError(Action&& action, ASRError::Case expected) {
    try {
        action();
        ADD_FAILURE() << "expected an ASRError";
    } catch (const ASRError& error) {
        EXPECT_EQ(error.errorCase(), expected) << error.what();
    }
}

// Gives each test a way from published models to a ready recognizer, along with the log that the
// scripted models write their queries to and a folder for audio files.
class AsrTranscriptionTest : public sonavex::tests::ParakeetHubFixture {
  protected:
    // The timing helper assumes a delay of one frame, so a value left in the process environment
    // would shift every expected start.
    AsrTranscriptionTest() { ::unsetenv("TDT_EMISSION_DELAY_FRAMES"); }

    // Publishes the version, downloads and loads it as the dictation kit does, and installs
    // it in a new recognizer.
    std::shared_ptr<AsrManager> loadedRecognizer(AsrModelVersion version, JointScript script,
                                                 ASRConfig config = {}) {
        // The fixture's own log goes into the published models, so a test can later read which
        // frames the joint model was asked about.
        publish(version,
                {.vocabulary = transcriptionPieces, .script = std::move(script), .log = log});
        const auto defaultFolder = AsrModels::defaultCacheDirectory(version);
        // Nothing may be in the cache yet, otherwise the download below could succeed without
        // fetching what was just published.
        EXPECT_FALSE(AsrModels::modelsExist(defaultFolder, version, int8Encoder));
        const auto folder = AsrModels::download(defaultFolder, false, version, int8Encoder, {});
        const auto bundle =
            AsrModels::load(folder, std::nullopt, version, int8Encoder, std::nullopt, {});
        auto manager = AsrManager::make(std::move(config));
        manager->loadModels(bundle);
        return manager;
    }

    // Runs on a fresh decoder state that is thrown away afterwards. The layer count comes from the
    // recognizer, so its models have to be loaded first.
    ASRResult transcribe(AsrManager& manager, const std::vector<float>& samples) {
        auto state = TdtDecoderState::make(manager.decoderLayerCount());
        return manager.transcribe(samples, state);
    }

    const std::shared_ptr<ScriptedModelLog> log = std::make_shared<ScriptedModelLog>();
    testsupport::TemporaryDirectory files;
};

}  // namespace

TEST_F(AsrTranscriptionTest, EveryVersionTranscribesTheScriptedUtteranceExactly) {
    for (const auto version : sonavex::allCases<AsrModelVersion>()) {
        SCOPED_TRACE(std::string(sonavex::toString(version)));
        const auto manager = loadedRecognizer(version, helloWorld(version));
        // The state must have as many layers as the version's decoder. It is kept here, and not
        // hidden in the helper, because its last token is checked at the end.
        auto state = TdtDecoderState::make(manager->decoderLayerCount());
        EXPECT_EQ(manager->decoderLayerCount(), sonavex::decoderLayers(version));

        const auto result = manager->transcribe(tone(16000), state);

        EXPECT_EQ(result.text, "Hello world.");
        ASSERT_TRUE(result.tokenTimings);
        EXPECT_THAT(*result.tokenTimings,
                    ElementsAre(timing(" Hel", 5, 2, 1, 0.9f), timing("lo", 6, 3, 2, 0.8f),
                                timing(" world", 7, 5, 1, 0.95f), timing(".", 8, 6, 1, 1.0f)));
        // A piece with a leading space opens a new word and the others extend it. "Hello"
        // therefore runs from the start of " Hel" at 0.08 to the end of "lo" at 0.32, and "world."
        // from 0.32 to 0.48.
        EXPECT_THAT(sonavex::buildWordTimings(*result.tokenTimings),
                    ElementsAre(WordTiming{"Hello", 0.08, 0.08 * 2 + 0.08 * 2},
                                WordTiming{"world.", 0.08 * 4, 0.08 * 5 + 0.08}));
        EXPECT_FLOAT_EQ(result.confidence, (0.9f + 0.8f + 0.95f + 1.0f) / 4.0f);
        EXPECT_EQ(result.duration, 1.0);
        EXPECT_EQ(result.processingTime, 0.0);  // the manual clock stands still
        EXPECT_FALSE(result.performanceMetrics);
        EXPECT_FALSE(result.ctcDetectedTerms);
        EXPECT_FALSE(result.ctcAppliedTerms);
        EXPECT_EQ(state.lastToken, 8);  // the caller's state was advanced
    }
}

TEST_F(AsrTranscriptionTest, TheLastWindowsTailFlushFindsATokenTheDurationsJumpedOver) {
    // This is the ultra version's blank id, and also the last token the script sees before
    // anything has been emitted.
    const int blank = 8192;
    // A four-frame blank at frame 10 carries the main loop past the end (13 frames of 1 s).
    const auto manager = loadedRecognizer(
        AsrModelVersion::ultra,
        answersByFrameAndLastToken(
            {{{10, blank}, token(blank, 4)}, {{12, blank}, token(9, 1, 0.6f)}}, token(blank)));

    // The jump goes from frame 10 to 14, so the main loop never asks about frame 12, where the
    // script keeps its only word.
    const auto result = transcribe(*manager, tone(16000));

    EXPECT_EQ(result.text, "tail");
    EXPECT_THAT(*result.tokenTimings, ElementsAre(timing(" tail", 9, 12, 1, 0.6f)));
    EXPECT_FLOAT_EQ(result.confidence, 0.6f);
    const auto frames = log->jointFrames();
    // The script gives token 9 at frame 12 only after a blank. Asked there again with 9 as the
    // last token it answers blank, so the word appears once.
    EXPECT_EQ(std::count(frames.begin(), frames.end(), 12), 2);  // only the tail reads it
}

TEST_F(AsrTranscriptionTest, AnEmptyDecodeOfSpeechIsRecoveredEndToEnd) {
    // 3 s align to 48,640 samples; only the trimmed pass (44,800 samples, 36 valid frames)
    // hears the words.
    const auto manager = loadedRecognizer(AsrModelVersion::ultra, [](const JointQuery& q) {
        // The first pass covers 48,640 / 1,280 = 38 frames of audio and does not report 36 valid
        // ones, so it gets blanks throughout and decodes to nothing. Only the retry on 35 frames
        // of audio, with its 36 valid frames, reaches these answers.
        if (q.validFrames == 36 && q.frame == 3 && q.lastToken == 8192) {
            return token(5, 1, 0.9f);
        }
        if (q.validFrames == 36 && q.frame == 4 && q.lastToken == 5) {
            return token(6, 1, 0.8f);
        }
        return token(8192);
    });

    const auto result = transcribe(*manager, tone(48000));

    EXPECT_EQ(result.text, "Hello");
    EXPECT_THAT(*result.tokenTimings,
                ElementsAre(timing(" Hel", 5, 3, 1, 0.9f), timing("lo", 6, 4, 1, 0.8f)));
    EXPECT_FLOAT_EQ(result.confidence, (0.9f + 0.8f) / 2.0f);
    // The duration is that of the 48,000 samples handed in, not of the shortened audio that the
    // successful pass decoded.
    EXPECT_EQ(result.duration, 3.0);
    // The result itself does not tell that a second pass was needed, so the log line is what
    // proves the recovery ran.
    EXPECT_TRUE(loggedIn("ASR",
                         "Empty decode of 3.0 s of speech recovered with the trimmedTail "
                         "length policy (#909): 2 tokens"));
}

TEST_F(AsrTranscriptionTest, SamplesBuffersAndFilesOfTheSameAudioAgree) {
    const auto manager = loadedRecognizer(AsrModelVersion::v2, helloWorld(AsrModelVersion::v2));
    const auto samples = tone(16000);
    const auto fromSamples = transcribe(*manager, samples);
    ASSERT_EQ(fromSamples.text, "Hello world.");

    // Each transcription starts from a fresh state, as each dictated part does.
    auto state = TdtDecoderState::make(2);
    // The whole results can be compared for equality, processing time included, because the manual
    // clock makes that time 0 in both.
    EXPECT_EQ(manager->transcribe(bufferOf(samples, 16000, 1), state), fromSamples);

    state = TdtDecoderState::make(2);
    // One second at 48 kHz in two channels has to be converted to 16 kHz mono first. The converted
    // length need not be exactly 16,000 samples, hence the tolerance on the duration.
    const auto stereo48k = manager->transcribe(bufferOf(tone(48000), 48000, 2), state);
    EXPECT_EQ(stereo48k.text, fromSamples.text);
    EXPECT_NEAR(stereo48k.duration, 1.0, 0.01);

    const auto file = writeFile(files, "one-second.wav", wav(samples));
    // One second lies far below the length at which files go through the disk, so the setting must
    // make no difference to the result.
    for (const bool streaming : {true, false}) {
        const auto fileManager = AsrManager::make(ASRConfig({.streamingEnabled = streaming}));
        // The bundle already loaded is handed on, which spares a second download; the first
        // recognizer must hold models for this dereference.
        fileManager->loadModels(*manager->asrModels());
        state = TdtDecoderState::make(2);
        const auto fromFile = fileManager->transcribe(file, state);
        EXPECT_EQ(fromFile.text, fromSamples.text);
        EXPECT_EQ(fromFile.tokenTimings, fromSamples.tokenTimings);
        EXPECT_EQ(fromFile.duration, 1.0);
    }
}

TEST_F(AsrTranscriptionTest, AudioShorterThan300MillisecondsIsRefusedInEveryForm) {
    const auto manager = loadedRecognizer(AsrModelVersion::v2, helloWorld(AsrModelVersion::v2));
    auto state = TdtDecoderState::make(2);

    // 4,800 samples are exactly 0.3 s at 16 kHz, and the limit itself is still accepted. The
    // refusals below use one sample less.
    const auto shortest = manager->transcribe(tone(4800), state);
    EXPECT_EQ(shortest.duration, 0.3);

    expectASRError([&] { manager->transcribe(tone(4799), state); },
                   ASRError::Case::invalidAudioData);
    expectASRError([&] { manager->transcribe(bufferOf(tone(4799), 16000, 1), state); },
                   ASRError::Case::invalidAudioData);
    expectASRError(
        [&] { manager->transcribe(writeFile(files, "short.wav", wav(tone(4799))), state); },
        ASRError::Case::invalidAudioData);
    // A well-formed file with no samples counts as audio that is too short, not as a file that
    // cannot be opened.
    expectASRError([&] { manager->transcribe(writeFile(files, "empty.wav", wav({})), state); },
                   ASRError::Case::invalidAudioData);
    try {
        // Spelling out the vector type selects the overload for samples. The message is compared
        // in full, so rewording it breaks this test.
        manager->transcribe(std::vector<float>{}, state);
        ADD_FAILURE() << "empty audio was transcribed";
    } catch (const ASRError& error) {
        EXPECT_STREQ(error.what(),
                     "Invalid audio data provided. Must be at least 300ms of 16kHz audio.");
    }
}

TEST_F(AsrTranscriptionTest, WithoutModelsEveryFormIsNotInitialized) {
    // No models are loaded, so there is no layer count to ask for and the state is made with a
    // plain 2. The audio is long enough, which leaves the absent models as the only reason to
    // refuse.
    const auto manager = AsrManager::make();
    auto state = TdtDecoderState::make(2);
    const auto file = writeFile(files, "speech.wav", wav(tone(16000)));

    expectASRError([&] { manager->transcribe(tone(16000), state); },
                   ASRError::Case::notInitialized);
    expectASRError([&] { manager->transcribe(bufferOf(tone(16000), 16000, 1), state); },
                   ASRError::Case::notInitialized);
    expectASRError([&] { manager->transcribe(file, state); }, ASRError::Case::notInitialized);
    expectASRError([&] { manager->transcribeDiskBacked(file, state); },
                   ASRError::Case::notInitialized);
    // 4,000 samples are below the 4,800 that the other forms demand, and still the error is about
    // the models and not about the audio.
    expectASRError([&] { manager->transcribeWithState(tone(4000), state); },
                   ASRError::Case::notInitialized);
}

TEST_F(AsrTranscriptionTest, AFileWithoutAUsableHeaderIsAFileAccessFailure) {
    const auto manager = loadedRecognizer(AsrModelVersion::v2, helloWorld(AsrModelVersion::v2));
    auto state = TdtDecoderState::make(2);
    const auto zeroRate = writeFile(files, "zero-rate.wav", wav(tone(16000), 0));
    const auto fileManager = AsrManager::make(ASRConfig({.streamingEnabled = false}));
    fileManager->loadModels(*manager->asrModels());

    // The three ways into a file: the default configuration, streaming turned off, and the
    // disk-backed call made directly. All must report the same error for the same file.
    for (const auto& transcription : std::vector<std::function<void()>>{
             [&] { manager->transcribe(zeroRate, state); },
             [&] { fileManager->transcribe(zeroRate, state); },
             [&] { manager->transcribeDiskBacked(zeroRate, state); },
         }) {
        try {
            transcription();
            ADD_FAILURE() << "a file without a sample rate was transcribed";
        } catch (const ASRError& error) {
            EXPECT_EQ(error.errorCase(), ASRError::Case::fileAccessFailed);
            EXPECT_EQ(error.file(), zeroRate);
            // The error keeps the file and the underlying cause apart and joins them in its
            // message, so the cause's own description must appear there unchanged.
            EXPECT_EQ(std::string(error.what()), "Failed to access audio file at " +
                                                     zeroRate.string() + ": " +
                                                     error.underlying().localizedDescription());
            EXPECT_THAT(error.underlying().localizedDescription(), HasSubstr("sample rate"));
        }
    }
}

TEST_F(AsrTranscriptionTest, AFileThatCannotBeOpenedPassesItsErrorOn) {
    const auto manager = loadedRecognizer(AsrModelVersion::v2, helloWorld(AsrModelVersion::v2));
    auto state = TdtDecoderState::make(2);
    // The name ends in .wav but the contents are plain text, so opening must be decided by the
    // bytes and not by the extension.
    const auto text = files.write("notes.wav", "these are not audio samples at all");

    // Here the audio layer's error arrives unwrapped, unlike the zero sample rate, which is
    // wrapped in an ASRError. Callers that handle files therefore have to expect both types; a
    // wrapped error would escape this catch and fail the test.
    for (const auto& path : {files / "missing.wav", text}) {
        try {
            manager->transcribe(path, state);
            ADD_FAILURE() << "transcribed " << path;
        } catch (const AudioFileError& error) {
            EXPECT_EQ(error.errorCode(), AudioFileErrorCode::cannotOpen);
            EXPECT_EQ(error.path(), path);
        }
    }
}

TEST_F(AsrTranscriptionTest, AudioLongerThanOneWindowTakesTheLongAudioPathWithProgress) {
    const auto manager = loadedRecognizer(AsrModelVersion::v2, helloWorld(AsrModelVersion::v2));
    // The stream is taken before either transcription, so a value yielded by the single pass would
    // be read first and upset the sequence checked at the end.
    auto progress = manager->transcriptionProgressStream();
    auto state = TdtDecoderState::make(2);

    // A whole window still takes the single pass, and yields no progress.
    EXPECT_EQ(manager->transcribe(tone(240000), state).text, "Hello world.");
    // One sample more makes two chunks, each of which hears the scripted words at its own
    // frames 2 to 6; the caller's decoder state is left alone.
    state = TdtDecoderState::make(2);
    const auto result = manager->transcribe(tone(240001), state);
    EXPECT_EQ(result.text, "Hello world. Hello world.");
    EXPECT_EQ(result.duration, 240001.0 / 16000);
    EXPECT_FALSE(state.lastToken);

    // The values are read after the work is done, so the stream has to hold them until then. The
    // middle one is the 238,080 samples of the first chunk over the whole length, about 0.992, and
    // the empty value shows that the stream was closed.
    EXPECT_EQ(progress.next(), 0.0);
    EXPECT_EQ(progress.next(), 238080.0 / 240001);
    EXPECT_EQ(progress.next(), 1.0);
    EXPECT_EQ(progress.next(), std::nullopt);
}

TEST_F(AsrTranscriptionTest, TheFilesEstimatedLengthChoosesTheDiskBackedPathWhichLeavesNoFile) {
    const auto manager = loadedRecognizer(AsrModelVersion::v2, helloWorld(AsrModelVersion::v2));
    const auto inMemory = AsrManager::make(ASRConfig({.streamingEnabled = false}));
    inMemory->loadModels(*manager->asrModels());
    auto state = TdtDecoderState::make(2);
    // Counts the files with the streaming prefix in the system's temporary directory. It is called
    // after each transcription has returned, so whatever it finds was left behind.
    const auto temporaryFiles = [] {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(platform::system::temporaryDirectory())) {
            count += entry.path().filename().string().starts_with("sonavex-streaming-") ? 1 : 0;
        }
        return count;
    };
    struct Case {
        double rate;
        std::size_t seconds;
        std::shared_ptr<AsrManager> recognizer;
        bool diskBacked;
    };
    // The threshold is 30 × 16,000 = 480,000 samples and only a larger estimate goes to disk; 31 s
    // give 496,000. The estimate is made at 16 kHz: 20 s at 48 kHz hold 960,000 samples but count
    // as 320,000. With streaming off the length does not matter.
    const Case cases[] = {
        {16000, 30, manager, false},  // estimated at exactly the threshold
        {16000, 31, manager, true},
        {48000, 20, manager, false},  // estimated at 320,000 samples
        {16000, 31, inMemory, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s at " + std::to_string(c.rate));
        const auto file = writeFile(
            files, "long.wav", wav(tone(static_cast<std::size_t>(c.rate) * c.seconds), c.rate));
        // Without this, the conversion message of the second case would still be found in the
        // third and make it look disk-backed.
        capture.clear();

        // Longer than one window either way: the long-audio path transcribes it.
        EXPECT_NEAR(c.recognizer->transcribe(file, state).duration, c.seconds, 1e-9);

        // Both paths give the same kind of result, so the choice is read from the log: the message
        // must appear exactly when the disk-backed path is expected.
        EXPECT_EQ(loggedIn("AudioSourceFactory", "Streaming conversion "), c.diskBacked);
        EXPECT_EQ(temporaryFiles(), 0u);
    }

    const auto shortFile = writeFile(files, "short.wav", wav(tone(4000)));
    // Called directly, because a file of 0.25 s would never be sent this way by its length. It is
    // refused as too short, and the count below shows that the failing route also removes its
    // temporary file.
    expectASRError([&] { manager->transcribeDiskBacked(shortFile, state); },
                   ASRError::Case::invalidAudioData);
    EXPECT_EQ(temporaryFiles(), 0u);
}
