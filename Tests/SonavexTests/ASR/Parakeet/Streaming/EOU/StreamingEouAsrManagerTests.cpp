// The end-of-utterance streaming recognizer over scripted models with the exact tensors of its
// encoder, prediction network, joint and fused models: the encoders count the windows they
// see through the fed-back length cache, and the joint answers by window, frame and last token.

#include "Sonavex/ASR/Parakeet/Streaming/EOU/StreamingEouAsrManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/ASR/Parakeet/Streaming/EOU/RnntDecoderError.h"
#include "Sonavex/Shared/ASRError.h"
#include "SonavexTests/ASR/Parakeet/Streaming/StreamingScripts.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/ScriptedStreamingModels.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/WordMark.h"

namespace {

using namespace testsupport::parakeet;
using sonavex::StreamingChunkSize;
using sonavex::StreamingEouAsrManager;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::streaming::EouModelFolderOptions;

constexpr int blankToken = sonavex::RnntDecoder::blankId;
constexpr int eouToken = sonavex::RnntDecoder::eouId;
using streamingtest::Heard;
using streamingtest::silence;
using testsupport::wordMark;

// The script is keyed by window and frame. A listed token is heard once, although the decoder asks
// the same frame again after a token; places that are not listed yield no token.
JointScript hears(Heard heard) {
    return streamingtest::hears(std::move(heard), blankToken);
}

std::map<int, std::string> words() {
    return streamingtest::numberedWords();
}

// The encoder is given one output frame more than validOutputLen, so its output runs past the
// length the recognizer takes as valid.
testsupport::streaming::EouEncoderOptions encoderFor(StreamingChunkSize size) {
    return testsupport::streaming::eouEncoderFor(
        sonavex::melFrames(size), sonavex::preCacheSize(size), sonavex::validOutputLen(size) + 1);
}

class StreamingEouTest : public ::testing::Test {
  protected:
    // A recognizer of the size loaded from a folder of the scripted models.
    std::shared_ptr<StreamingEouAsrManager> recognizer(StreamingChunkSize size, Heard heard,
                                                       EouModelFolderOptions options = {},
                                                       int debounceMs = 1280) {
        // Each recognizer gets its own folder, so tests that build one per case do not load the
        // models of the case before.
        const auto folder = root / ("models-" + std::to_string(folders++));
        const auto defaults = encoderFor(size);
        // The mel and cache sizes follow from the chunk size and replace whatever the test passed.
        // The output frame count is replaced only while it equals the default, which lets a test
        // ask for zero frames.
        options.encoder.melFrames = defaults.melFrames;
        options.encoder.preCacheSize = defaults.preCacheSize;
        if (options.encoder.outputFrames ==
            testsupport::streaming::EouEncoderOptions{}.outputFrames) {
            options.encoder.outputFrames = defaults.outputFrames;
        }
        // The fixture's logs replace those in the options, except for the fused log, which a test
        // passes in itself.
        options.encoder.log = encoderLog;
        options.network.log = modelLog;
        options.joint.log = modelLog;
        options.script = hears(std::move(heard));
        if (options.vocabulary.empty()) {
            options.vocabulary = words();
        }
        testsupport::streaming::writeEouModelFolder(folder, options);
        auto manager = std::make_shared<StreamingEouAsrManager>(
            platform::ml::MLModelConfiguration{}, size, debounceMs);
        // Loading happens in here, so anything read at load time, such as the environment switch,
        // must be set before this helper is called.
        manager->loadModels(folder);
        return manager;
    }

    // Appends silence and decodes every window it completes; the samples matter only by their
    // count, since the scripted models decide what is heard. Errors from decoding reach the
    // caller.
    static void feed(StreamingEouAsrManager& manager, std::size_t samples) {
        manager.appendAudio(silence(samples));
        manager.processBufferedAudio();
    }

    std::vector<std::string> logged() const { return capture.messages("StreamingEOU"); }

    testsupport::TemporaryDirectory root;
    int folders = 0;
    const std::shared_ptr<testsupport::streaming::EncoderLog> encoderLog =
        std::make_shared<testsupport::streaming::EncoderLog>();
    // The prediction network and the joint share this log, and it keeps growing across the
    // recognizers of one test.
    const std::shared_ptr<ScriptedModelLog> modelLog = std::make_shared<ScriptedModelLog>();
    // Starts before a test builds its recognizer, so messages from construction and loading are
    // captured too.
    platform::log::ScopedLogCapture capture;
};

TEST_F(StreamingEouTest, WindowsAreCutByTheirSizeAndAdvanceByTheirShift) {
    const auto manager = recognizer(StreamingChunkSize::ms320, {});
    // One sample short of the 10,080 that make a window at this size, so the encoder must not run
    // yet.
    feed(*manager, 10079);
    EXPECT_THAT(encoderLog->calls(), IsEmpty());
    feed(*manager, 1);
    ASSERT_EQ(encoderLog->calls().size(), 1u);
    // 4,960 samples are left; 5,120 more complete the next window.
    feed(*manager, 5119);
    EXPECT_EQ(encoderLog->calls().size(), 1u);
    feed(*manager, 1);
    ASSERT_EQ(encoderLog->calls().size(), 2u);
    const auto calls = encoderLog->calls();
    // The encoder works out this number from the length cache it is handed, so a 1 shows that the
    // first window's cache output was fed back.
    EXPECT_EQ(calls[1].window, 1);
    EXPECT_EQ(calls[1].melShape, (MLShape{1, 128, 64}));
    EXPECT_EQ(calls[1].melLength, 64);
    // The pre-encode cache handed back: the first window's last nine mel columns.
    const auto& first = calls[0].melBandZero;
    EXPECT_EQ(calls[1].preCacheBandZero, std::vector<float>(first.end() - 9, first.end()));
    // Nothing comes before the first window, so its cache is nine columns of zeros.
    EXPECT_EQ(calls[0].preCacheBandZero, std::vector<float>(9, 0.0f));
}

// The first three times step by the shift, which is 80, 320 or 1,280 ms. The fourth adds one frame
// to window 2: 40 ms at the smallest size and 80 ms at the others, as in 640 + 80 = 720.
TEST_F(StreamingEouTest, TokenTimesFollowEachSizesWindowsAndFrames) {
    struct Case {
        StreamingChunkSize size;
        std::vector<int> timestamps;
    };
    // A token at frame 0 of windows 0 to 2 and at frame 1 of window 2.
    const Case cases[] = {
        {StreamingChunkSize::ms160, {0, 80, 160, 200}},
        {StreamingChunkSize::ms320, {0, 320, 640, 720}},
        {StreamingChunkSize::ms1280, {0, 1280, 2560, 2640}},
    };
    for (const Case& c : cases) {
        const auto manager =
            recognizer(c.size, {{{0, 0}, 5}, {{1, 0}, 6}, {{2, 0}, 7}, {{2, 1}, 8}});
        const auto window = static_cast<std::size_t>(sonavex::chunkSamples(c.size));
        const auto shift = static_cast<std::size_t>(sonavex::shiftSamples(c.size));
        // One window plus two shifts is exactly the audio for three windows, and a single
        // processing call must decode them all.
        feed(*manager, window + 2 * shift);
        EXPECT_EQ(manager->getTokenTimestampsMs(), c.timestamps);
        // The raw strings keep the word mark, while the transcript below turns it into spaces and
        // has none at the front.
        EXPECT_THAT(manager->getRawTokenStrings(), ElementsAre(wordMark + "w5", wordMark + "w6",
                                                               wordMark + "w7", wordMark + "w8"));
        EXPECT_EQ(manager->getPartialTranscript(), "w5 w6 w7 w8");
    }
}

TEST_F(StreamingEouTest, AnEndOfUtteranceIsConfirmedAfterTheDebounceWithoutTokens) {
    struct Case {
        std::string name;
        StreamingChunkSize size;
        int debounceMs;
        Heard heard;
        int windows;
        std::vector<int> confirmedAt;
    };
    // A confirmation is stamped with the end of the window that confirms it. At 1,280 ms an end
    // heard in window 1 is confirmed in window 2, at 3 x 1,280 = 3,840. At the smallest size the
    // shift is 80 ms, so a debounce of 1,280 takes 16 more windows and ends at 17 x 80 = 1,360.
    const Case cases[] = {
        {"confirmed one window later",
         StreamingChunkSize::ms1280,
         1280,
         {{{0, 0}, 5}, {{1, 0}, eouToken}},
         4,
         {3840}},
        {"a token in between cancels it",
         StreamingChunkSize::ms1280,
         1280,
         {{{0, 0}, 5}, {{1, 0}, eouToken}, {{2, 0}, 6}},
         4,
         {}},
        {"no debounce: the same window",
         StreamingChunkSize::ms1280,
         0,
         {{{1, 0}, eouToken}},
         2,
         {2560}},
        {"after tokens in the same window: nothing starts",
         StreamingChunkSize::ms1280,
         0,
         {{{1, 0}, 5}, {{1, 1}, eouToken}},
         3,
         {}},
        {"16 windows later at 160 ms",
         StreamingChunkSize::ms160,
         1280,
         {{{0, 0}, eouToken}},
         17,
         {1360}},
        {"once per stream",
         StreamingChunkSize::ms1280,
         0,
         {{{0, 0}, eouToken}, {{2, 0}, eouToken}},
         3,
         {1280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing for each case means the log check after the loop sees only the last case. A
        // case added at the end must also confirm in chunk 0 at 1,280 ms, or that check has to
        // change.
        capture.clear();
        const auto manager = recognizer(c.size, c.heard, {}, c.debounceMs);
        std::vector<std::string> confirmations;
        manager->setEouCallback([&](const std::string& text) { confirmations.push_back(text); });
        const auto window = static_cast<std::size_t>(sonavex::chunkSamples(c.size));
        const auto shift = static_cast<std::size_t>(sonavex::shiftSamples(c.size));
        // The first window needs its full length and each further one only a shift, so this feeds
        // exactly the number of windows the case asks for.
        feed(*manager, window + static_cast<std::size_t>(c.windows - 1) * shift);
        EXPECT_EQ(manager->getEouTimestampsMs(), c.confirmedAt);
        EXPECT_EQ(manager->eouDetected(), !c.confirmedAt.empty());
        // The callback runs once for each confirmation and not at all when the end is cancelled or
        // never starts.
        EXPECT_EQ(confirmations.size(), c.confirmedAt.size());
    }
    EXPECT_THAT(logged(), ::testing::Contains("EOU confirmed at chunk 0 (1280ms)"));
}

TEST_F(StreamingEouTest, TheFusedSwitchIsExactlyOneAtLoadTime) {
    struct Case {
        std::optional<std::string> value;
        bool fusedFile;
        bool fused;
    };
    // The fused model is used only if the value is exactly "1" and its file exists. With "1" and
    // no file the recognizer falls back to the separate models and logs a warning; "01", "true"
    // and an unset variable leave it off silently.
    const Case cases[] = {
        {"1", true, true},     {"1", false, false},         {"01", true, false},
        {"true", true, false}, {std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("unset"));
        capture.clear();
        // Must be in place before the recognizer is built, because the switch is read while the
        // models load.
        const testsupport::ScopedEnvironmentVariable fusedSwitch("SONVX_EOU_FUSED", c.value);
        const auto fusedLog = std::make_shared<ScriptedModelLog>();
        // The model log is shared by all the cases, so its growth is compared with this count; the
        // fused log is new for each case and can simply be checked for being empty.
        const auto before = modelLog->jointQueries().size();
        const auto manager = recognizer(StreamingChunkSize::ms1280, {{{0, 0}, 5}},
                                        {.fused = c.fusedFile, .fusedLog = fusedLog});
        feed(*manager, 20480);
        EXPECT_EQ(manager->getPartialTranscript(), "w5");
        EXPECT_EQ(fusedLog->jointQueries().empty(), !c.fused);
        EXPECT_EQ(modelLog->jointQueries().size() == before, c.fused);
        const auto lines = logged();
        const bool warned = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            // Only the start of the message is compared, since the folder that follows differs
            // from run to run.
            return line.starts_with(
                "SONVX_EOU_FUSED=1 set but decoder_joint_decision_fused.mlmodelc not found in ");
        });
        EXPECT_EQ(warned, c.value == "1" && !c.fusedFile);
    }
}

TEST_F(StreamingEouTest, FinishDecodesEveryWindowThenThePaddedRestAndEmptiesTheTokenLists) {
    const auto manager =
        recognizer(StreamingChunkSize::ms1280, {{{0, 0}, 5}, {{1, 0}, 6}, {{2, 3}, 7}});
    // Two and a half windows buffered, none decoded yet.
    manager->appendAudio(silence(20480 * 2 + 10240));
    EXPECT_EQ(manager->finish(), "w5 w6 w7");
    ASSERT_EQ(encoderLog->calls().size(), 3u);
    EXPECT_THAT(manager->getTokenTimestampsMs(), IsEmpty());
    EXPECT_THAT(manager->getRawTokenStrings(), IsEmpty());
    // With nothing left in the buffer a second finish returns an empty text and must not run the
    // encoder on a window of padding alone.
    EXPECT_EQ(manager->finish(), "");
    EXPECT_EQ(encoderLog->calls().size(), 3u);
}

// With no debounce the end heard in window 1 is confirmed at once, which gives reset a
// confirmation, a transcript and timestamps to clear.
TEST_F(StreamingEouTest, ResetStartsAStreamAfreshWithTheSameModels) {
    const auto manager =
        recognizer(StreamingChunkSize::ms1280, {{{0, 0}, 5}, {{1, 0}, eouToken}}, {}, 0);
    feed(*manager, 20480 * 2);
    ASSERT_TRUE(manager->eouDetected());
    manager->reset();
    EXPECT_FALSE(manager->eouDetected());
    EXPECT_EQ(manager->getPartialTranscript(), "");
    EXPECT_THAT(manager->getEouTimestampsMs(), IsEmpty());
    feed(*manager, 20480);
    // The caches started again: the encoder sees window 0 again, and its tokens start at 0 ms.
    EXPECT_EQ(encoderLog->calls().back().window, 0);
    EXPECT_EQ(manager->getTokenTimestampsMs(), std::vector<int>{0});

    manager->cleanup();
    // After cleanup the models are gone, so a full window of audio makes decoding throw instead of
    // passing unnoticed.
    EXPECT_THROW(feed(*manager, 20480), sonavex::ASRError);
    EXPECT_THAT(logged(), ::testing::Contains("StreamingEouAsrManager resources cleaned up"));
}

// The two cases fail at different depths: a missing output is found by the recognizer, while a
// wrong rank is refused by the decoder once the encoder output has been accepted. In both, the
// buffer and the caches may move on only after decoding has succeeded.
TEST_F(StreamingEouTest, ABrokenEncoderOutputChangesNothing) {
    struct Case {
        std::string name;
        testsupport::streaming::EouEncoderOptions encoder;
        std::string error;
    };
    testsupport::streaming::EouEncoderOptions missing;
    missing.omittedOutputs = {"encoded_output"};
    testsupport::streaming::EouEncoderOptions rankTwo;
    rankTwo.rankTwo = true;
    const Case cases[] = {
        {"missing", missing, "ASR processing failed: Missing encoder output"},
        {"rank 2", rankTwo, "ASR processing failed: RNNT decoder needs an encoder output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto manager =
            recognizer(StreamingChunkSize::ms1280, {{{0, 0}, 5}}, {.encoder = c.encoder});
        manager->appendAudio(silence(20480));
        try {
            manager->processBufferedAudio();
            ADD_FAILURE() << "a broken encoder output decoded";
        } catch (const sonavex::ASRError& error) {
            EXPECT_THAT(error.what(), ::testing::StartsWith(c.error));
        }
        // The window stays buffered, and the caches did not move on.
        EXPECT_THROW(manager->processBufferedAudio(), sonavex::ASRError);
        // The last two calls are the failed attempt and its repeat. Equal window numbers mean the
        // length cache from the failed run was not kept.
        const auto calls = encoderLog->calls();
        EXPECT_EQ(calls[calls.size() - 1].window, calls[calls.size() - 2].window);
    }
}

TEST_F(StreamingEouTest, EncoderOutputsInHalfPrecisionOrWithoutFramesDecode) {
    testsupport::streaming::EouEncoderOptions half;
    half.float16 = true;
    const auto halfManager =
        recognizer(StreamingChunkSize::ms1280, {{{0, 1}, 5}}, {.encoder = half});
    feed(*halfManager, 20480);
    EXPECT_EQ(halfManager->getPartialTranscript(), "w5");

    testsupport::streaming::EouEncoderOptions empty;
    // Zero differs from the default count, so the helper leaves it alone. The script has a token
    // at frame 0, yet with no frames it is never reached, and that is an empty result, not an
    // error.
    empty.outputFrames = 0;
    const auto frameless =
        recognizer(StreamingChunkSize::ms1280, {{{0, 0}, 5}}, {.encoder = empty});
    feed(*frameless, 20480);
    EXPECT_EQ(frameless->getPartialTranscript(), "");
    EXPECT_THAT(frameless->getTokenTimestampsMs(), IsEmpty());
}

// Leaving out one cache output is not an error: that cache keeps its starting zeros, while the
// others go on being fed back.
TEST_F(StreamingEouTest, AMissingCacheOutputKeepsTheCacheItHad) {
    testsupport::streaming::EouEncoderOptions withoutTime;
    withoutTime.omittedOutputs = {"new_cache_last_time"};
    const auto manager = recognizer(StreamingChunkSize::ms1280, {}, {.encoder = withoutTime});
    feed(*manager, 20480 * 3);
    const auto calls = encoderLog->calls();
    ASSERT_EQ(calls.size(), 3u);
    for (std::size_t n = 0; n < calls.size(); ++n) {
        // The window number still rises from 0 to 2, so the length cache advances although the
        // time cache beside it stands still.
        EXPECT_EQ(calls[n].window, static_cast<int>(n));
        EXPECT_EQ(calls[n].timeCache, 0.0);
    }
}

TEST_F(StreamingEouTest, AnIdOutsideTheVocabularyIsListedButNotWritten) {
    // Id 99 has no entry in the vocabulary. The raw list shows it as a placeholder so that
    // positions still match the tokens, and the transcript skips it.
    const auto manager = recognizer(StreamingChunkSize::ms1280, {{{0, 0}, 5}, {{0, 1}, 99}});
    feed(*manager, 20480);
    EXPECT_THAT(manager->getRawTokenStrings(), ElementsAre(wordMark + "w5", "<id:99>"));
    EXPECT_EQ(manager->getPartialTranscript(), "w5");
}

// The missing models matter only once a window is complete: 100 samples are processed without
// complaint, and the next 10,080 complete a window and throw.
TEST_F(StreamingEouTest, DecodingNeedsTheModelsButBufferingDoesNot) {
    StreamingEouAsrManager manager({}, StreamingChunkSize::ms320);
    // The name gives the window length, not the 320 ms shift: 10,080 samples at 16 kHz last 630
    // ms.
    EXPECT_EQ(manager.displayName(), "Parakeet EOU 120M (630ms)");
    manager.appendAudio(silence(100));
    manager.processBufferedAudio();
    manager.appendAudio(silence(10080));
    EXPECT_THROW(manager.processBufferedAudio(), sonavex::ASRError);
    EXPECT_EQ(manager.getPartialTranscript(), "");
    EXPECT_THAT(capture.messages("StreamingEOU"),
                ::testing::Contains("Initialized with chunk size: 630ms, EOU debounce: 1280ms"));
}

TEST_F(StreamingEouTest, SilenceIsInjectedInWholeSamplesAndBadDurationsAreRefused) {
    const auto manager = recognizer(StreamingChunkSize::ms1280, {});
    // 1e12 is finite but far too long to turn into samples. A refused call must add nothing to the
    // buffer, or the exact counts below would be off.
    for (const double seconds : {-1.0, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), 1e12}) {
        EXPECT_THROW(manager->injectSilence(seconds), std::invalid_argument) << seconds;
    }
    // The fraction is cut, not rounded: rounding would give 20,480 samples, a whole window, and
    // the encoder would run too early.
    manager->injectSilence(1.27999);  // 20,479.84 samples: 20,479
    manager->processBufferedAudio();
    EXPECT_THAT(encoderLog->calls(), IsEmpty());
    manager->injectSilence(0.0001);  // 1.6 samples: one
    manager->processBufferedAudio();
    // 20,479 + 1 samples complete the window; the fraction lost by the first call is not carried
    // into the second.
    EXPECT_EQ(encoderLog->calls().size(), 1u);
}

TEST_F(StreamingEouTest, DebugFeaturesAreWrittenAsJson) {
    const auto folder = root / "debug-models";
    testsupport::streaming::writeEouModelFolder(
        folder, {.encoder = encoderFor(StreamingChunkSize::ms160), .vocabulary = words()});
    // Built by hand because the recording of features is switched on by the last constructor
    // argument, which the fixture's helper does not pass.
    StreamingEouAsrManager manager({}, StreamingChunkSize::ms160, 1280, true);
    manager.loadModels(folder);
    manager.appendAudio(silence(2560));
    manager.processBufferedAudio();
    const auto file = root / "features.json";
    manager.saveDebugFeatures(file);
    const auto json = platform::json::Value::parse(platform::files::readContents(file));
    // The 2,560 samples make one window of 17 mel columns with 128 bands each. The file holds them
    // as one flat list of 2,176 numbers, with the count beside it.
    EXPECT_EQ(json.at("count"), 128 * 17);
    EXPECT_EQ(json.at("mel_features").size(), 128u * 17u);
}

}  // namespace
