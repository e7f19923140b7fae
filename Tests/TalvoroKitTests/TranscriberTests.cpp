// The transcriber over a scripted engine: the order of its engine calls, the load reports, a
// load overtaken by a newer one, cancelled or failing, transcriptions served while a load
// waits, padding, fresh decoder states and pre-warming on the test clock.

#include "TalvoroKit/Transcriber.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "Platform/Concurrency/Task.h"
#include "Platform/Log/UnifiedLog.h"
#include "Platform/Time/ManualClock.h"
#include "Platform/Time/ReferenceDate.h"
#include "Sonavex/ASR/Parakeet/AsrModelsError.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "TalvoroKitTests/ScriptedTranscriberEngine.h"

namespace talvoro::kit {
namespace {

using namespace std::chrono_literals;
using platform::time::ManualClock;
using sonavex::AsrModelVersion;
using sonavex::DownloadPhase;
using sonavex::DownloadProgress;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ProgressLog;
using testing::ScriptedTranscriberEngine;
using State = TranscriberLoadState;

// Makes a new manual clock the current one and returns it, so that a test can advance it. Each
// call puts another clock in place of the one before.
std::shared_ptr<ManualClock> installManualClock() {
    auto clock = std::make_shared<ManualClock>();
    platform::time::setCurrentClock(clock);
    return clock;
}

// The calls a load of a version makes when its files are cached and nothing goes wrong: the
// engine's road from the model cache to a warm recognizer.
std::vector<std::string> loadCalls(const std::string& repoFolder, const std::string& version) {
    // The order is part of what is checked. The download is asked for even when modelsExist finds
    // the files, and the last two calls are the warm-up: the layer count for a decoder state, then
    // one recognition of 16000 samples.
    return {"defaultModelsDirectory " + repoFolder,
            "modelsExist /scripted/cache/" + repoFolder + " " + version + " int8",
            "download " + version + " int8",
            "load /scripted/models/" + version + " " + version + " int8",
            "makeRecognizer " + version,
            "decoderLayerCount " + version,
            "transcribe " + version + " 16000"};
}

std::string folderOf(SpeechModel model) {
    return std::string(sonavex::folderName(model.repo()));
}

// Each test drives a transcriber over its own scripted engine, on a clock that moves only when the
// test or a hook it sets advances it. Idle times and durations can therefore be compared exactly.
class TranscriberTest : public ::testing::Test {
  protected:
    // Loads the model with its files cached and forgets what that load did.
    void loadCached(SpeechModel model) {
        // The version stays in the cached set after this helper returns. The load also leaves its
        // calls and one warm-up recognition in the engine's records, so tests count from there or
        // include them. A failing ASSERT leaves only this helper; the calling test runs on.
        engine->cached.insert(model.asrVersion());
        ProgressLog ignored;
        transcriber.load(model, ignored.callback());
        ASSERT_EQ(ignored.states().back(), State::ready());
    }

    std::vector<std::string> callsSince(std::size_t first) const {
        // Both iterators below must come from one container, hence the local. A first equal to the
        // number of calls gives an empty list; a larger one would run past the end.
        const auto calls = engine->calls();
        return {calls.begin() + static_cast<std::ptrdiff_t>(first), calls.end()};
    }

    // Declared first because members are initialised in declaration order: the manual clock is
    // already current when the engine and the transcriber are constructed.
    const std::shared_ptr<ManualClock> clock = installManualClock();
    platform::log::ScopedLogCapture capture;
    const std::shared_ptr<ScriptedTranscriberEngine> engine =
        std::make_shared<ScriptedTranscriberEngine>();
    // Shares the engine with the fixture, which keeps its own pointer to script failures and holds
    // and to read the recorded calls.
    Transcriber transcriber{engine};
    ProgressLog progress;
};

TEST_F(TranscriberTest, BeforeALoadNothingIsReady) {
    EXPECT_FALSE(transcriber.currentModel());
    try {
        transcriber.transcribe(std::vector<float>(16000, 0.1f));
        ADD_FAILURE() << "transcribed without a model";
    } catch (const TranscriberError& error) {
        EXPECT_EQ(error, TranscriberError::notReady());
        EXPECT_STREQ(error.what(), "The speech model isn't loaded yet.");
    }
    // Unlike transcribe, prewarm without a model returns quietly instead of throwing.
    transcriber.prewarm();
    EXPECT_THAT(engine->calls(), IsEmpty()) << "nothing reaches the engine";
}

TEST_F(TranscriberTest, ACachedModelLoadsWarmsAndReportsWithoutForwardingProgress) {
    // Being cached is what turns the first report into loading. The progress scripted below for
    // both the download and the load must then leave no trace in the reports.
    engine->cached.insert(AsrModelVersion::v2);
    engine->downloadProgress[AsrModelVersion::v2] = {{0, DownloadPhase::listing()},
                                                     {0.4, DownloadPhase::downloading(1, 2)}};
    engine->loadProgress[AsrModelVersion::v2] = {{0.75, DownloadPhase::compiling("Joint")}};
    // This hook is the one thing that moves the clock during the load, so the load takes 2.34 s
    // and the log line shows it to one decimal, as 2.3s.
    engine->duringDownload = [&](AsrModelVersion) { clock->advance(2340ms); };

    transcriber.load(SpeechModel::v2, progress.callback());

    EXPECT_THAT(progress.states(), ElementsAre(State::loading(), State::warming(), State::ready()));
    EXPECT_EQ(engine->calls(), loadCalls(folderOf(SpeechModel::v2), "v2"));
    EXPECT_EQ(transcriber.currentModel(), SpeechModel(SpeechModel::v2));
    EXPECT_THAT(capture.messages("transcriber"), ElementsAre("Loaded v2 in 2.3s"));
    ASSERT_EQ(engine->recognitions().size(), 1u);
    EXPECT_EQ(engine->recognitions().front().samples, std::vector<float>(16000, 0.0f))
        << "the warm-up is one second of silence";
}

TEST_F(TranscriberTest, AMissingModelReportsTheDownloadAsTwiceTheEnginesFraction) {
    struct Case {
        DownloadProgress engine;
        std::optional<State> report;
    };
    // Listing reports 0 whatever its fraction, as the 0.3 row shows, and a download of 0 out of 0
    // files reports nothing. Equal neighbours are not merged: the 0.5 and 0.7 rows each add a
    // downloading(1).
    const Case table[] = {
        {{0, DownloadPhase::listing()}, State::downloading(0)},
        {{0.3, DownloadPhase::listing()}, State::downloading(0)},
        {{0.1, DownloadPhase::downloading(0, 0)}, std::nullopt},
        {{0.2, DownloadPhase::downloading(1, 4)}, State::downloading(0.4)},
        {{0.5, DownloadPhase::downloading(2, 4)}, State::downloading(1)},
        {{0.7, DownloadPhase::downloading(4, 4)}, State::downloading(1)},
        {{0.8, DownloadPhase::compiling("Encoder.mlmodelc")}, State::compiling()},
    };
    // The load reports this one itself, before any engine progress; the first listing row then
    // adds a second downloading(0).
    std::vector<State> expected{State::downloading(0)};
    for (const auto& entry : table) {
        engine->downloadProgress[AsrModelVersion::v3].push_back(entry.engine);
        if (entry.report) {
            expected.push_back(*entry.report);
        }
    }
    // Progress from the engine's load step is forwarded too, so a second compiling follows the one
    // from the table's last row.
    engine->loadProgress[AsrModelVersion::v3] = {{0.9, DownloadPhase::compiling("Joint")}};
    expected.push_back(State::compiling());
    expected.push_back(State::warming());
    expected.push_back(State::ready());

    transcriber.load(SpeechModel::v3, progress.callback());

    EXPECT_EQ(progress.states(), expected);
    EXPECT_EQ(transcriber.currentModel(), SpeechModel(SpeechModel::v3));
}

TEST_F(TranscriberTest, ReloadingTheInstalledModelReportsReadyAtOnce) {
    loadCached(SpeechModel::v2);
    // Taken after the first load, so that only calls made by the reload would show up.
    const auto before = engine->calls().size();
    transcriber.load(SpeechModel::v2, progress.callback());
    EXPECT_THAT(progress.states(), ElementsAre(State::ready()));
    EXPECT_THAT(callsSince(before), IsEmpty());
}

// The older load is parked inside its download while the newer one runs to its end on the test's
// thread. Only then is the older one let go, which makes the overlap certain rather than a matter
// of timing.
TEST_F(TranscriberTest, ANewerLoadOvertakesOneWaitingOnItsDownload) {
    engine->holdDownload(AsrModelVersion::v3);
    engine->downloadProgress[AsrModelVersion::v3] = {{0.25, DownloadPhase::downloading(1, 2)}};
    ProgressLog older;
    platform::concurrency::Task<void> first(
        [&] { transcriber.load(SpeechModel::v3, older.callback()); });
    // Without this wait the v2 load could start first, and v3 would then be the newer of the two.
    ASSERT_TRUE(engine->waitUntilDownloadHeld(AsrModelVersion::v3));

    engine->cached.insert(AsrModelVersion::v2);
    transcriber.load(SpeechModel::v2, progress.callback());
    EXPECT_THAT(progress.states(), ElementsAre(State::loading(), State::warming(), State::ready()));
    EXPECT_EQ(transcriber.currentModel(), SpeechModel(SpeechModel::v2));

    engine->releaseDownload(AsrModelVersion::v3);
    // value() also waits for the older load to finish, so the reports and calls checked below are
    // complete.
    EXPECT_NO_THROW(first.value()) << "an overtaken load ends quietly";
    EXPECT_THAT(older.states(), ElementsAre(State::downloading(0), State::downloading(0.5)))
        << "it forwards the engine's progress until the engine returns, and no more";
    EXPECT_EQ(transcriber.currentModel(), SpeechModel(SpeechModel::v2));
    const auto calls = engine->calls();
    // The overtaken load has to notice the newer one before it makes a recognizer; otherwise v3
    // would replace the v2 that was asked for last.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "makeRecognizer v3"), 0)
        << "the overtaken load's models are dropped";
    EXPECT_EQ(transcriber.transcribe({}).model, SpeechModel(SpeechModel::v2));
}

TEST_F(TranscriberTest, APartIsTranscribedByTheInstalledModelWhileALoadWaits) {
    loadCached(SpeechModel::v3);
    engine->holdDownload(AsrModelVersion::v2);
    platform::concurrency::Task<void> loading(
        [&] { transcriber.load(SpeechModel::v2, progress.callback()); });
    ASSERT_TRUE(engine->waitUntilDownloadHeld(AsrModelVersion::v2));

    // The download is released only after this call, so a transcription that waited for the
    // running load would hang here.
    const auto served = transcriber.transcribe(std::vector<float>(20000, 0.1f));
    EXPECT_EQ(served.model, SpeechModel(SpeechModel::v3));
    EXPECT_EQ(served.text, "v3 text");
    EXPECT_EQ(transcriber.currentModel(), SpeechModel(SpeechModel::v3));

    engine->releaseDownload(AsrModelVersion::v2);
    // Waits for the load to finish; only then is v2 sure to be installed and the last report in.
    loading.value();
    EXPECT_EQ(progress.states().back(), State::ready());
    EXPECT_EQ(transcriber.transcribe({}).model, SpeechModel(SpeechModel::v2));
}

TEST_F(TranscriberTest, ACancelledLoadEndsQuietlyAndInstallsNothing) {
    engine->holdDownload(AsrModelVersion::v2);
    platform::concurrency::Task<void> loading(
        [&] { transcriber.load(SpeechModel::v2, progress.callback()); });
    ASSERT_TRUE(engine->waitUntilDownloadHeld(AsrModelVersion::v2));
    // Cancelled while the download is still held, so the request is already in place when the
    // engine returns. Releasing first would let the load race the cancellation.
    loading.cancel();
    engine->releaseDownload(AsrModelVersion::v2);

    EXPECT_NO_THROW(loading.value());
    EXPECT_THAT(progress.states(), ElementsAre(State::downloading(0)));
    EXPECT_FALSE(transcriber.currentModel());
    // The cancelled load still goes through the engine's load step, but stops before
    // makeRecognizer, so there is nothing to install and no warming report.
    EXPECT_EQ(engine->calls().back(), "load /scripted/models/v2 v2 int8");
    EXPECT_THROW(transcriber.transcribe({}), TranscriberError);
}

// Each case makes one later step of a v3 load fail while v2 is installed. Whichever step fails, v2
// must remain the current model and keep transcribing.
TEST_F(TranscriberTest, AFailedLoadThrowsTheEnginesErrorAndTheOldRecognizerServesOn) {
    struct Case {
        const char* step;
        // A pointer to member, so that the loop can fill, and afterwards clear, whichever failure
        // map the case names. Without the clearing, the download failure would also end the next
        // case before it reached its load step.
        std::map<AsrModelVersion, std::exception_ptr> ScriptedTranscriberEngine::*failures;
        std::exception_ptr error;
    };
    const Case cases[] = {
        {"download", &ScriptedTranscriberEngine::downloadFailures,
         std::make_exception_ptr(sonavex::DownloadError::modelNotFound("Encoder.mlmodelc"))},
        {"load", &ScriptedTranscriberEngine::loadFailures,
         std::make_exception_ptr(sonavex::AsrModelsError::loadingFailed("weights unreadable"))},
        {"install", &ScriptedTranscriberEngine::installFailures,
         std::make_exception_ptr(sonavex::ASRError::modelLoadFailed())},
    };
    loadCached(SpeechModel::v2);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.step);
        ((*engine).*entry.failures)[AsrModelVersion::v3] = entry.error;
        ProgressLog reports;
        try {
            transcriber.load(SpeechModel::v3, reports.callback());
            ADD_FAILURE() << "the load succeeded";
        } catch (const std::exception& error) {
            try {
                // Rethrown inside the outer handler so that both exceptions are alive at once and
                // their addresses can be compared. Equal addresses mean the load neither wrapped
                // nor copied the error.
                std::rethrow_exception(entry.error);
            } catch (const std::exception& expected) {
                EXPECT_EQ(&error, &expected) << "the very error the engine threw";
                EXPECT_STREQ(error.what(), expected.what());
            }
        }
        // Warming and ready belong after the install, so not even the case that fails at the
        // install may report them.
        for (const auto& state : reports.states()) {
            EXPECT_NE(state, State::warming());
            EXPECT_NE(state, State::ready());
        }
        EXPECT_EQ(transcriber.currentModel(), SpeechModel(SpeechModel::v2));
        EXPECT_EQ(transcriber.transcribe({}).model, SpeechModel(SpeechModel::v2));
        ((*engine).*entry.failures).clear();
    }
}

TEST_F(TranscriberTest, ShortPartsArePaddedWithSilenceToOneSecond) {
    loadCached(SpeechModel::v2);
    // The counts surround the limit of 16000 samples: 0 becomes a full second of silence, 15999
    // gains one sample, 16000 stays as it is, and 16001 and 48000 pass through uncut.
    for (const std::size_t count : {0, 1, 15999, 16000, 16001, 48000}) {
        SCOPED_TRACE(count);
        std::vector<float> samples(count);
        for (std::size_t index = 0; index < count; ++index) {
            // The values stay between 0.25 and 0.31 and are never zero, so a padded sample cannot
            // be mistaken for one of the part's own.
            samples[index] = 0.25f + static_cast<float>(index % 7) * 0.01f;
        }
        const auto output = transcriber.transcribe(samples);
        const auto seen = engine->recognitions().back().samples;
        ASSERT_EQ(seen.size(), std::max<std::size_t>(count, 16000));
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), seen.begin()));
        // From 16000 samples up this range is empty, and all_of is then true.
        EXPECT_TRUE(std::all_of(seen.begin() + static_cast<std::ptrdiff_t>(count), seen.end(),
                                [](float sample) { return sample == 0; }));
        // The length is that of the part before padding: a single sample counts as 1/16000 s, not
        // as one second.
        EXPECT_DOUBLE_EQ(output.audioSeconds, static_cast<double>(count) / 16000);
    }
}

TEST_F(TranscriberTest, EveryPartStartsFromAFreshDecoderState) {
    engine->decoderLayers = 3;
    loadCached(SpeechModel::v2);
    transcriber.transcribe(std::vector<float>(16000, 0.1f));
    transcriber.transcribe(std::vector<float>(16000, 0.2f));
    const auto recognitions = engine->recognitions();
    // The load's warm-up and the two parts.
    ASSERT_EQ(recognitions.size(), 3u);
    for (const auto& recognition : recognitions) {
        EXPECT_TRUE(recognition.freshState);
    }
    const auto calls = engine->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "decoderLayerCount v2"), 3)
        << "the layer count is asked for each part";
}

TEST_F(TranscriberTest, TheOutputCarriesTheTrimmedTextAndItsTimes) {
    loadCached(SpeechModel::v2);
    // Set after the load so that the warm-up does not run it. Its 250 ms are the only time that
    // passes during the transcription, which gives the 0.25 s of inference.
    engine->recognize = [&](AsrModelVersion, std::span<const float>) {
        clock->advance(250ms);
        sonavex::ASRResult result;
        // Whitespace and a two-byte sequence at the ends must go, while the three-byte sequence
        // between the words must stay as it is.
        result.text = "\n\t Hello\xE2\x80\x83world \xC2\x85";
        return result;
    };
    clock->advance(10s);
    // Read before the call, since the recognition itself moves the clock.
    const double started = platform::time::secondsSinceReferenceDate(clock->now());
    const auto output = transcriber.transcribe(std::vector<float>(8000, 0.1f));
    EXPECT_EQ(output.model, SpeechModel(SpeechModel::v2));
    EXPECT_EQ(output.rawText, "Hello\xE2\x80\x83world");
    EXPECT_EQ(output.text, output.rawText) << "no vocabulary: no swaps, no casing";
    EXPECT_THAT(output.boostedTerms, IsEmpty());
    // 8000 samples are half a second, although the engine is given a full padded one.
    EXPECT_DOUBLE_EQ(output.audioSeconds, 0.5);
    EXPECT_DOUBLE_EQ(output.inferenceSeconds, 0.25);
    EXPECT_DOUBLE_EQ(output.startedAt, started);
    EXPECT_DOUBLE_EQ(output.finishedAt, started + 0.25);
}

TEST_F(TranscriberTest, ARecognizerFailureReachesTheCallerAndStillCountsAsUse) {
    loadCached(SpeechModel::v3);
    const auto error = sonavex::ASRError::invalidAudioData();
    engine->recognizerFailures[AsrModelVersion::v3] = std::make_exception_ptr(error);
    // Ten seconds are well past the idle limit. If the failed part did not count as use, the
    // prewarm below would reach the engine.
    clock->advance(10s);
    try {
        transcriber.transcribe(std::vector<float>(16000, 0.1f));
        ADD_FAILURE() << "the recognizer's failure was lost";
    } catch (const sonavex::ASRError& thrown) {
        EXPECT_EQ(thrown.errorCase(), sonavex::ASRError::Case::invalidAudioData);
    }
    const auto before = engine->calls().size();
    transcriber.prewarm();
    EXPECT_THAT(callsSince(before), IsEmpty()) << "the failed part was the last use";
}

TEST_F(TranscriberTest, PrewarmRunsOnlyAfterMoreThanThreeIdleSeconds) {
    loadCached(SpeechModel::v2);  // the load's warm-up is the last use
    // Counts the engine calls of one prewarm: 0 when it is skipped, 2 when it runs.
    const auto prewarmCalls = [&] {
        const auto before = engine->calls().size();
        transcriber.prewarm();
        return callsSince(before).size();
    };
    EXPECT_EQ(prewarmCalls(), 0u);
    clock->advance(3s);
    EXPECT_EQ(prewarmCalls(), 0u) << "exactly 3 s is not more than 3 s";
    clock->advance(1ms);
    EXPECT_EQ(prewarmCalls(), 2u) << "the layer count and one recognition";
    EXPECT_EQ(engine->recognitions().back().samples, std::vector<float>(16000, 0.0f));
    // The prewarm that just ran counts as a use itself and restarts the idle time.
    EXPECT_EQ(prewarmCalls(), 0u) << "a second call right after does nothing";
    clock->advance(2s);
    // Restarts the idle time 2 s after the prewarm. Without that, the 3 s that follow would add up
    // to 5 s and the next prewarm would run.
    transcriber.transcribe({});
    clock->advance(3s);
    EXPECT_EQ(prewarmCalls(), 0u) << "the part counts as use";
    clock->advance(1ms);
    engine->recognizerFailures[AsrModelVersion::v2] =
        std::make_exception_ptr(std::runtime_error("warm-up failed"));
    // A failing prewarm is swallowed, since no caller is waiting for its result.
    EXPECT_NO_THROW(transcriber.prewarm());
    // The load's warm-up, the first prewarm, the empty part and the failed prewarm; the scripted
    // engine records a recognition even when it then fails.
    EXPECT_EQ(engine->recognitions().size(), 4u);
}

TEST_F(TranscriberTest, AFailingWarmUpStillLeavesTheModelReady) {
    engine->cached.insert(AsrModelVersion::v2);
    engine->recognizerFailures[AsrModelVersion::v2] =
        std::make_exception_ptr(sonavex::ASRError::processingFailed("cold"));
    // The recognizer is installed before it is warmed, so an error in the warm-up is dropped and
    // the load still ends in ready.
    transcriber.load(SpeechModel::v2, progress.callback());
    EXPECT_THAT(progress.states(), ElementsAre(State::loading(), State::warming(), State::ready()));
    EXPECT_EQ(transcriber.currentModel(), SpeechModel(SpeechModel::v2));
}

TEST(TranscriberRecordsTest, LoadStatesAreEqualByCaseAndPayload) {
    EXPECT_EQ(State::downloading(0.5), State::downloading(0.5));
    EXPECT_NE(State::downloading(0.5), State::downloading(0.25));
    EXPECT_NE(State::downloading(0), State::loading());
    // The payload is compared as a floating-point number, so a NaN fraction is not equal even to
    // itself.
    EXPECT_NE(State::downloading(std::nan("")), State::downloading(std::nan("")));
    EXPECT_EQ(State::failed("no network"), State::failed("no network"));
    // Messages are compared exactly, including upper and lower case.
    EXPECT_NE(State::failed("no network"), State::failed("No network"));
    EXPECT_NE(State::idle(), State::ready());
    EXPECT_EQ(State::compiling(), State::compiling());
}

TEST(TranscriberRecordsTest, TheErrorIsEquatableAndHashable) {
    const auto error = TranscriberError::notReady();
    EXPECT_EQ(error, TranscriberError::notReady());
    EXPECT_EQ(error.errorCase(), TranscriberError::Case::notReady);
    // The set needs both the hash and the equality: two separately made errors must hash alike and
    // compare equal to end up as one element.
    const std::unordered_set<TranscriberError> errors{error, TranscriberError::notReady()};
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace talvoro::kit
