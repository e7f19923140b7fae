// The sliding-window recognizer end to end over the scripted v3 speech models: sentences of
// the scripted language pushed as PCM buffers, the windows the front end is given, the update
// stream, both transcripts and the logs.

#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <stdexcept>

#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/Shared/ASRError.h"
#include "SonavexTests/ASR/Parakeet/SlidingWindow/SlidingWindowHarness.h"

namespace slidingwindowtest {
namespace {

using sonavex::SlidingWindowAsrError;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// The words of the text that are spoken from `from` to `to` seconds, by their onsets.
std::string wordsBetween(const std::string& text, double from, double to) {
    std::string result;
    std::size_t begin = 0;
    for (int index = 0; begin < text.size(); ++index) {
        // For the last word find() returns npos, which min() turns into the text's size. `begin`
        // then becomes size + 1, and that ends the loop.
        const auto end = std::min(text.find(' ', begin), text.size());
        const double onset = static_cast<double>(index * wordSamples) / second;
        if (onset >= from && onset < to) {
            result += (result.empty() ? "" : " ") + text.substr(begin, end - begin);
        }
        begin = end + 1;
    }
    return result;
}

// Joins with single spaces and adds none for an empty part, so a window without text leaves no
// double or trailing space that would break a comparison with the spoken sentence.
std::string joined(const std::vector<std::string>& parts) {
    std::string result;
    for (const auto& part : parts) {
        result += (result.empty() || part.empty() ? "" : " ") + part;
    }
    return result;
}

// The main walk through the pipeline. With chunk 11 s, left 2 s and right 2 s, window n is due
// once 11n + 2 s have arrived: 13 s and 24 s here, while a third would need 35 s. finish() decodes
// the rest in a window that reaches back a whole chunk and its left context from the end: 30 - 11
// - 2 = 17 s.
TEST_F(SlidingWindowTest, ThirtySecondsDecodeAsTwoWindowsAndTheFlush) {
    const auto manager = recognizer();
    // The update stream is taken before streaming starts, because a window that ends while there
    // is no receiver is not delivered to a later one.
    auto updates = manager->transcriptionUpdates();
    manager->startStreaming();
    const std::string text = sentence(62);
    stream(*manager, spoken(text, 30));

    EXPECT_EQ(manager->finish(), text);
    // Windows over 0-13 s, 9-24 s and, in the flush, 17-30 s: the first padded to whole
    // encoder frames.
    EXPECT_THAT(windowLengths(), ElementsAre(208640, 240000, 208000));
    // cancel() closes the update stream, so remaining() has an end to read up to. The transcripts
    // checked further down are still readable after it.
    manager->cancel();
    const auto all = remaining(updates);
    ASSERT_EQ(all.size(), 3u);
    // The windows overlap by 4 s and more, yet their texts joined give the sentence exactly: each
    // update carries just the words that the windows before it had not produced.
    EXPECT_EQ(joined(texts(all)), text);
    const std::pair<double, double> windows[] = {{0, 13}, {9, 24}, {17, 30}};
    for (std::size_t n = 0; n < all.size(); ++n) {
        SCOPED_TRACE(n);
        const auto& update = all[n];
        EXPECT_TRUE(update.isConfirmed);
        EXPECT_FLOAT_EQ(update.confidence, 0.9f);
        // The test clock stands still, so an update made earlier still equals now(). For the same
        // reason the chunk log lines expected below report 0.000s of processing.
        EXPECT_EQ(update.timestamp, clock->now());
        EXPECT_EQ(update.ctcDetectedTerms, std::nullopt);
        EXPECT_EQ(update.ctcAppliedTerms, std::nullopt);
        ASSERT_EQ(update.tokenTimings.size(), update.tokenIds.size());
        ASSERT_FALSE(update.tokenTimings.empty());
        // A token that begins a word carries the word boundary as a leading space, while the
        // update's text has that space trimmed off.
        EXPECT_EQ(update.tokens().front(), " " + update.text.substr(0, update.text.find(' ')));
        // Stream time: every token lies in its window.
        for (const auto& timing : update.tokenTimings) {
            // The slack is one encoder frame of 0.08 s. A window's offset is truncated to whole
            // frames, so 17 s, frame 212.5, counts as frame 212 or 16.96 s, slightly ahead of the
            // audio's real start.
            EXPECT_GE(timing.startTime, windows[n].first - 0.08);
            EXPECT_LT(timing.endTime, windows[n].second + 0.08);
        }
    }
    // The second window starts 9 s in, at frame 112 (112.5 truncated): its first word, spoken
    // at 12.96 s from frame 162, is heard in the window's frame 49, stream frame 161.
    EXPECT_DOUBLE_EQ(all[1].tokenTimings.front().startTime, (161 - 1) * 0.08);
    // Start times lie one frame before the frame in which the word is spoken, hence the - 1 here
    // and above. The first window has offset 0, so no truncation enters into it.
    EXPECT_DOUBLE_EQ(all[0].tokenTimings[8].startTime, (8 * wordFrames - 1) * 0.08);

    // Each window confirmed: the last one's text is still volatile.
    EXPECT_EQ(manager->confirmedTranscript(), joined({all[0].text, all[1].text}));
    // A confirmed update promotes the previous volatile text and takes its place. After window 1
    // the volatile text is window 1's; after window 2 the confirmed text is window 1's; after
    // window 3 it is windows 1 and 2, with window 3 volatile.
    EXPECT_EQ(manager->volatileTranscript(), all[2].text);
    // The log prints the averaged float in its shortest decimal form. Formatting the update's own
    // value avoids hard-coding 0.9, which float rounding might not reproduce.
    const auto confidence = platform::text::shortestDecimal(all[0].confidence);
    // A superset match ignores order and allows further lines, so new log messages don't break
    // this test, but rewording one of these does.
    EXPECT_THAT(logged(),
                testing::IsSupersetOf(std::vector<std::string>{
                    "Initialized SlidingWindowAsrManager with config: chunk=11.0s left=2.0s "
                    "right=2.0s",
                    "Loading SlidingWindowAsrManager with provided models",
                    "SlidingWindowAsrManager loaded successfully",
                    "Starting sliding-window ASR engine for source: microphone...",
                    "Sliding-window ASR engine started successfully",
                    "Recognition task started, waiting for audio...",
                    "Finishing sliding-window ASR...",
                    "Chunk 1: '" + all[0].text + "' (0.000s)",
                    "CONFIRMED (" + confidence + ", 13.0s context): promoted to confirmed; " +
                        "new volatile '" + all[0].text + "'",
                    "Chunk 3: '" + all[2].text + "' (0.000s)",
                    "Recognition task completed",
                    "Final transcription: " + std::to_string(text.size()) + " characters",
                }));
    // A second finish returns the same text.
    EXPECT_EQ(manager->finish(), text);
    // Kept: the samples from the last window's start at 17 s on.
    EXPECT_EQ(manager->retainedSamples(), 13 * second);
}

// Guards against words lost or doubled at window seams over many windows, and against sample
// storage that grows with the length of the stream.
TEST_F(SlidingWindowTest, ALongStreamKeepsEveryWordOnceWithinItsBound) {
    // Three minutes: each window continues only the tokens of the last 15 s before it.
    const auto manager = recognizer();
    manager->startStreaming();
    // At six encoder frames, or 0.48 s, a word, 375 words fill the 180 s exactly.
    const std::string text = sentence(375);
    stream(*manager, spoken(text, 180));
    EXPECT_EQ(manager->finish(), text);
    // Windows fall due at 11n + 2 s, the sixteenth at 178 s; a seventeenth would need 189 s. The
    // flush adds one, which makes 17.
    EXPECT_EQ(windowsDecoded(), 17);
    // The last window, over 167-180 s, and the rest of the stream are all that is kept.
    EXPECT_EQ(manager->retainedSamples(), 13 * second);
}

// Conversion to 16 kHz mono has to keep the words intact whatever the rate, channel count, sample
// type or buffer length. The text is the measure, not the samples, since resampling may change
// individual values.
TEST_F(SlidingWindowTest, BuffersOfEveryFormatAndSizeGiveTheSameText) {
    const std::string text = sentence(40);
    const auto samples = spoken(text, 20);
    // `frames` is the length of each buffer in the format's own rate: 960 at 48 kHz is 20 ms, 441
    // at 44.1 kHz is 10 ms. Zero asks for all of the samples in a single buffer.
    const BufferFormat formats[] = {
        {.name = "20 ms at 16 kHz"},
        {.name = "one buffer", .frames = 0},
        {.name = "20 ms at 48 kHz, stereo", .sampleRate = 48000, .channels = 2, .frames = 960},
        {.name = "10 ms at 44.1 kHz, stereo, interleaved",
         .sampleRate = 44100,
         .channels = 2,
         .interleaved = true,
         .frames = 441},
        {.name = "16-bit at 16 kHz",
         .commonFormat = platform::audio::CommonFormat::int16,
         .interleaved = true},
        {.name = "5 channels at 48 kHz", .sampleRate = 48000, .channels = 5, .frames = 960},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        const auto manager = recognizer();
        manager->startStreaming(sonavex::AudioSource::system);
        for (auto& buffer : buffers(samples, format)) {
            // The buffer is moved into the recognizer, so the loop must not touch it afterwards;
            // that is why the loop variable is a non-const reference.
            manager->streamAudio(std::move(buffer));
        }
        EXPECT_EQ(manager->finish(), text);
        EXPECT_EQ(manager->source(), sonavex::AudioSource::system);
    }
}

// No stream here reaches the 13 s at which the first window falls due, so everything is decoded
// inside finish().
TEST_F(SlidingWindowTest, ShortStreamsAreDecodedByTheFlush) {
    struct Case {
        double seconds;
        std::vector<std::int64_t> windowLengths;
        std::vector<bool> confirmed;
        std::string reason;
    };
    // The lengths are whole encoder frames of 1280 samples: 5 s is 80000 samples or 62.5 frames,
    // padded to 63 frames, 80640 samples. Likewise 11 s is 137.5 frames, padded to 138, 176640
    // samples; 12 s is exactly 150 frames, 192000 samples.
    const Case cases[] = {
        // Everything in one last window; 5 s are too little context to confirm.
        {5, {80640}, {false}, "insufficient context (5.0s)"},
        {11, {176640}, {true}, ""},
        // A window over 0-11 s, then the last one over 0-12 s, reaching back a whole chunk.
        // A window that continues no earlier tokens is padded to whole encoder frames.
        {12, {176640, 192000}, {true, true}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The log capture and the decoded-window count belong to the fixture and run on from case
        // to case. The capture is cleared, and `before` marks where this case's windows begin.
        capture.clear();
        const int before = windowsDecoded();
        const auto manager = recognizer();
        auto updates = manager->transcriptionUpdates();
        manager->startStreaming();
        // The cast rounds down, so that the sentence holds just the words that fit completely: 5 s
        // gives 10 words and 11 s gives 22.
        const std::string text = sentence(static_cast<int>(c.seconds * second / wordSamples));
        stream(*manager, spoken(text, c.seconds));
        EXPECT_EQ(manager->finish(), text);
        manager->cancel();
        const auto all = remaining(updates);
        EXPECT_EQ(joined(texts(all)), text);
        std::vector<bool> confirmed;
        for (const auto& update : all) {
            confirmed.push_back(update.isConfirmed);
        }
        EXPECT_EQ(confirmed, c.confirmed);
        const auto lengths = windowLengths();
        EXPECT_EQ(std::vector<std::int64_t>(lengths.begin() + before, lengths.end()),
                  c.windowLengths);
        // With its one update unconfirmed nothing is promoted: the whole text stays volatile and
        // the confirmed transcript stays empty, although finish() still returns all of it.
        if (!c.reason.empty()) {
            EXPECT_TRUE(logs("): " + c.reason + " - updated volatile '" + all[0].text + "'"));
            EXPECT_EQ(manager->confirmedTranscript(), "");
            EXPECT_EQ(manager->volatileTranscript(), text);
        }
    }
}

// Neither a recognizer that was never started nor a stream without audio counts as a failure:
// finish() returns an empty string, throws nothing and runs no model.
TEST_F(SlidingWindowTest, WithoutAudioOrAStreamFinishReturnsNothing) {
    const auto unstarted = recognizer();
    EXPECT_EQ(unstarted->finish(), "");

    const auto silent = recognizer();
    silent->startStreaming();
    EXPECT_EQ(silent->finish(), "");
    EXPECT_EQ(windowsDecoded(), 0);
    EXPECT_TRUE(logs("Final transcription: 0 characters"));
}

// The same audio and the same 0.82 go through both configurations, so the difference in
// isConfirmed comes from their thresholds: the default one lies above 0.82, the streaming preset's
// does not.
TEST_F(SlidingWindowTest, TheConfirmationThresholdOfThePresetDecides) {
    // Every word heard with a confidence of 0.82.
    const SpeechModels unsure{
        .hearing = [](const JointQuery& query, int, const JointScript& speech) {
            // The scripted answer is kept and just its probability replaced, so the words and
            // their timing remain as spoken.
            auto answer = speech(query);
            answer.probability = 0.82f;
            return answer;
        }};
    struct Case {
        SlidingWindowAsrConfig config;
        bool confirmed;
    };
    const Case cases[] = {{SlidingWindowAsrConfig{}, false},
                          {SlidingWindowAsrConfig::streaming(), true}};
    for (const Case& c : cases) {
        capture.clear();
        const auto manager = recognizer(c.config, unsure);
        auto updates = manager->transcriptionUpdates();
        manager->startStreaming();
        const std::string text = sentence(30);
        stream(*manager, spoken(text, 15));
        // finish() gives the full text in both cases: confirmation decides how text moves between
        // the two transcripts, not whether it is kept.
        EXPECT_EQ(manager->finish(), text);
        manager->cancel();
        const auto all = remaining(updates);
        // 15 s give two windows: one at 13 s and the flush over 2-15 s, which still has new words
        // from 12.96 s on to report.
        ASSERT_EQ(all.size(), 2u);
        EXPECT_FLOAT_EQ(all[0].confidence, 0.82f);
        EXPECT_EQ(all[0].isConfirmed, c.confirmed);
        EXPECT_EQ(logs("low confidence - updated volatile"), !c.confirmed);
        EXPECT_EQ(manager->confirmedTranscript().empty(), !c.confirmed);
    }
}

// --- Failures ---

TEST_F(SlidingWindowTest, FailedWindowsAreCountedRecoveredAndReportedByFinish) {
    struct Case {
        std::set<int> failing;
        bool throws;
        // The words the windows that succeeded heard: each window hears a word whose onset
        // frame lies in it, and a window that continues no tokens decodes from its start.
        std::function<std::string(const std::string&)> heard;
    };
    const Case cases[] = {
        // The flush window, over 17-30 s, continues the first window's words.
        {{2},
         false,
         [](const std::string& text) {
             // The words between 12.9 s and 16.7 s are lost with the second window, as neither
             // neighbour covers them. The bounds lie between word onsets, so no comparison hangs
             // on rounding.
             return joined({wordsBetween(text, 0, 12.9), wordsBetween(text, 16.7, 30)});
         }},
        // The second window, over 9-24 s, continues nothing.
        {{1, 3}, false, [](const std::string& text) { return wordsBetween(text, 8.7, 23.9); }},
        {{1, 2, 3}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.failing));
        capture.clear();
        // The window number passed to the script counts over the whole fixture. Subtracting the
        // windows decoded before this case turns it into 1, 2, 3, as used in `failing`.
        const int before = windowsDecoded();
        // The script holds `c` by reference, which is valid because the manager is destroyed at
        // the end of the iteration while `cases` lives on. `before` is copied.
        const auto manager =
            recognizer({}, {.hearing = [&c, before](const JointQuery& query, int window,
                                                    const JointScript& speech) {
                           if (c.failing.contains(window - before)) {
                               throw std::runtime_error("joint failed");
                           }
                           return speech(query);
                       }});
        auto updates = manager->transcriptionUpdates();
        manager->startStreaming();
        const std::string text = sentence(62);
        stream(*manager, spoken(text, 30));

        const auto failures = static_cast<int>(c.failing.size());
        if (c.throws) {
            try {
                manager->finish();
                // Without this line a finish() that returned normally would skip the catch block
                // and the case would pass unnoticed.
                ADD_FAILURE() << "finish returned without a decoded window";
            } catch (const SlidingWindowAsrError& error) {
                EXPECT_EQ(error.errorCase(), SlidingWindowAsrError::Case::modelProcessingFailed);
                EXPECT_THAT(error.what(), testing::StartsWith("Model processing failed: "));
            }
            EXPECT_TRUE(
                logs("All 3 window(s) failed to process; throwing last error instead of "
                     "returning an empty transcript"));
        } else {
            EXPECT_EQ(manager->finish(), c.heard(text));
            EXPECT_TRUE(logs(std::to_string(failures) +
                             " window(s) failed during streaming; transcript may be missing "
                             "segments"));
        }
        manager->cancel();
        // A failed window sends no update, so three windows with two failures leave one, and with
        // three failures the stream ends empty.
        EXPECT_EQ(remaining(updates).size(), 3u - c.failing.size());
        const auto lines = logged();
        for (int n = 1; n <= failures; ++n) {
            EXPECT_TRUE(logs("Model processing error (window failure #" + std::to_string(n) +
                             "): Model processing failed: "));
        }
        // One reset for each failure, each of them completed: fewer would let a later window go on
        // from the state of a broken one.
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "Recovering from model processing error - resetting decoder state"),
                  failures);
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "Successfully reset decoder state during error recovery"),
                  failures);
    }
}

// The recognizer must check the encoder's array before reading it as 1 x 1024 x frames of floats.
// A mismatch has to surface as a window failure, not as an out-of-range read.
TEST_F(SlidingWindowTest, ModelOutputsOfAnotherShapeOrTypeFailTheWindow) {
    // Builds an encoder that ignores its input and returns the same array for each window. Its
    // declared features and the length of 188 frames are the same in both cases, leaving the array
    // itself as the thing that varies.
    const auto withOutput = [](std::shared_ptr<platform::ml::MLMultiArray> encoded) {
        return ProgrammaticModel{
            platform::ml::MLModelDescription::withFeatures(
                {floatArray("mel"), intArray("mel_length", {1})},
                {floatArray("encoder"), intArray("encoder_length", {1})}),
            [encoded](const MLFeatureProvider&, platform::ml::MLState*) {
                return platform::ml::MLFeatureDictionary{
                    {"encoder", MLFeatureValue::fromMultiArray(encoded)},
                    {"encoder_length", MLFeatureValue::fromMultiArray(scalarInt32(188))},
                };
            }};
    };
    const std::pair<std::string, ProgrammaticModel> encoders[] = {
        {"rank 2", withOutput(MLMultiArray::make({1024, 188}, MLMultiArrayDataType::float32))},
        {"32-bit integers",
         withOutput(MLMultiArray::make({1, 1024, 188}, MLMultiArrayDataType::int32))},
    };
    for (const auto& [name, encoder] : encoders) {
        SCOPED_TRACE(name);
        capture.clear();
        const auto manager = recognizer({}, {.encoder = encoder});
        manager->startStreaming();
        stream(*manager, spoken(sentence(30), 15));
        EXPECT_THROW(manager->finish(), SlidingWindowAsrError);
        // 15 s of audio make two windows, the regular one and the flush. Failure #2 in the log
        // shows that the first failure did not stop the second attempt, and with no success
        // finish() throws.
        EXPECT_TRUE(logs("Model processing error (window failure #2): "));
    }
}

// The odd buffers arrive between two sentences of one stream. Both sentences must come out whole,
// so a bad buffer may neither stop the stream nor disturb the words around it.
TEST_F(SlidingWindowTest, BuffersThatCannotBeConvertedAreSkippedAndTheStreamGoesOn) {
    using platform::audio::CommonFormat;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Odd {
        std::string name;
        BufferFormat format;
        double value;
    };
    const Odd odd[] = {
        {"no frames", {.name = "", .frames = 0}, 0.0},
        {"NaN samples", {.name = ""}, nan},
        {"infinite samples", {.name = ""}, inf},
        {"8 kHz", {.name = "", .sampleRate = 8000, .frames = 160}, 0.5},
        {"7 channels", {.name = "", .sampleRate = 48000, .channels = 7, .frames = 960}, 0.5},
        {"3 channels of 16-bit samples, refused",
         {.name = "",
          .sampleRate = 48000,
          .channels = 3,
          .commonFormat = CommonFormat::int16,
          .interleaved = true,
          .frames = 960},
         0.5},
    };
    const auto manager = recognizer();
    manager->startStreaming();
    const std::string first = sentence(10);
    // This string hides the samples-per-second constant of the same name until the end of the
    // test, so lengths below can't be written as multiples of it.
    const std::string second = sentence(10, 10);
    stream(*manager, spoken(first));
    for (const auto& buffer : odd) {
        // 320 samples are 20 ms at 16 kHz, which become one buffer of 160 frames at 8 kHz or 960
        // at 48 kHz.
        const std::vector<float> samples(buffer.format.frames == 0 ? 0 : 320,
                                         static_cast<float>(buffer.value));
        for (auto& pcm : buffers(samples, buffer.format)) {
            manager->streamAudio(std::move(pcm));
        }
        // Adds an explicit buffer of zero frames, so that this case pushes one even if splitting
        // an empty sample list yields no buffers.
        if (buffer.format.frames == 0) {
            manager->streamAudio(*platform::audio::PCMBuffer::make(
                *platform::audio::AudioFormat::make(CommonFormat::float32, 16000, 1, false), 0));
        }
    }
    stream(*manager, spoken(second));

    EXPECT_EQ(manager->finish(), first + " " + second);
    const auto lines = logged();
    const std::string refused =
        "Audio buffer processing failed: Failed to create conversion buffer";
    EXPECT_THAT(lines, Contains("Audio buffer processing error: " + refused));
    EXPECT_THAT(lines, Contains("Attempting error recovery for: audioBufferProcessingFailed("
                                "Failed to create conversion buffer)"));
    EXPECT_THAT(lines, Contains("Recovering from audio buffer error"));
    // Exactly one error: the 16-bit buffer with 3 channels is refused, while the empty, NaN,
    // infinite, 8 kHz and 7-channel ones go through without this message.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.starts_with("Audio buffer processing error");
                            }),
              1);
}

// --- Lifecycle ---

TEST_F(SlidingWindowTest, StartingNeedsAValidConfigurationThenTheModels) {
    SlidingWindowAsrConfig tooLong = SlidingWindowAsrConfig::custom(12, 0.9);
    const auto unloadedTooLong = SlidingWindowAsrManager::make(tooLong);
    // This manager has no models either, yet the error is the configuration's
    // SlidingWindowAsrError and not ASRError::notInitialized.
    EXPECT_THROW(unloadedTooLong->startStreaming(), SlidingWindowAsrError);

    const auto unloaded = SlidingWindowAsrManager::make();
    try {
        unloaded->startStreaming();
        ADD_FAILURE() << "a stream started without models";
    } catch (const sonavex::ASRError& error) {
        EXPECT_EQ(error.errorCase(), sonavex::ASRError::Case::notInitialized);
    }

    SlidingWindowAsrConfig noChunk;
    noChunk.chunkSeconds = 0;
    const auto loaded = recognizer(noChunk);
    EXPECT_THROW(loaded->startStreaming(), SlidingWindowAsrError);
    // The refusal comes before the start is logged, so the log never shows an engine starting that
    // did not.
    EXPECT_FALSE(logs("Starting sliding-window ASR engine"));
}

// The model folder has to be written under the served path before loadModels(), which fetches from
// there into the cache folder. Streaming afterwards shows that the fetched models work, not merely
// that the files exist.
TEST_F(SlidingWindowTest, ModelsComeThroughTheHubIntoTheGivenFolder) {
    speech::writeModelFolder(served / std::string(sonavex::remotePath(sonavex::repo(version))),
                             version);
    const auto manager = SlidingWindowAsrManager::make();
    ProgressLog progress;
    manager->loadModels(std::nullopt, progress.handler());
    EXPECT_FALSE(progress.values.empty());
    EXPECT_TRUE(sonavex::AsrModels::modelsExist(cacheFolder(sonavex::repo(version)), version,
                                                sonavex::ParakeetEncoderPrecision::int8));

    manager->startStreaming();
    const std::string text = sentence(20);
    stream(*manager, spoken(text));
    EXPECT_EQ(manager->finish(), text);
    EXPECT_THAT(logged(), testing::IsSupersetOf(std::vector<std::string>{
                              "Loading ASR models...",
                              "Loading SlidingWindowAsrManager with provided "
                              "models",
                              "SlidingWindowAsrManager loaded successfully"}));

    manager->cleanup();
    EXPECT_TRUE(logs("SlidingWindowAsrManager resources cleaned up"));
}

// After reset() the test pushes audio without calling startStreaming() or asking for updates
// again: the running stream and its receiver both carry over, while text, samples and position
// start afresh.
TEST_F(SlidingWindowTest, ResetStartsANewUtteranceWithTheSameModels) {
    const auto manager = recognizer();
    auto updates = manager->transcriptionUpdates();
    manager->startStreaming();
    const std::string first = sentence(27);
    stream(*manager, spoken(first, 13));
    // Waiting for the update makes sure that the first window is finished before the reset; one
    // still decoding would be dropped and its text never seen.
    const auto firstWindow = nextUpdate(updates);
    ASSERT_TRUE(firstWindow);
    EXPECT_EQ(firstWindow->text, first);

    manager->reset();
    EXPECT_EQ(manager->volatileTranscript(), "");
    EXPECT_EQ(manager->confirmedTranscript(), "");
    EXPECT_TRUE(logs("SlidingWindowAsrManager reset for source: microphone"));

    // The next window is decoded once 13 s have arrived after the reset, from position 0.
    const std::string second = sentence(27, 5);
    const auto secondAudio = spoken(second, 13);
    // Holds back the last 320 samples, 20 ms. The first push leaves 207680 samples, short of the
    // 208000 that make 13 s, so the window falls due with the second push.
    stream(*manager, {secondAudio.begin(), secondAudio.end() - 320});
    stream(*manager, {secondAudio.end() - 320, secondAudio.end()});
    const auto secondWindow = nextUpdate(updates);
    ASSERT_TRUE(secondWindow);
    EXPECT_EQ(secondWindow->text, second);
    EXPECT_DOUBLE_EQ(secondWindow->tokenTimings.front().startTime, 0);
    // Read before finish(), whose flush would add a length of its own. Two equal lengths show that
    // the second window held no samples from before the reset.
    EXPECT_THAT(windowLengths(), ElementsAre(208640, 208640));
    EXPECT_EQ(manager->finish(), second);
}

// Audio given before a reset() belongs to the utterance before it, even when the recognizer
// has not taken it yet because no window of it was due.
TEST_F(SlidingWindowTest, AudioGivenBeforeAResetNeverReachesTheNextUtterance) {
    const auto manager = recognizer();
    auto updates = manager->transcriptionUpdates();
    manager->startStreaming();
    stream(*manager, spoken(sentence(27), 13));
    ASSERT_TRUE(nextUpdate(updates));
    // These 5 s bring the stream to 18 s, short of the 24 s the second window needs, so they are
    // still waiting when reset() comes. Their words differ from those of the next sentence, so any
    // that leaked would show in its text.
    stream(*manager, spoken(sentence(10, 40), 5));

    manager->reset();
    const std::string second = sentence(27, 5);
    stream(*manager, spoken(second, 13));
    const auto secondWindow = nextUpdate(updates);
    ASSERT_TRUE(secondWindow);
    EXPECT_EQ(secondWindow->text, second);
    EXPECT_EQ(manager->finish(), second);
}

// After cancel() the receiver sees the end of the stream, later audio adds nothing and finish()
// returns what was decoded before. The abandoned work is not reported as a model error.
TEST_F(SlidingWindowTest, CancelEndsTheUpdatesAndDropsTheInterruptedFlush) {
    const auto manager = recognizer();
    auto updates = manager->transcriptionUpdates();
    manager->startStreaming();
    const std::string text = sentence(40);
    const auto audio = spoken(text, 20);
    stream(*manager, {audio.begin(), audio.begin() + 13 * second});
    // The first window must be complete before the cancel, or its words could be missing from the
    // result of finish().
    ASSERT_TRUE(nextUpdate(updates));

    manager->cancel();
    EXPECT_EQ(nextUpdate(updates), std::nullopt);
    stream(*manager, {audio.begin() + 13 * second, audio.end()});
    // The first window ends before the onset frame of the word at 12.96 s.
    EXPECT_EQ(manager->finish(), wordsBetween(text, 0, 12.9));
    EXPECT_TRUE(logs("SlidingWindowAsrManager cancelled"));
    EXPECT_FALSE(logs("Model processing error"));
}

// --- The update stream ---

TEST_F(SlidingWindowTest, OnlyTheNewestUpdateStreamReceivesAndAnOlderOneEndingLeavesItAlone) {
    const auto manager = recognizer();
    // Held in an optional so that the test can destroy this stream at a chosen moment, while the
    // newer one is already in place.
    std::optional<SlidingWindowAsrManager::UpdateStream> older = manager->transcriptionUpdates();
    auto newer = manager->transcriptionUpdates();
    // Making the newer stream ended the older one, and the older one's consumer going away
    // takes nothing from the newer.
    EXPECT_EQ(nextUpdate(*older), std::nullopt);
    older.reset();

    manager->startStreaming();
    const std::string text = sentence(62);
    stream(*manager, spoken(text, 30));
    EXPECT_EQ(manager->finish(), text);
    manager->cancel();
    EXPECT_EQ(joined(texts(remaining(newer))), text);
}

// Delivery and transcription are separate: a window nobody receives still counts towards the
// transcripts and the final text, and a stream made later starts with the next window instead of
// replaying it.
TEST_F(SlidingWindowTest, WithoutAReceiverWindowsStillFoldAndALaterStreamGetsLaterWindows) {
    // The gate holds window 2 inside the joint model. That gives a fixed moment, after window 1 is
    // done and before window 2 can report, at which to create the stream. The script keeps its own
    // shared pointer to the gate.
    const auto gate = std::make_shared<WindowGate>(2);
    const auto manager = recognizer(
        {}, {.hearing = [gate](const JointQuery& query, int window, const JointScript& speech) {
            gate->pass(window);
            return speech(query);
        }});
    manager->startStreaming();
    const std::string text = sentence(62);
    stream(*manager, spoken(text, 30));
    // The first window went to nobody; the second is being decoded.
    gate->waitUntilEntered();
    auto updates = manager->transcriptionUpdates();
    // Must come after the stream is created; released earlier, window 2 could finish with no
    // receiver and the count of two below would depend on timing.
    gate->release();

    EXPECT_EQ(manager->finish(), text);
    manager->cancel();
    const auto later = remaining(updates);
    ASSERT_EQ(later.size(), 2u);
    // Window 1's text can't be read from an update, so it is rebuilt from the word onsets: those
    // before 12.9 s, since the word at 12.96 s falls to window 2.
    EXPECT_EQ(manager->confirmedTranscript(), joined({wordsBetween(text, 0, 12.9), later[0].text}));
    EXPECT_EQ(joined({wordsBetween(text, 0, 12.9), later[0].text, later[1].text}), text);
}

// A window decoded while reset() runs belongs to the stream before it: none of its tokens or
// text reach the new one.
TEST_F(SlidingWindowTest, AWindowDecodedAcrossAResetIsDropped) {
    const auto gate = std::make_shared<WindowGate>(1);
    const auto manager = recognizer(
        {}, {.hearing = [gate](const JointQuery& query, int window, const JointScript& speech) {
            gate->pass(window);
            return speech(query);
        }});
    auto updates = manager->transcriptionUpdates();
    manager->startStreaming();
    const std::string first = sentence(27);
    stream(*manager, spoken(first, 13));
    gate->waitUntilEntered();

    // The recognizer is free while its window decodes.
    manager->reset();
    gate->release();

    // The second sentence has words of its own, so a token or text carried over from the held
    // window would change the update, the final text or the volatile transcript.
    const std::string second = sentence(27, 5);
    stream(*manager, spoken(second, 13));
    const auto update = nextUpdate(updates);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->text, second);
    EXPECT_EQ(manager->finish(), second);
    const auto lines = logged();
    EXPECT_THAT(lines, Contains("Chunk 1: '" + second + "' (0.000s)"));
    // The dropped window was never counted or folded in.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("Chunk 1:"); }),
              1);
    EXPECT_EQ(manager->volatileTranscript(), second);
}

}  // namespace
}  // namespace slidingwindowtest
