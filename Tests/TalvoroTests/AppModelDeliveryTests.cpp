// Parts cut while recording, the delivery chain, the outcomes of a paste, failed parts with
// their retry, and kept recordings, on the simulated desktop.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Desktop/Events/KeyCodes.h"
#include "Platform/Desktop/Pasteboard/Pasteboard.h"
#include "SonavexTestSupport/ScriptedSpeech.h"
#include "Talvoro/AppModel.h"
#include "Talvoro/AppPaths.h"
#include "TalvoroTestSupport/ControlledEngine.h"
#include "TalvoroTestSupport/DictationRig.h"

namespace talvorotests {
namespace {

using Capture = talvoro::AppModel::Capture;
using namespace std::chrono_literals;
namespace keys = platform::events::keycodes;
namespace speech = testsupport::speech;

// Filters the dictation log down to the lines written when a part is queued, such as "Queued a
// 9.7s part while recording". The tests use the number of lines as the number of parts cut before
// the key was released, so a change to that log wording breaks them.
std::vector<std::string> partLines(const DictationRig& rig) {
    std::vector<std::string> lines;
    for (const auto& line : rig.dictationLog()) {
        if (line.starts_with("Queued a ")) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Words spoken back to back, with only the short gaps between words, for about `seconds`.
std::vector<float> talk(double seconds) {
    static const std::vector<std::string> sentence = {"hello", "world", "this", "is",  "a",
                                                      "test",  "of",    "the",  "new", "system"};
    std::string text;
    // A word counts as 0.48 s and the fraction is dropped: talk(4) gives 8 words, since 4 / 0.48
    // is 8.33, and anything under 0.48 s gives none. The timings in the tests below rest on this
    // figure.
    const auto words = static_cast<std::size_t>(seconds / 0.48);
    for (std::size_t index = 0; index < words; ++index) {
        // The sentence starts over after its ten words, and each call begins again at "hello". An
        // engine told to act on "hello" therefore matches any recording made with a non-empty
        // talk().
        text += sentence[index % sentence.size()] + " ";
    }
    return speech::say(text);
}

// The test keeps its own pointer to the engine, so it can hold, fail or release transcriptions
// after the rig has been built with it.
DictationRig::Options withEngine(const std::shared_ptr<ControlledEngine>& engine) {
    DictationRig::Options options;
    options.engine = engine;
    return options;
}

// --- Parts cut while recording ---

TEST(AppModelPartsTest, ADictationUnderFourteenSecondsIsOnePart) {
    DictationRig rig;
    rig.press();
    const double pressedAt = rig.now();
    rig.speak(talk(9));
    // The 18 words before this end at about 8.6 s, so the pause lies late enough to be a cut. What
    // keeps the dictation whole is its total length alone.
    rig.quiet(1.2);
    rig.speak("meet at noon");
    rig.speak(talk(1.5));
    // Guards the premise: if the spoken audio ever grew past 14 s, a cut would be right and the
    // checks below would mean nothing.
    ASSERT_LT(rig.now() - pressedAt, 14);
    rig.release();
    rig.finishTail();
    rig.waitForDeliveries();
    EXPECT_TRUE(partLines(rig).empty());
    ASSERT_EQ(rig.historyEntries().size(), 1u);
    EXPECT_NE(rig.historyEntries().front().text.find("meet at noon"), std::string::npos);
}

TEST(AppModelPartsTest, APartIsCutAtAPauseAfterTheEarliestPointOnceFourteenSecondsGathered) {
    DictationRig rig;
    rig.press();
    // A pause before 8.4 s is never the cut; the one after it is.
    rig.speak(talk(4));
    // This pause is longer than the later one, so a rule that simply took the longest pause would
    // cut here and fail the test.
    rig.quiet(1.5);
    rig.speak(talk(4));
    rig.quiet(1);
    // Six more words bring the recording to about 13.1 s, just short of the limit. The five words
    // of the next talk() take it to about 15.5 s and set off the cut.
    rig.speak(talk(3));
    EXPECT_TRUE(partLines(rig).empty()) << "nothing is cut before 14 s";
    rig.speak(talk(2.5));
    const auto lines = partLines(rig);
    ASSERT_EQ(lines.size(), 1u);
    // The second pause lies from about 9.2 s to 10.2 s: the cut is at its middle.
    EXPECT_TRUE(lines.front() == "Queued a 9.7s part while recording" ||
                lines.front() == "Queued a 9.8s part while recording")
        << lines.front();
    rig.release();
    rig.finishTail();
    rig.waitForDeliveries();
    ASSERT_EQ(rig.historyEntries().size(), 1u);
    const auto whole = rig.dictationLog();
    EXPECT_TRUE(std::any_of(whole.begin(), whole.end(), [](const std::string& line) {
        // One part was queued while recording and the rest became the second at release, so the
        // log counts two where partLines() finds one.
        return line.find("in 2 part(s)") != std::string::npos;
    }));
    // Every word once, in order: no word was cut in two or lost at the cut.
    const std::string text = rig.historyEntries().front().text;
    // The four talk() calls give 8 + 8 + 6 + 5 = 27 words. The history text has no trailing space,
    // so its words are its spaces plus one.
    EXPECT_EQ(std::count(text.begin(), text.end(), ' ') + 1, 27) << text;
}

TEST(AppModelPartsTest, SpeechWithoutAPauseIsCutOnlyFromThirtySecondsOn) {
    DictationRig rig;
    rig.press();
    // 61 words, about 29.3 s, with no gap long enough to count as a pause. The three words after
    // the check bring it to about 30.7 s, past the limit.
    rig.speak(talk(29.5));
    EXPECT_TRUE(partLines(rig).empty());
    rig.speak(talk(1.5));
    EXPECT_EQ(partLines(rig).size(), 1u);
    rig.release();
    rig.finishTail();
    rig.waitForDeliveries();
    ASSERT_EQ(rig.historyEntries().size(), 1u);
}

TEST(AppModelPartsTest, ASilentPartIsDroppedAndItsGapStillEndsTheSentence) {
    DictationRig::Options options;
    options.settings = [](talvoro::TalvoroSettings& settings) {
        // Gives the second part a capital first letter, which makes the kind of join visible in
        // the text: the capital survives after an ended sentence and is lowered when the parts run
        // on as one, as in the short pause test further down.
        settings.replacements = {talvoro::kit::Replacement("meet", "Meet")};
    };
    DictationRig rig(options);
    rig.press();
    rig.speak("hello world .");
    // Two forced cuts fall into this silence: the first after the words, the second cuts a
    // part of nothing but silence.
    rig.quiet(55);
    rig.speak("meet at noon");
    rig.release();
    rig.finishTail();
    rig.waitForDeliveries();
    EXPECT_EQ(partLines(rig).size(), 1u) << "the silent part is not transcribed";
    ASSERT_EQ(rig.historyEntries().size(), 1u);
    // Both the full stop and the capital are kept, although the part between the two phrases was
    // dropped: its length still counts as a gap.
    EXPECT_EQ(rig.historyEntries().front().text, "hello world. Meet at noon");
}

// When everything after the cut is silence, the part cut while the user spoke is the last one:
// it began before the capture ended, so it waited for nothing after it.
TEST(AppModelPartsTest, ALastPartCutWhileSpeakingIsLoggedAsWaitingNothing) {
    DictationRig rig;
    rig.press();
    rig.speak("hello world");
    // From 30 s on a part is cut even without a pause that has ended: after the words.
    rig.quiet(31);
    ASSERT_EQ(partLines(rig).size(), 1u);
    rig.release();
    rig.finishTail();
    rig.waitForDeliveries();
    ASSERT_EQ(rig.historyEntries().size(), 1u);
    const auto lines = rig.dictationLog();
    const auto delivered = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Dictated ");
    });
    // Stops the test before the iterator is dereferenced if no delivery was logged.
    ASSERT_NE(delivered, lines.end());
    // The silence after the cut adds no part of its own, so the count stays at the one part queued
    // while recording.
    EXPECT_NE(delivered->find(" in 1 part(s), "), std::string::npos) << *delivered;
    EXPECT_NE(delivered->find(", last part waited 0ms + ran "), std::string::npos) << *delivered;
    // Matches a minus sign between a space and a digit, as in "waited -5ms", so a hyphen inside a
    // word does not trip it.
    EXPECT_FALSE(std::regex_search(*delivered, std::regex(" -[0-9]")))
        << "no span is negative: " << *delivered;
}

TEST(AppModelPartsTest, ThePartsOfADictationJoinAsOneSentenceAcrossAShortPause) {
    DictationRig::Options options;
    options.settings = [](talvoro::TalvoroSettings& settings) {
        settings.replacements = {talvoro::kit::Replacement("meet", "Meet")};
    };
    DictationRig rig(options);
    rig.press();
    rig.speak(talk(9));
    rig.speak("hello world .");
    rig.quiet(0.9);
    rig.speak("meet at noon");
    // Takes the dictation past 14 s, so that the cut is made, at the 0.9 s pause between the two
    // phrases.
    rig.speak(talk(4));
    rig.release();
    rig.finishTail();
    rig.waitForDeliveries();
    ASSERT_EQ(partLines(rig).size(), 1u);
    ASSERT_EQ(rig.historyEntries().size(), 1u);
    // The spoken full stop and the capital from the replacement are both gone at the join: after
    // so short a pause the second part continues the sentence.
    EXPECT_NE(rig.historyEntries().front().text.find("hello world meet at noon"), std::string::npos)
        << rig.historyEntries().front().text;
}

// --- The delivery chain ---

TEST(AppModelDeliveryTest, TwoDictationsArePastedInOrderWhenTheSecondFinishesFirst) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig rig(withEngine(engine));
    // Holds just the recordings in which "hello" is heard, so the first dictation gets stuck while
    // the second, which has no such word, runs through.
    engine->holdTranscriptions(ControlledEngine::hearing("hello"));
    rig.press();
    rig.speak("hello world");
    rig.release();
    rig.finishTail();
    rig.press();
    rig.speak("meet at noon");
    rig.release();
    rig.finishTail();
    // Let the second one's transcription finish while the first waits.
    ASSERT_TRUE(engine->waitForEndedTranscription(ControlledEngine::hearing("meet")));
    // Gives a paste made out of turn the chance to arrive, so that the empty field below proves
    // the order is kept.
    rig.settle();
    EXPECT_EQ(rig.fieldText(), "");
    // The second dictation still counts although its transcription has ended: a job stays in
    // flight until it is delivered, not just transcribed.
    EXPECT_EQ(rig.model->jobsInFlight().value(), 2);
    engine->releaseTranscriptions();
    rig.waitForDeliveries();
    // Each paste brings its own trailing space, which is what separates the two texts.
    EXPECT_EQ(rig.fieldText(), "hello world meet at noon ");
    ASSERT_EQ(rig.historyEntries().size(), 2u);
    EXPECT_EQ(rig.historyEntries()[0].text, "meet at noon") << "the newest entry comes first";
    EXPECT_EQ(rig.panelPhase(), talvoro::HUDModel::Phase::hidden());
}

TEST(AppModelDeliveryTest, AFailedPartKeepsTheDictationForARetry) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig rig(withEngine(engine));
    engine->failTranscriptions(ControlledEngine::hearing("hello"),
                               std::make_exception_ptr(std::runtime_error("engine fault")));
    rig.dictate("hello world");
    EXPECT_EQ(rig.fieldText(), "");
    EXPECT_TRUE(rig.historyEntries().empty());
    ASSERT_TRUE(rig.model->lastFailed().value());
    // Tells a failure of the engine from a dictation the user gave up with Escape; both can be
    // kept for a retry.
    EXPECT_FALSE(rig.model->lastFailed().value()->cancelled);
    EXPECT_EQ(rig.panelNotices(),
              (std::vector<std::string>{
                  "Transcription failed. Use \"Retry Last Dictation\" in the menu."}));

    // Clears the failure set above. This has to come before the retry, which would otherwise hear
    // "hello" again and fail the same way.
    engine->failTranscriptions(nullptr, nullptr);
    rig.model->retryLastFailed();
    rig.waitForDeliveries();
    EXPECT_EQ(rig.fieldText(), "hello world ");
    EXPECT_FALSE(rig.model->lastFailed().value());
}

TEST(AppModelDeliveryTest, WithoutATrayTheNoticeSendsTheUserToTheWindow) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig::Options options = withEngine(engine);
    // Has to be set before the rig is built from the options. Without a tray there is no menu to
    // point to, so the notice names the window instead.
    options.hasTray = false;
    DictationRig rig(options);
    engine->failTranscriptions(ControlledEngine::hearing("hello"),
                               std::make_exception_ptr(std::runtime_error("engine fault")));
    rig.dictate("hello world");
    EXPECT_EQ(rig.panelNotices(),
              (std::vector<std::string>{
                  "Transcription failed. Use \"Retry Last Dictation\" in the Talvoro window."}));
}

TEST(AppModelDeliveryTest, ARetryWaitsForAUsableModel) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig rig(withEngine(engine));
    engine->failTranscriptions(ControlledEngine::hearing("hello"),
                               std::make_exception_ptr(std::runtime_error("engine fault")));
    rig.dictate("hello world");
    ASSERT_TRUE(rig.model->lastFailed().value());
    // A successful dictation clears a failed one; a cancelled one would stay.
    engine->failTranscriptions(nullptr, nullptr);
    rig.dictate("meet at noon");
    EXPECT_FALSE(rig.model->lastFailed().value());
}

// One row of the table: the suffix of the test's name, the setting, and the text expected in the
// field after one dictation.
struct TrailingCase {
    const char* name;
    bool trailingSpace;
    const char* field;
};

class TrailingSpaceTest : public ::testing::TestWithParam<TrailingCase> {};

TEST_P(TrailingSpaceTest, TheSpaceGoesIntoThePasteOnly) {
    DictationRig::Options options;
    options.settings = [on = GetParam().trailingSpace](talvoro::TalvoroSettings& settings) {
        settings.addTrailingSpace = on;
    };
    DictationRig rig(options);
    rig.dictate("hello world");
    EXPECT_EQ(rig.fieldText(), GetParam().field);
    ASSERT_EQ(rig.historyEntries().size(), 1u);
    // The same in both rows: the space is added for the paste and never reaches the history.
    EXPECT_EQ(rig.historyEntries().front().text, "hello world");
    EXPECT_EQ(rig.model->lastLatencyMs().value(), rig.historyEntries().front().latencyMs);
}

// The last argument names the tests after their rows, ending in "/On" and "/Off" rather than "/0"
// and "/1". GoogleTest requires these names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Table, TrailingSpaceTest,
                         ::testing::Values(TrailingCase{"On", true, "hello world "},
                                           TrailingCase{"Off", false, "hello world"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(AppModelDeliveryTest, WithoutAccessibilityTheTextStaysOnTheClipboard) {
    DictationRig::Options options;
    options.accessibilityTrusted = false;
    DictationRig rig(options);
    rig.dictate("hello world");
    // Lets simulated time pass, so that a late paste or a field watch started after the delivery
    // would show up in the checks below.
    rig.advance(300ms);
    EXPECT_EQ(rig.fieldText(), "");
    ASSERT_EQ(rig.historyEntries().size(), 1u) << "the entry is kept";
    EXPECT_EQ(rig.panelNotices().size(), 1u);
    // Nothing was put into the field, so there is nothing in it to watch for the user's
    // corrections.
    const auto watcherLog = rig.logs.messages("learn");
    EXPECT_TRUE(std::none_of(watcherLog.begin(), watcherLog.end(), [](const std::string& line) {
        return line == "Watching a field for corrections";
    }));
}

TEST(AppModelDeliveryTest, AMicrophoneChangedMidDictationIsPastedWithANotice) {
    DictationRig rig;
    rig.press();
    rig.speak("hello world");
    // The input goes away and cannot be started again.
    rig.microphone->setStartFailure(
        platform::Error("SimulatedAudioCapture", 7, {.localizedDescription = "Gone."}));
    rig.microphone->changeConfiguration();
    // The change is handled while the key is still held, which makes it a change in the middle of
    // the dictation rather than after it.
    rig.settle();
    rig.release();
    rig.finishTail();
    rig.waitForDeliveries();
    ASSERT_EQ(rig.historyEntries().size(), 1u);
    EXPECT_EQ(rig.panelNotices(),
              (std::vector<std::string>{
                  "The microphone changed mid-dictation, so the end may be missing."}));
}

TEST(AppModelDeliveryTest, AnEmptyTextSaysItCaughtNothing) {
    DictationRig rig;
    rig.press();
    // Loud, but no word of the language.
    std::vector<float> noise(16000);
    for (std::size_t index = 0; index < noise.size(); ++index) {
        // Alternates between 0.5 and -0.5, so the recording is far from silent and the empty text
        // comes from the engine finding no word in it.
        noise[index] = index % 2 == 0 ? 0.5f : -0.5f;
    }
    rig.speak(noise);
    rig.release();
    rig.finishTail();
    rig.waitForDeliveries();
    EXPECT_TRUE(rig.historyEntries().empty());
    EXPECT_EQ(rig.panelNotices(), (std::vector<std::string>{"Didn't catch that."}));
}

// --- Kept recordings ---

DictationRig::Options keeping() {
    DictationRig::Options options;
    options.settings = [](talvoro::TalvoroSettings& settings) { settings.keepRecordings = true; };
    return options;
}

TEST(AppModelRecordingsTest, ADictationsRecordingIsKeptAndNamedInItsEntry) {
    DictationRig rig(keeping());
    rig.dictate("hello world");
    ASSERT_EQ(rig.historyEntries().size(), 1u);
    const auto file = rig.historyEntries().front().recordingFile;
    ASSERT_TRUE(file);
    // The entry can name its file before the file is written, so the pending writes are waited for
    // before the disk is checked.
    ASSERT_TRUE(rig.model->keptRecordings().drain());
    EXPECT_TRUE(std::filesystem::exists(talvoro::AppPaths::recordings() / *file));
}

TEST(AppModelRecordingsTest, ACancelledDictationsRecordingIsRemovedAfterItsWrite) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig::Options options = keeping();
    options.engine = engine;
    DictationRig rig(options);
    // Keeps the transcription from ending, so that Escape, pressed after the release, meets a
    // dictation still under way. talk() begins with "hello", which is why it matches.
    engine->holdTranscriptions(ControlledEngine::hearing("hello"));
    rig.press();
    rig.speak(talk(12));
    rig.release();
    rig.finishTail();
    rig.type(keys::escape);
    engine->releaseTranscriptions();
    rig.waitForDeliveries();
    ASSERT_TRUE(rig.model->keptRecordings().drain());
    const auto& folder = talvoro::AppPaths::recordings();
    // A default-made directory iterator is the end, so the distance is the number of entries in
    // the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
        << "written, and removed only a second later";
    rig.advance(1s);
    // Drained a second time because the removal falls due during the second just passed and must
    // be finished before the folder is counted.
    ASSERT_TRUE(rig.model->keptRecordings().drain());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 0);
}

TEST(AppModelRecordingsTest, AFailedDictationKeepsItsRecordingForTheRetry) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig::Options options = keeping();
    options.engine = engine;
    DictationRig rig(options);
    engine->failTranscriptions(ControlledEngine::hearing("hello"),
                               std::make_exception_ptr(std::runtime_error("engine fault")));
    rig.dictate("hello world");
    ASSERT_TRUE(rig.model->lastFailed().value());
    const auto file = rig.model->lastFailed().value()->file;
    ASSERT_TRUE(file);
    engine->failTranscriptions(nullptr, nullptr);
    rig.model->retryLastFailed();
    rig.waitForDeliveries();
    // Longer than the second after which a cancelled dictation's recording is removed, so a
    // removal wrongly scheduled by the failure or the retry would have happened by now.
    rig.advance(2s);
    ASSERT_TRUE(rig.model->keptRecordings().drain());
    ASSERT_EQ(rig.historyEntries().size(), 1u);
    // The retry hands the name held by the failed dictation on to the history entry.
    EXPECT_EQ(rig.historyEntries().front().recordingFile, file) << "the same file, not a copy";
    EXPECT_TRUE(std::filesystem::exists(talvoro::AppPaths::recordings() / *file));
}

}  // namespace
}  // namespace talvorotests

namespace talvorotests {
namespace {

TEST(AppModelPartsTest, ASettingsChangeBeforeTheDeliveryCleansEveryPartWithTheNewSettings) {
    DictationRig rig;
    rig.press();
    rig.speak(talk(9));
    rig.quiet(1);
    rig.speak(talk(5));
    // Makes sure the first part, cut at the pause at about 9.1 s, was queued before the settings
    // change; otherwise the test would show nothing about text cleaned ahead.
    ASSERT_EQ(partLines(rig).size(), 1u);
    // The first part was cleaned ahead with the settings of its start.
    auto settings = rig.settings->value();
    settings.replacements = {talvoro::kit::Replacement("hello", "Howdy")};
    // Published before the release, so the new replacement is in force when the dictation is
    // delivered.
    rig.settings->setValue(settings);
    rig.release();
    rig.finishTail();
    rig.waitForDeliveries();
    ASSERT_EQ(rig.historyEntries().size(), 1u);
    const std::string text = rig.historyEntries().front().text;
    // "hello" was spoken in both parts, so a single part still cleaned with the old settings would
    // leave one behind.
    EXPECT_EQ(text.find("hello"), std::string::npos) << text;
    // The first word belongs to the part cut before the change, which shows that it was cleaned
    // again.
    EXPECT_TRUE(text.starts_with("Howdy world")) << text;
}

}  // namespace
}  // namespace talvorotests
