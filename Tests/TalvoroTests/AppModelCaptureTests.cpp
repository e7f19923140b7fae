// The capture state machine on the simulated desktop: each threshold of the key's timing from
// both sides, Esc and chords in every state, cancelled captures kept or not, the tail's three
// endings and silent captures.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "Platform/Desktop/Events/KeyCodes.h"
#include "SonavexTestSupport/ScriptedSpeech.h"
#include "Talvoro/AppModel.h"
#include "TalvoroTestSupport/ControlledEngine.h"
#include "TalvoroTestSupport/DictationRig.h"

namespace talvorotests {
namespace {

using Capture = talvoro::AppModel::Capture;
using namespace std::chrono_literals;
namespace keys = platform::events::keycodes;
namespace speech = testsupport::speech;

// Rounds instead of cutting off, so that steps such as 0.399 s and 0.001 s add up to exactly
// 400,000 microseconds. A product that fell just short of a whole number would otherwise lose a
// microsecond and miss a threshold tested to the millisecond.
std::chrono::microseconds micros(double seconds) {
    return std::chrono::microseconds(std::llround(seconds * 1e6));
}

DictationRig::Options doubleTaps(bool on) {
    DictationRig::Options options;
    // The flag is captured by value, because the rig applies this function after doubleTaps has
    // returned.
    options.settings = [on](talvoro::TalvoroSettings& settings) {
        settings.doubleTapHandsFree = on;
    };
    return options;
}

// A tap of the given length with the microphone live from the press; the key is up after it.
void tap(DictationRig& rig, double seconds) {
    // Audio is heard before the clock moves. The microphone is then live by the time of
    // activation, so a start cue depends on the length of the tap alone.
    rig.press();
    rig.hear();
    rig.advance(micros(seconds));
    rig.release();
}

// A tap of 0.1 s and a second press `gap` seconds after its release, still held.
void latch(DictationRig& rig, double gap = 0.1) {
    // The default gap of 0.1 s lies inside the 0.4 s wait for a second tap, so the last press
    // latches hands-free dictation. Callers that want the key up must release it, and do so before
    // 0.6 s if the dictation is to go on.
    tap(rig, 0.1);
    rig.advance(micros(gap));
    rig.press();
}

// --- Hold or tap ---

struct HoldCase {
    const char* name;
    // Seconds from press to release.
    double held;
    bool doubleTap;
    Capture afterRelease;
    // True when the released tap stays open for a second press, in whichever state the release
    // left it.
    bool awaitingSecondTap;
    std::vector<std::string> cues;
};

class HoldOrTapTest : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HoldOrTapTest, TheReleaseDecides) {
    const HoldCase& c = GetParam();
    DictationRig rig(doubleTaps(c.doubleTap));
    tap(rig, c.held);
    EXPECT_EQ(rig.model->capture().value(), c.afterRelease);
    // A dropped tap has no current capture, which counts here as not waiting.
    EXPECT_EQ(rig.model->current() && rig.model->current()->awaitingSecondTap, c.awaitingSecondTap);
    EXPECT_EQ(rig.cues(), c.cues);
    if (c.awaitingSecondTap) {
        // No second press: the tap is dropped 0.4 s after its release, not before.
        rig.advance(micros(0.399));
        EXPECT_EQ(rig.model->capture().value(), c.afterRelease);
        // Completes the 0.4 s: 0.399 s and then 0.001 s.
        rig.advance(micros(0.001));
        EXPECT_EQ(rig.model->capture().value(), Capture::idle);
        EXPECT_FALSE(rig.model->current());
        EXPECT_FALSE(rig.model->lastFailed().value()) << "a tap is never kept";
    }
    // Only a release that counted as a hold may lead to a history entry; a tap must leave none.
    EXPECT_TRUE(rig.historyEntries().empty() || c.afterRelease == Capture::tail);
}

// The cases sit on both sides of two limits. Activation at 0.15 s separates silence from the start
// cue, and 0.25 s separates a tap from a hold, with the limit itself counting as a hold. With
// double taps on, a tap keeps its state and waits: armed after 0.1 s, recording after 0.2 s.
INSTANTIATE_TEST_SUITE_P(
    Table, HoldOrTapTest,
    ::testing::Values(
        // Under 0.15 s nothing sounds: the activation never ran.
        HoldCase{"ShortTapNoDoubleTaps", 0.1, false, Capture::idle, false, {}},
        HoldCase{"TapAfterActivationNoDoubleTaps", 0.2, false, Capture::idle, false, {"Tink"}},
        HoldCase{"JustUnderTheHold", 0.2499, false, Capture::idle, false, {"Tink"}},
        HoldCase{"ExactlyTheHold", 0.25, false, Capture::tail, false, {"Tink"}},
        HoldCase{"ShortTapWaitsForASecond", 0.1, true, Capture::armed, true, {}},
        HoldCase{"LaterTapWaitsForASecond", 0.2, true, Capture::recording, true, {"Tink"}},
        HoldCase{"HoldWithDoubleTaps", 0.25, true, Capture::tail, false, {"Tink"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AppModelCaptureTest, NoCueSoundsWhileArmedEvenWithTheMicrophoneLive) {
    DictationRig rig;
    rig.press();
    rig.hear();
    rig.advance(micros(0.149));
    EXPECT_EQ(rig.model->capture().value(), Capture::armed);
    EXPECT_TRUE(rig.cues().empty());
    // The 150th millisecond activates the capture, and the cue sounds at once because audio has
    // already arrived.
    rig.advance(micros(0.001));
    EXPECT_EQ(rig.model->capture().value(), Capture::recording);
    EXPECT_EQ(rig.cues(), (std::vector<std::string>{"Tink"}));
}

TEST(AppModelCaptureTest, TheStartCueWaitsForTheFirstAudioAfterActivation) {
    DictationRig rig;
    rig.press();
    rig.advance(300ms);
    EXPECT_EQ(rig.model->capture().value(), Capture::recording);
    EXPECT_TRUE(rig.cues().empty()) << "the microphone has not delivered yet";
    rig.hear();
    // More audio in the same stretch must not sound the cue again.
    rig.hear();
    EXPECT_EQ(rig.cues(), (std::vector<std::string>{"Tink"})) << "once per stretch";
}

TEST(AppModelCaptureTest, ActivationFallsAfterThePressTimeHoweverLateTheEventIsHandled) {
    DictationRig rig;
    // The key goes down and the key monitor stamps the event, but the main thread gets to it
    // only 0.1 s later.
    rig.keyboard->press(keys::function);
    // Carries the key event through the keyboard and the hotkey monitor without running the main
    // queue, so it gets its time stamp before the clock moves.
    ASSERT_TRUE(rig.keyboard->drain());
    ASSERT_TRUE(rig.model->hotkeys().runLoop()->drain());
    ASSERT_TRUE(rig.keyboard->drain());
    // The clock moves between stamp and handling. Moving it before the drains would give the event
    // a late stamp, and the test would no longer show a delay.
    rig.clock->advance(100ms);
    rig.settle();
    ASSERT_EQ(rig.model->capture().value(), Capture::armed);
    rig.hear();
    // 100 ms of delay and 49 ms here make 149 ms since the press, one short of activation. Counted
    // from the handling instead, the capture would stay armed for another 101 ms.
    rig.advance(micros(0.049));
    EXPECT_EQ(rig.model->capture().value(), Capture::armed);
    rig.advance(micros(0.001));
    EXPECT_EQ(rig.model->capture().value(), Capture::recording);
    EXPECT_EQ(rig.cues(), (std::vector<std::string>{"Tink"}));
}

// --- Double taps and hands-free ---

struct GapCase {
    const char* name;
    // Seconds from the release of the first tap to the second press.
    double gap;
    Capture afterSecondPress;
};

class DoubleTapWaitTest : public ::testing::TestWithParam<GapCase> {};

TEST_P(DoubleTapWaitTest, ASecondPressWithinTheWaitLatches) {
    DictationRig rig;
    // The comma operator presses first and then reads the id, since there is no current capture
    // before the press.
    const std::int64_t firstID = (rig.press(), rig.model->current()->id);
    rig.hear();
    rig.advance(100ms);
    rig.release();
    rig.advance(micros(GetParam().gap));
    rig.press();
    EXPECT_EQ(rig.model->capture().value(), GetParam().afterSecondPress);
    ASSERT_TRUE(rig.model->current());
    // A latch keeps the first press's recording; a late press starts a new one.
    EXPECT_EQ(rig.model->current()->id == firstID,
              GetParam().afterSecondPress == Capture::handsFree);
}

// At 0.399 s the first tap is still open and the press latches. At exactly 0.4 s the tap has been
// dropped, so the same press arms a new capture.
INSTANTIATE_TEST_SUITE_P(Table, DoubleTapWaitTest,
                         ::testing::Values(GapCase{"JustInside", 0.399, Capture::handsFree},
                                           GapCase{"AtTheEnd", 0.4, Capture::armed}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(AppModelCaptureTest, TheLatchPlaysTheStartCueAgainAndRecordsFromTheFirstPress) {
    DictationRig rig;
    // A complete dictation first, which accounts for the first "Tink" and "Pop" and for one of the
    // two history entries.
    rig.dictate("hello");

    // A tap too short for the start cue, words spoken while the key is up, and the latch.
    rig.press();
    rig.hear();
    rig.advance(100ms);
    rig.release();
    const auto word = speech::say("world");
    // Four chunks are short enough for the next press to fall inside the wait. They are spoken
    // with the key up, so the word can only be in the result if recording went on between the
    // taps.
    rig.speak(std::vector<float>(word.begin(), word.begin() + 4 * DictationRig::kChunk));
    rig.press();
    EXPECT_EQ(rig.model->capture().value(), Capture::handsFree);
    // The latching press is let go after 100 ms, well under the 0.6 s from which its release would
    // end the dictation.
    rig.advance(100ms);
    rig.release();
    rig.speak("meet at noon");
    // A later press and its release end hands-free dictation.
    rig.press();
    rig.advance(50ms);
    rig.release();
    EXPECT_EQ(rig.model->capture().value(), Capture::tail);
    rig.finishTail();
    rig.waitForDeliveries();
    ASSERT_EQ(rig.historyEntries().size(), 2u);
    // The newest entry comes first. It begins with the word spoken between the two taps.
    EXPECT_EQ(rig.historyEntries().front().text, "world meet at noon");
    // The tap of 100 ms stays below activation and sounds nothing, so the third cue is the latch's
    // own.
    EXPECT_EQ(rig.cues(), (std::vector<std::string>{"Tink", "Pop", "Tink", "Pop"}));
}

struct LatchCase {
    const char* name;
    // Seconds the latching press, the second of the two, is held down.
    double held;
    Capture afterRelease;
};

class LatchHoldTest : public ::testing::TestWithParam<LatchCase> {};

TEST_P(LatchHoldTest, HoldingTheLatchingPressMakesItsReleaseEndTheDictation) {
    DictationRig rig;
    latch(rig);
    ASSERT_EQ(rig.model->capture().value(), Capture::handsFree);
    rig.advance(micros(GetParam().held));
    rig.release();
    EXPECT_EQ(rig.model->capture().value(), GetParam().afterRelease);
}

// From 0.6 s on, the second press counts as a hold and its release ends the dictation; 1 ms less
// and dictation goes on with the key up.
INSTANTIATE_TEST_SUITE_P(Table, LatchHoldTest,
                         ::testing::Values(LatchCase{"JustUnder", 0.599, Capture::handsFree},
                                           LatchCase{"Exactly", 0.6, Capture::tail}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(AppModelCaptureTest, HandsFreeDictationEndsAfterItsLimit) {
    DictationRig rig;
    latch(rig);
    rig.advance(100ms);
    rig.release();
    // The limit runs from the latching press, and 0.1 s of it passed before the release. Taking
    // off another 0.001 s stops the clock 1 ms before the end.
    rig.advance(micros(talvoro::AppModel::maxHandsFree - 0.1 - 0.001));
    EXPECT_EQ(rig.model->capture().value(), Capture::handsFree);
    rig.advance(micros(0.001));
    EXPECT_EQ(rig.model->capture().value(), Capture::tail);
}

TEST(AppModelCaptureTest, AShortcutWhileHandsFreeKeepsTheDictationGoing) {
    DictationRig rig;
    latch(rig);
    rig.advance(100ms);
    rig.release();
    rig.press();
    // Another key during the press makes it a shortcut, so the release that follows does not end
    // the dictation.
    rig.type(keys::ansiC);
    rig.release();
    EXPECT_EQ(rig.model->capture().value(), Capture::handsFree);
    // The same press and release without another key does end it, which shows that the shortcut
    // left nothing behind.
    rig.press();
    rig.release();
    EXPECT_EQ(rig.model->capture().value(), Capture::tail);
}

TEST(AppModelCaptureTest, APressDuringTheTailFinishesItAndStartsAnotherDictation) {
    DictationRig rig;
    rig.press();
    rig.speak("hello world");
    rig.release();
    ASSERT_EQ(rig.model->capture().value(), Capture::tail);
    // The key goes down again before the tail is over. The first recording must be closed and sent
    // off at this point, or its words would be lost or run into the next one.
    rig.press();
    EXPECT_EQ(rig.model->capture().value(), Capture::armed);
    rig.speak("meet at noon");
    rig.release();
    rig.finishTail();
    rig.waitForDeliveries();
    ASSERT_EQ(rig.historyEntries().size(), 2u);
    // Both texts are pasted in the order they were spoken, each followed by a space.
    EXPECT_EQ(rig.fieldText(), "hello world meet at noon ");
}

// --- Esc and chords ---

// How a test brings the controller into a state.
enum class Setup { armed, recording, handsFreeHeld, handsFreeFree, tail, idle };

void bringInto(DictationRig& rig, Setup setup) {
    switch (setup) {
        case Setup::armed:
            rig.press();
            // Uses hear, which leaves the clock alone; speaking the word would take time and carry
            // the capture past activation.
            rig.hear(speech::say("hello"));
            break;
        case Setup::recording:
            rig.press();
            rig.speak("hello world");
            break;
        case Setup::handsFreeHeld:
            // The latching press stays down while the words are spoken, so a chord can follow
            // without a new press.
            latch(rig);
            rig.speak("hello world");
            break;
        case Setup::handsFreeFree:
            latch(rig);
            rig.advance(100ms);
            rig.release();
            rig.speak("hello world");
            break;
        case Setup::tail:
            rig.press();
            rig.speak("hello world");
            // Stops right after the release, with the tail still open.
            rig.release();
            break;
        case Setup::idle:
            break;
    }
}

struct InterruptCase {
    const char* name;
    Setup setup;
    // A chord is the dictation key together with C.
    bool chord;  // else Esc
    Capture after;
    std::vector<std::string> cues;
};

class InterruptTest : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptTest, EscOrAChordEndsTheCaptureAsItsStateSays) {
    const InterruptCase& c = GetParam();
    DictationRig rig;
    bringInto(rig, c.setup);
    if (c.chord) {
        // In these two states the key is up, so it has to go down before C to make a chord. In the
        // other chord cases of the table it is already held.
        if (c.setup == Setup::handsFreeFree || c.setup == Setup::idle) {
            rig.press();
        }
        rig.type(keys::ansiC);
        rig.release();
    } else {
        rig.type(keys::escape);
    }
    EXPECT_EQ(rig.model->capture().value(), c.after);
    // Gives anything still pending the chance to be delivered, so that the empty history below
    // means the capture was really dropped.
    rig.finishTail();
    rig.waitForDeliveries();
    EXPECT_TRUE(rig.historyEntries().empty());
    // The shortcut's own key reaches the application; Esc does only while nothing is busy.
    EXPECT_EQ(rig.fieldText(), c.chord ? "c" : "");
    // A copy, because the start cues are taken out of it below.
    std::vector<std::string> cues = rig.cues();
    // Only what follows the start cue matters here.
    std::erase(cues, "Tink");
    EXPECT_EQ(cues, c.cues);
    // Under 3 s of speech: nothing is kept, no notice.
    EXPECT_FALSE(rig.model->lastFailed().value());
    EXPECT_TRUE(rig.panelNotices().empty());
}

// "Funk" marks the loss of a capture that had become active, so the armed and idle cases are
// silent. The two hands-free chords differ from Esc: with the latching press still held, a chord
// drops the capture without a sound, and with the key up before it, the dictation goes on.
INSTANTIATE_TEST_SUITE_P(
    Table, InterruptTest,
    ::testing::Values(
        InterruptCase{"EscArmed", Setup::armed, false, Capture::idle, {}},
        InterruptCase{"EscRecording", Setup::recording, false, Capture::idle, {"Funk"}},
        InterruptCase{"EscHandsFreeHeld", Setup::handsFreeHeld, false, Capture::idle, {"Funk"}},
        InterruptCase{"EscHandsFree", Setup::handsFreeFree, false, Capture::idle, {"Funk"}},
        InterruptCase{"EscTail", Setup::tail, false, Capture::idle, {"Funk"}},
        InterruptCase{"EscIdle", Setup::idle, false, Capture::idle, {}},
        InterruptCase{"ChordArmed", Setup::armed, true, Capture::idle, {}},
        InterruptCase{"ChordRecording", Setup::recording, true, Capture::idle, {"Funk"}},
        InterruptCase{"ChordHandsFreeHeld", Setup::handsFreeHeld, true, Capture::idle, {}},
        InterruptCase{"ChordHandsFree", Setup::handsFreeFree, true, Capture::handsFree, {}},
        InterruptCase{"ChordIdle", Setup::idle, true, Capture::idle, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AppModelCaptureTest, EscWhileIdleStopsEveryDictationInFlightFromBeingPasted) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig::Options options;
    options.engine = engine;
    DictationRig rig(options);
    // Every transcription is held, so both dictations are still unfinished when Esc is typed.
    engine->holdTranscriptions([](std::span<const float>) { return true; });
    for (const char* sentence : {"hello world", "meet at noon"}) {
        rig.press();
        rig.speak(sentence);
        rig.release();
        rig.finishTail();
    }
    ASSERT_EQ(rig.model->jobsInFlight().value(), 2);
    EXPECT_EQ(rig.panelPhase(), talvoro::HUDModel::Phase::transcribing());
    rig.type(keys::escape);
    // The panel goes away at once, although the engine has not yet let go of either transcription.
    EXPECT_EQ(rig.panelPhase(), talvoro::HUDModel::Phase::hidden());
    // The results arrive only now, after the cancellation, and must be thrown away instead of
    // pasted.
    engine->releaseTranscriptions();
    rig.waitForDeliveries();
    EXPECT_EQ(rig.fieldText(), "");
    EXPECT_TRUE(rig.historyEntries().empty());
    EXPECT_EQ(rig.model->jobsInFlight().value(), 0);
    // One "Funk" for the single Esc, not one for each of the two jobs.
    EXPECT_EQ(rig.cues(), (std::vector<std::string>{"Tink", "Pop", "Tink", "Pop", "Funk"}));
    // Nothing is busy any more: Esc reaches the application again.
    rig.type(keys::escape);
    // The count stays at five: with nothing in flight, Esc cancels nothing and makes no sound.
    EXPECT_EQ(rig.cues().size(), 5u);
}

TEST(AppModelCaptureTest, TheKeyHeldFifteenMinutesCancelsWithItsNotice) {
    DictationRig rig;
    rig.press();
    rig.speak("hello world");
    // 900 s are 15 minutes, and the speech before has already used some time, so the limit is
    // passed while the key is down.
    rig.advance(900s);
    EXPECT_EQ(rig.model->capture().value(), Capture::idle);
    EXPECT_EQ(rig.panelNotices(),
              (std::vector<std::string>{"Stopped: the key was held for 15 minutes."}));
}

// --- Keeping a cancelled capture ---

struct KeepCase {
    const char* name;
    double seconds;
    float amplitude;
    // Whether the cancelled recording should be offered for a retry.
    bool kept;
};

class KeepCancelledTest : public ::testing::TestWithParam<KeepCase> {};

TEST_P(KeepCancelledTest, ACancelledCaptureIsKeptByItsLengthAndLoudness) {
    const KeepCase& c = GetParam();
    DictationRig rig;
    rig.press();
    // A steady sound of the given level, then Esc: the recording is just this long.
    const auto samples = static_cast<std::size_t>(std::llround(c.seconds * 16000));
    std::vector<float> sound(samples);
    for (std::size_t index = 0; index < samples; ++index) {
        // Flipping the sign at each sample gives a sound whose peak and root mean square both
        // equal the amplitude, so the table's level is exact by either measure.
        sound[index] = index % 2 == 0 ? c.amplitude : -c.amplitude;
    }
    rig.speak(sound);
    rig.type(keys::escape);
    const auto& failed = rig.model->lastFailed().value();
    EXPECT_EQ(failed.has_value(), c.kept);
    // The notice and the kept recording go together: a capture too short or too quiet is dropped
    // without a word.
    if (c.kept) {
        EXPECT_TRUE(failed->cancelled);
        EXPECT_EQ(failed->reason, "Cancelled");
        EXPECT_EQ(rig.panelNotices(),
                  (std::vector<std::string>{"Cancelled. \"Transcribe Cancelled Dictation\" in "
                                            "the menu brings it back."}));
    } else {
        EXPECT_TRUE(rig.panelNotices().empty());
    }
}

// The microphone delivers whole periods of 1,024 samples, so lengths are chosen in periods:
// 47 periods are 3.008 s, 45 are 2.88 s.
INSTANTIATE_TEST_SUITE_P(
    Table, KeepCancelledTest,
    ::testing::Values(KeepCase{"LongAndLoud", 47 * 1024 / 16000.0, 0.1f, true},
                      KeepCase{"TooShort", 45 * 1024 / 16000.0, 0.1f, false},
                      KeepCase{"AtTheLevel", 47 * 1024 / 16000.0, 0.004f, true},
                      KeepCase{"TooQuiet", 47 * 1024 / 16000.0, 0.0039f, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AppModelCaptureTest, ACancelledDictationIsTranscribedFromTheMenu) {
    DictationRig rig;
    rig.press();
    rig.speak("hello world this is a test of the new system");
    rig.type(keys::escape);
    ASSERT_TRUE(rig.model->lastFailed().value());
    rig.model->retryLastFailed();
    // The offer is withdrawn as soon as the retry starts, before its text arrives, so a second
    // request cannot take the same recording.
    EXPECT_FALSE(rig.model->lastFailed().value());
    rig.waitForDeliveries();
    EXPECT_EQ(rig.fieldText(), "hello world this is a test of the new system ");
    ASSERT_EQ(rig.historyEntries().size(), 1u);
    EXPECT_EQ(rig.historyEntries().front().latencyMs, 0) << "a retry has no release";
}

TEST(AppModelCaptureTest, TheMenusFigureAfterATranscribedCancelledDictationIsItsOwn) {
    DictationRig rig;
    rig.dictate("hello");
    ASSERT_TRUE(rig.model->lastLatencyMs().value());
    // The earlier figure has to be above zero. Otherwise the zero expected at the end could simply
    // be left over from this dictation.
    ASSERT_GT(*rig.model->lastLatencyMs().value(), 0) << "the tail takes time on the rig's clock";
    rig.press();
    rig.speak("hello world this is a test of the new system");
    rig.type(keys::escape);
    rig.model->retryLastFailed();
    rig.waitForDeliveries();
    ASSERT_EQ(rig.historyEntries().size(), 2u);
    // From the request to the paste, on a clock that stood still meanwhile.
    EXPECT_EQ(rig.model->lastLatencyMs().value(), 0);
}

// --- The tail ---

// A room's quiet: a faint steady sound far below the silence threshold.
std::vector<float> roomTone(double seconds) {
    // Converts seconds to samples at 16,000 a second: 0.5 s gives 8,000 samples and 0.064 s gives
    // 1,024, one microphone period.
    std::vector<float> samples(static_cast<std::size_t>(std::llround(seconds * 16000)));
    for (std::size_t index = 0; index < samples.size(); ++index) {
        samples[index] = index % 2 == 0 ? 0.001f : -0.001f;
    }
    return samples;
}

TEST(AppModelCaptureTest, TheTailEndsAtOnceWhenTheSpeakerHadStopped) {
    DictationRig rig;
    rig.press();
    rig.speak("hello world");
    // Half a second of quiet ahead of the release, so that the quiet test has a stretch without
    // speech to look back on.
    rig.speak(roomTone(0.5));
    rig.release();
    rig.advance(20ms);
    EXPECT_EQ(rig.model->capture().value(), Capture::tail) << "no growth yet, under 0.15 s";
    // One whole period. The recording grows for the first time since the release, which lets the
    // quiet test run before 0.15 s have passed.
    rig.hear(roomTone(0.064));
    rig.advance(20ms);
    EXPECT_EQ(rig.model->capture().value(), Capture::idle) << "the first growth runs the test";
    rig.waitForDeliveries();
    EXPECT_EQ(rig.fieldText(), "hello world ");
}

TEST(AppModelCaptureTest, TheQuietTestRunsOnceWhenNothingArrives) {
    DictationRig rig;
    rig.press();
    rig.speak("hello world");
    rig.speak(roomTone(0.5));
    // Stalled before the release, so the recording cannot grow during the tail and only the time
    // can start the quiet test.
    rig.microphone->setStalled(true);
    rig.release();
    rig.advance(micros(0.14));
    EXPECT_EQ(rig.model->capture().value(), Capture::tail);
    // Brings the wait to 0.16 s, just past the 0.15 s.
    rig.advance(micros(0.02));
    EXPECT_EQ(rig.model->capture().value(), Capture::idle) << "0.15 s runs the test";
}

TEST(AppModelCaptureTest, TheTailEndsAfterItsSamplesWhileTheSpeakerGoesOn) {
    DictationRig rig;
    rig.press();
    rig.speak("hello world");
    rig.release();
    const auto more = speech::say("meet");
    // Cuts out one period of 1,024 samples by its index. The four periods used below need a word
    // of at least 4,096 samples.
    const auto period = [&](int index) {
        return std::vector<float>(more.begin() + index * 1024, more.begin() + (index + 1) * 1024);
    };
    // 3 periods are 3,072 samples, under the tail's 3,200; the quiet test ran at the first and
    // found the speaker still talking.
    for (int index = 0; index < 3; ++index) {
        rig.hear(period(index));
        rig.advance(20ms);
        EXPECT_EQ(rig.model->capture().value(), Capture::tail) << "period " << index;
    }
    // The fourth period brings the tail to 4,096 samples, past its 3,200, so it ends although the
    // speaker has not paused.
    rig.hear(period(3));
    rig.advance(20ms);
    EXPECT_EQ(rig.model->capture().value(), Capture::idle);
    rig.waitForDeliveries();
    // What was said after the release belongs to the text.
    EXPECT_EQ(rig.fieldText(), "hello world meet ");
}

TEST(AppModelCaptureTest, TheTailEndsAfterItsLongestWaitWhenNoAudioArrives) {
    DictationRig rig;
    rig.press();
    // Speech to the very end, so that the quiet test finds the speaker still talking.
    auto sound = speech::say("hello world");
    // Cuts off the gap that the scripted speech leaves at its end. With it, the quiet test could
    // find silence and end the tail early, and the longest wait would go untested.
    sound.resize(sound.size() - speech::kGapSamples);
    rig.speak(sound);
    rig.release();
    rig.advance(micros(0.299));
    EXPECT_EQ(rig.model->capture().value(), Capture::tail);
    // 0.32 s in all, while 0.299 s was still too early. The longest wait ends between the two.
    rig.advance(micros(0.021));
    EXPECT_EQ(rig.model->capture().value(), Capture::idle);
    rig.waitForDeliveries();
    EXPECT_EQ(rig.fieldText(), "hello world ");
}

// --- Silent captures ---

TEST(AppModelCaptureTest, ASilentCaptureWithTheMicrophoneLiveSaysNothingWasHeard) {
    DictationRig rig;
    rig.press();
    // A second of silence is longer than the 0.25 s hold, so the release counts as a dictation and
    // not as a tap.
    rig.quiet(1);
    rig.release();
    rig.finishTail();
    rig.waitForDeliveries();
    EXPECT_TRUE(rig.historyEntries().empty());
    // Audio did arrive, so the notice points to the microphone and not to its start.
    EXPECT_EQ(rig.panelNotices(),
              (std::vector<std::string>{"Didn't hear anything. Check the microphone."}));
    EXPECT_EQ(rig.cues(), (std::vector<std::string>{"Tink", "Pop"}));
}

TEST(AppModelCaptureTest, ACaptureWithoutAnyAudioSaysTheMicrophoneWasStarting) {
    DictationRig rig;
    // Stalled before the press, so this capture never receives a sample.
    rig.microphone->setStalled(true);
    rig.press();
    rig.advance(1s);
    rig.release();
    // Long enough for the tail to run out its longest wait, since no audio can end it sooner.
    rig.advance(400ms);
    EXPECT_EQ(rig.model->capture().value(), Capture::idle);
    EXPECT_TRUE(rig.historyEntries().empty());
    EXPECT_EQ(rig.panelNotices(),
              (std::vector<std::string>{"The microphone was still starting. Try again."}));
    // The end cue does not depend on audio, while the start cue needs the first samples to arrive.
    EXPECT_EQ(rig.cues(), (std::vector<std::string>{"Pop"})) << "never live: no start cue";
}

}  // namespace
}  // namespace talvorotests
