// Reports that come too late, for the wrong recording or after the controller is gone: the
// controller shows the notice that belongs to them or nothing, never pastes twice and never
// loses a dictation unannounced.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Desktop/Events/KeyCodes.h"
#include "Platform/Errors/Error.h"
#include "Talvoro/AppModel.h"
#include "TalvoroTestSupport/ControlledEngine.h"
#include "TalvoroTestSupport/DictationRig.h"

namespace talvorotests {
namespace {

using Capture = talvoro::AppModel::Capture;
using namespace std::chrono_literals;

// Failures travel as exception pointers. The localized description is the text the tests below
// expect in the panel.
std::exception_ptr busy() {
    return std::make_exception_ptr(platform::Error(
        "SimulatedAudioCapture", 7, {.localizedDescription = "The device is busy."}));
}

TEST(AppModelBadInputTest, ReportsOfAnOlderRecordingChangeNothing) {
    DictationRig rig;
    rig.press();
    // 200 ms is past the activation at 0.15 s, so the capture is already recording when the stale
    // reports come in.
    rig.advance(200ms);
    const std::int64_t recording = rig.model->current()->recording;
    // The microphone's first audio and a failure, both of the recording before this one.
    rig.model->recorder().onLive({recording - 1, true, 0, 0});
    rig.model->recorder().onFailure(recording - 1, busy());
    rig.settle();
    EXPECT_EQ(rig.model->capture().value(), Capture::recording);
    // A live report accepted from the older recording would set this flag and sound the start cue,
    // though the current recording has had no audio yet.
    EXPECT_FALSE(rig.model->current()->micLive);
    EXPECT_TRUE(rig.cues().empty());
    // The untouched recording must still go through to a normal paste.
    rig.speak("hello world");
    rig.release();
    rig.finishTail();
    rig.waitForDeliveries();
    EXPECT_EQ(rig.fieldText(), "hello world ");
    EXPECT_TRUE(rig.panelNotices().empty());
}

TEST(AppModelBadInputTest, AFailureOfTheCurrentRecordingEndsItWithItsMessage) {
    DictationRig rig;
    rig.press();
    rig.speak("hello world");
    rig.model->recorder().onFailure(rig.model->current()->recording, busy());
    rig.settle();
    EXPECT_EQ(rig.model->capture().value(), Capture::idle);
    EXPECT_EQ(rig.panelNotices(), (std::vector<std::string>{"The device is busy."}));
    // The key was still down when the failure ended the capture. Its release now finds nothing to
    // finish and must not start a delivery.
    rig.release();
    rig.finishTail();
    rig.waitForDeliveries();
    EXPECT_EQ(rig.fieldText(), "") << "a failed recording is not transcribed";
}

TEST(AppModelBadInputTest, AFailureAfterACaptureWithoutAudioStillReachesTheUser) {
    DictationRig rig;
    // With no audio the capture ends by itself with the "still starting" notice, so the failure
    // below arrives when the controller is already idle.
    rig.microphone->setStalled(true);
    rig.press();
    const std::int64_t recording = rig.model->current()->recording;
    rig.advance(1s);
    rig.release();
    rig.advance(400ms);
    ASSERT_EQ(rig.model->capture().value(), Capture::idle);
    rig.model->recorder().onFailure(recording, busy());
    // A second report of the same recording, and one of another, show nothing more.
    rig.model->recorder().onFailure(recording, busy());
    // A number that does not belong to the recording this test made.
    rig.model->recorder().onFailure(recording + 5, busy());
    rig.settle();
    EXPECT_EQ(rig.panelNotices(),
              (std::vector<std::string>{"The microphone was still starting. Try again.",
                                        "The device is busy."}));
}

TEST(AppModelBadInputTest, ADeliveryAfterTheControllerIsGoneDoesNothing) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig::Options options;
    options.engine = engine;
    DictationRig rig(options);
    // Holds the transcription back, so that it is still in flight when the controller is
    // destroyed.
    engine->holdTranscriptions([](std::span<const float>) { return true; });
    rig.press();
    rig.speak("hello world");
    rig.release();
    rig.finishTail();
    // Both handles are fetched before the reset because they are reached through the model.
    const auto delivered = rig.model->deliveriesDone();
    // A weak pointer, so that the test does not itself keep the transcriber alive while waiting
    // for it to go.
    std::weak_ptr<talvoro::kit::Transcriber> transcriber = rig.model->transcriber();
    rig.model.reset();
    engine->releaseTranscriptions();
    // The limit is on the real clock, since the rig's clock moves only when a test advances it. A
    // delivery that never finishes fails the check below instead of hanging the test.
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!(delivered.isReady() && transcriber.expired()) &&
           std::chrono::steady_clock::now() < limit) {
        // Late results may be queued for the main thread. Running them with the model gone is the
        // point of the test, so the queue is served until the delivery is done and the transcriber
        // released.
        rig.mainQueue->waitForWork(10ms);
        rig.mainQueue->runUntilIdle();
    }
    EXPECT_TRUE(delivered.isReady());
    EXPECT_EQ(rig.fieldText(), "");
    EXPECT_TRUE(rig.historyEntries().empty());
}

TEST(AppModelBadInputTest, ALoadThatEndsAfterTheControllerIsGoneDoesNothing) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig::Options options;
    options.engine = engine;
    // The rig must not start by itself: the engine has to be told to hold and fail its loads
    // before the first load begins.
    options.start = false;
    DictationRig rig(options);
    engine->holdLoads();
    engine->failLoads(std::make_exception_ptr(std::runtime_error("late")));
    rig.start();
    const auto loaded = rig.model->loadDone();
    std::weak_ptr<talvoro::kit::Transcriber> transcriber = rig.model->transcriber();
    // The load is still held here, so its failure is raised only after the controller is gone.
    rig.model.reset();
    engine->releaseLoads();
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!(loaded.isReady() && transcriber.expired()) &&
           std::chrono::steady_clock::now() < limit) {
        rig.mainQueue->waitForWork(10ms);
        rig.mainQueue->runUntilIdle();
    }
    EXPECT_TRUE(loaded.isReady());
    // The load failed, yet no controller is left to announce it.
    EXPECT_TRUE(rig.panelNotices().empty());
}

TEST(AppModelBadInputTest, AnEmptyPartBetweenSpokenOnesIsNoText) {
    // A cancelled capture kept for a retry whose transcription finds nothing: the retry says
    // so and keeps nothing on offer.
    DictationRig rig;
    rig.press();
    // Four seconds at 16,000 samples a second, or 64,000 samples at a level of 0.5: long and loud
    // enough for a cancelled capture to be kept, but without a word in it.
    std::vector<float> noise(16000 * 4);
    for (std::size_t index = 0; index < noise.size(); ++index) {
        noise[index] = index % 2 == 0 ? 0.5f : -0.5f;
    }
    rig.speak(noise);
    rig.type(platform::events::keycodes::escape);
    ASSERT_TRUE(rig.model->lastFailed().value());
    rig.model->retryLastFailed();
    rig.waitForDeliveries();
    EXPECT_EQ(rig.fieldText(), "");
    EXPECT_TRUE(rig.historyEntries().empty());
    // The last notice is read because the cancellation showed one of its own before it.
    EXPECT_EQ(rig.panelNotices().back(), "Didn't catch that.");
    // The retry took the recording off offer, and its empty result does not put it back.
    EXPECT_FALSE(rig.model->lastFailed().value());
}

}  // namespace
}  // namespace talvorotests
