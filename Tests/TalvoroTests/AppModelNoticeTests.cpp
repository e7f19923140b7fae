// Notices held back during a capture, the phase, and the menu's paste and copy actions.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Desktop/Events/KeyCodes.h"
#include "Platform/Desktop/Pasteboard/Pasteboard.h"
#include "SonavexTestSupport/ScriptedSpeech.h"
#include "Talvoro/AppModel.h"
#include "TalvoroTestSupport/ControlledEngine.h"
#include "TalvoroTestSupport/DictationRig.h"

namespace talvorotests {
namespace {

using Capture = talvoro::AppModel::Capture;
using Phase = talvoro::AppModel::Phase;
using namespace std::chrono_literals;
namespace keys = platform::events::keycodes;
namespace speech = testsupport::speech;

// Loud sound that is no word: it transcribes to nothing.
std::vector<float> mumble() {
    std::vector<float> samples(16000);
    for (std::size_t index = 0; index < samples.size(); ++index) {
        // The sign flips at each sample, 0.5, -0.5, 0.5 and so on, so the sound is equally loud
        // throughout and cannot pass for silence.
        samples[index] = index % 2 == 0 ? 0.5f : -0.5f;
    }
    return samples;
}

TEST(AppModelNoticeTest, NoticesDuringACaptureWaitForItsEndAndOnlyTheLastIsShown) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig::Options options;
    options.engine = engine;
    DictationRig rig(options);
    // The failure is tied to sound in which "hello" is heard, so it strikes the first dictation
    // and leaves the mumble to end in its own way.
    engine->failTranscriptions(ControlledEngine::hearing("hello"),
                               std::make_exception_ptr(std::runtime_error("engine fault")));
    // Holds every transcription whatever its sound, so both dictations are still waiting when the
    // third capture begins.
    engine->holdTranscriptions([](std::span<const float>) { return true; });
    // Two dictations wait: the first will fail, the second hears nothing it knows.
    rig.press();
    rig.speak("hello world");
    rig.release();
    rig.finishTail();
    rig.press();
    rig.speak(mumble());
    rig.release();
    rig.finishTail();
    // A third is being recorded while they are delivered.
    rig.press();
    rig.speak("meet");
    // Let go only after the third press, so that both results arrive during a capture.
    engine->releaseTranscriptions();
    // The two queued dictations are delivered while the third is still being recorded.
    rig.waitForDeliveries();
    // With no job left, both outcomes are known. An empty panel then means that the notices are
    // held back, not that they have yet to arise.
    ASSERT_EQ(rig.model->jobsInFlight().value(), 0);
    EXPECT_TRUE(rig.panelNotices().empty()) << "held back while the key is down";
    EXPECT_EQ(rig.model->phase(), Phase::listening);
    // The third ends without a delivery: the notice waiting is shown now.
    rig.type(keys::escape);
    // Exactly one notice: the one for the failed first dictation was replaced by the second's
    // while both waited.
    EXPECT_EQ(rig.panelNotices(), (std::vector<std::string>{"Didn't catch that."}));
    // The failure is still on record although its notice was never shown, so replacing a notice
    // loses only the message.
    ASSERT_TRUE(rig.model->lastFailed().value());
}

TEST(AppModelNoticeTest, ThePhaseFollowsTheCaptureFirstAndTheJobsSecond) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig::Options options;
    options.engine = engine;
    DictationRig rig(options);
    EXPECT_EQ(rig.model->phase(), Phase::idle);
    // Without the hold the job could finish before the transcribing phase is read.
    engine->holdTranscriptions([](std::span<const float>) { return true; });
    rig.press();
    EXPECT_EQ(rig.model->phase(), Phase::listening);
    rig.speak("hello world");
    rig.release();
    EXPECT_EQ(rig.model->phase(), Phase::listening) << "the tail is part of the capture";
    rig.finishTail();
    EXPECT_EQ(rig.model->phase(), Phase::transcribing);
    rig.press();
    // The earlier job is still held here, so this is the case where capture and job compete for
    // the phase, and the capture wins.
    EXPECT_EQ(rig.model->capture().value(), Capture::armed);
    EXPECT_EQ(rig.model->phase(), Phase::listening) << "armed, with a dictation in flight";
    // Escape drops the armed capture without adding a job, so the phase falls back to the
    // dictation that is still held.
    rig.type(keys::escape);
    EXPECT_EQ(rig.model->phase(), Phase::transcribing);
    engine->releaseTranscriptions();
    rig.waitForDeliveries();
    EXPECT_EQ(rig.model->phase(), Phase::idle);
}

TEST(AppModelMenuTest, PasteLastPastesTheNewestTextAgainWithoutANewEntry) {
    DictationRig rig;
    // Called with an empty history: it must paste nothing.
    rig.model->pasteLast();
    rig.settle();
    EXPECT_EQ(rig.fieldText(), "") << "nothing to paste";
    rig.dictate("hello world");
    rig.dictate("meet at noon");
    rig.model->pasteLast();
    rig.settle();
    // Each paste ends in a space: "hello world ", then "meet at noon " from the dictation and once
    // more from the menu.
    EXPECT_EQ(rig.fieldText(), "hello world meet at noon meet at noon ");
    EXPECT_EQ(rig.historyEntries().size(), 2u);
}

TEST(AppModelMenuTest, PasteLastWithoutAccessibilityLeavesTheTextOnTheClipboardWithANotice) {
    DictationRig rig;
    rig.dictate("hello world");
    // Trust is withdrawn only after the dictation, so the first paste succeeds and only the one
    // from the menu is refused.
    rig.desktop.setTrusted(false);
    rig.model->pasteLast();
    rig.settle();
    EXPECT_EQ(rig.fieldText(), "hello world ");
    // The text waits with its closing space, just as it would have been pasted.
    EXPECT_EQ(rig.clipboardText(), "hello world ");
    EXPECT_EQ(rig.panelNotices().size(), 1u);
}

TEST(AppModelMenuTest, CopyLastCopiesTheNewestTextWithoutTheSpace) {
    DictationRig rig;
    rig.model->copyLast();
    EXPECT_EQ(rig.clipboardText(), std::nullopt) << "nothing to copy";
    rig.dictate("hello world");
    // Gives the restore that follows a paste time to finish, so the copy is checked by itself; the
    // next test covers a copy made before that.
    rig.advance(2s);
    rig.model->copyLast();
    EXPECT_EQ(rig.clipboardText(), "hello world");
    // A plain string only, without the markers of the paster's own writes.
    const auto types = rig.desktop.pasteboard().itemTypes();
    ASSERT_TRUE(types);
    // The outer list holds the items and the inner one the types of each: one item with one type.
    // Any further marker type would fail the comparison.
    EXPECT_EQ(*types, (std::vector<std::vector<std::string>>{
                          {std::string(platform::pasteboard::kPlainStringType)}}));
}

// The dictation borrows the clipboard and would later put "before" back. The copy comes before
// that restore, which must then give way, or the user would lose what was just copied.
TEST(AppModelMenuTest, ACopyWhileARestoreIsPendingStaysOnTheClipboard) {
    DictationRig rig;
    rig.model->copy("before");
    rig.dictate("hello world");
    rig.model->copy("from the history");
    rig.advance(2s);
    EXPECT_EQ(rig.clipboardText(), "from the history");
}

// The counterpart of the test above: it shows that 2 s are enough for the restore to happen,
// without which that test would prove nothing.
TEST(AppModelMenuTest, WithoutACopyTheClipboardIsRestoredAfterThePaste) {
    DictationRig rig;
    rig.model->copy("before");
    rig.dictate("hello world");
    rig.advance(2s);
    EXPECT_EQ(rig.clipboardText(), "before");
}

}  // namespace
}  // namespace talvorotests
