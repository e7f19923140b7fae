// Start-up, permissions, model loads and the warm microphone on the simulated desktop.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Errors/URLError.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "SonavexTestSupport/ScriptedSpeech.h"
#include "Talvoro/AppModel.h"
#include "TalvoroTestSupport/ControlledEngine.h"
#include "TalvoroTestSupport/DictationRig.h"

namespace talvorotests {
namespace {

using Capture = talvoro::AppModel::Capture;
using LoadCase = talvoro::kit::TranscriberLoadState::Case;
using platform::microphonepermission::MicrophoneAuthorization;
using platform::workspace::WorkspaceNotice;
using namespace std::chrono_literals;

// The full address expected when the pane is opened: a fixed start, then the name given to
// openPrivacySettings after the question mark. The tests compare it exactly.
const std::string kMicrophonePane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
const std::string kAccessibilityPane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

// The load states the controller published, in order.
class LoadStates {
  public:
    // The callback holds `this`, so the object has to stay where it was built: a copy or a move
    // would leave the callback writing to the old one.
    explicit LoadStates(const talvoro::AppModel& model)
        : subscription_(
              model.modelState().subscribe([this](const talvoro::kit::TranscriberLoadState& state) {
                  cases.push_back(state.stateCase());
              })) {}
    std::vector<LoadCase> cases;

  private:
    // Declared after `cases` on purpose. Members are built in order of declaration and destroyed
    // in reverse, so the vector exists before the first callback can run and outlives the
    // subscription.
    platform::concurrency::Subscription subscription_;
};

// Leaves the start to the test, which must set the engine to hold or fail before the first load
// begins; in a rig that starts itself that load would already have been made.
DictationRig::Options unstarted(const std::shared_ptr<ControlledEngine>& engine) {
    DictationRig::Options options;
    options.engine = engine;
    options.start = false;
    return options;
}

// --- Model loads ---

TEST(AppModelLoadTest, ASupersededLoadIsNeitherShownNorFailed) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig rig(unstarted(engine));
    const talvoro::kit::SpeechModel second = talvoro::kit::SpeechModel::v2;
    // Provides the files of the second model in its cache folder before the settings ask for it.
    testsupport::speech::writeModelFolder(
        sonavex::AsrModels::defaultCacheDirectory(second.asrVersion()), second.asrVersion());
    // Subscribed before the start, so that no state of the first load is missed.
    LoadStates states(*rig.model);
    // Keeps the first load unfinished while the settings change, which is what makes it a
    // superseded one.
    engine->holdLoads();
    rig.start();
    rig.settle();
    auto settings = rig.settings->value();
    settings.model = second;
    rig.settings->setValue(settings);
    rig.settle();
    engine->releaseLoads();
    rig.waitForLoad();
    EXPECT_TRUE(rig.model->hasUsableModel().value());
    EXPECT_EQ(rig.model->modelState().value().stateCase(), LoadCase::ready);
    // The recorded states are counted because the final one would not show a failure or an early
    // "ready" that came and went.
    EXPECT_EQ(std::count(states.cases.begin(), states.cases.end(), LoadCase::failed), 0);
    EXPECT_EQ(std::count(states.cases.begin(), states.cases.end(), LoadCase::ready), 1)
        << "only the second load reports";
    rig.dictate("hello world");
    ASSERT_EQ(rig.historyEntries().size(), 1u);
    // The entry names the model that transcribed it, which proves that the second one is in use
    // and not merely shown as ready.
    EXPECT_EQ(rig.historyEntries().front().model, "v2");
}

// The same error text goes two ways: to the log behind a short prefix, and to the user behind the
// model's name and size. The press shows neither, only where to retry.
TEST(AppModelLoadTest, AFailedLoadIsShownAndAPressSaysSoUntilARetrySucceeds) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig rig(unstarted(engine));
    engine->failLoads(std::make_exception_ptr(std::runtime_error("The model files are damaged.")));
    rig.start();
    rig.waitForLoad();
    ASSERT_EQ(rig.model->modelState().value().stateCase(), LoadCase::failed);
    EXPECT_FALSE(rig.model->hasUsableModel().value());
    EXPECT_EQ(rig.logs.messages("dictation").back(),
              "Model load failed: The model files are damaged.");
    EXPECT_EQ(rig.model->modelState().value().message(),
              "Parakeet v3 (about 670 MB) could not be loaded: The model files are damaged.");

    // The key tap works, so the press is refused for want of a model and not because the key went
    // unseen.
    EXPECT_TRUE(rig.model->tapReady().value());
    rig.press();
    EXPECT_EQ(rig.model->capture().value(), Capture::idle);
    // 300 ms is longer than the 0.25 s after which a held key brings up the notice.
    rig.advance(300ms);
    rig.release();
    EXPECT_EQ(
        rig.panelNotices(),
        (std::vector<std::string>{"The speech model failed to load. Open Talvoro to retry."}));

    // A null pointer clears the failure, so the retry below can succeed.
    engine->failLoads(nullptr);
    rig.model->loadModel();
    rig.waitForLoad();
    EXPECT_TRUE(rig.model->hasUsableModel().value());
    rig.dictate("hello world");
    EXPECT_EQ(rig.fieldText(), "hello world ");
}

// Offline, the model cannot be fetched: the user reads which model, how big, and that the
// computer is offline; a retry that fails at once is still seen to try.
TEST(AppModelLoadTest, OfflineTheFailureSaysSoInPlainWordsAndARetryIsSeenTrying) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig rig(unstarted(engine));
    // The kind of error picks the wording: this one gives "could not be downloaded" and advice,
    // where the plain runtime error in the test above gives "could not be loaded" and its own
    // text.
    engine->failLoads(
        std::make_exception_ptr(platform::urlError(platform::URLErrorCode::cannotFindHost)));
    rig.start();
    rig.waitForLoad();
    ASSERT_EQ(rig.model->modelState().value().stateCase(), LoadCase::failed);
    EXPECT_EQ(rig.model->modelState().value().message(),
              "Parakeet v3 (about 670 MB) could not be downloaded: this computer seems to be "
              "offline. Connect to the internet and choose Retry.");

    // The engine still fails, and the load is already over after the wait. The failure is held
    // back all the same, since going straight from failed to failed would look as if Retry did
    // nothing.
    rig.model->loadModel();
    rig.waitForLoad();
    EXPECT_EQ(rig.model->modelState().value().stateCase(), LoadCase::loading)
        << "the retry shows that it tries";
    // 999 ms and then 1 ms pin the limit to exactly one second: still loading just before it,
    // failed at it.
    rig.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(rig.model->modelState().value().stateCase(), LoadCase::loading);
    rig.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(rig.model->modelState().value().stateCase(), LoadCase::failed);
}

TEST(AppModelLoadTest, ACancelledLoadIsNotAFailure) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig rig(unstarted(engine));
    // The cancellation reaches the model the same way as a failure, as an exception from the load,
    // and only its type tells them apart.
    engine->failLoads(std::make_exception_ptr(platform::concurrency::CancellationError()));
    rig.start();
    rig.waitForLoad();
    // The state stays at loading: a cancelled load publishes no result of its own.
    EXPECT_EQ(rig.model->modelState().value().stateCase(), LoadCase::loading);
}

TEST(AppModelLoadTest, APressWhileTheModelLoadsSaysItIsGettingReady) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig rig(unstarted(engine));
    // The load stays open for the whole press, so the model is neither ready nor failed.
    engine->holdLoads();
    rig.start();
    rig.settle();
    rig.press();
    rig.advance(300ms);
    rig.release();
    EXPECT_EQ(rig.model->capture().value(), Capture::idle);
    EXPECT_EQ(rig.panelNotices(),
              (std::vector<std::string>{"Talvoro is still getting the speech model ready."}));
    // Lets the held load finish before the rig is taken down.
    engine->releaseLoads();
    rig.waitForLoad();
}

// A tap never shows a readiness notice; a hold shows it 0.25 s after the press.
struct ReadinessCase {
    const char* name;
    // How long the key is held, in seconds.
    double held;
    // How many notices the panel has shown by the end: 0 for a tap, 1 for a hold.
    std::size_t notices;
};

class ReadinessNoticeTest : public ::testing::TestWithParam<ReadinessCase> {};

TEST_P(ReadinessNoticeTest, ATapWithdrawsTheNotice) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig rig(unstarted(engine));
    engine->holdLoads();
    rig.start();
    rig.settle();
    rig.press();
    // Counted in microseconds because the middle row needs it: 0.2499 s is about 249900, just
    // short of the limit, while 0.25 s gives exactly 250000 and reaches it.
    rig.advance(std::chrono::microseconds(static_cast<std::int64_t>(GetParam().held * 1e6)));
    rig.release();
    // Waits well past the limit after the release, so a notice that was only late, and not
    // withdrawn, would be counted.
    rig.advance(1s);
    EXPECT_EQ(rig.panelNotices().size(), GetParam().notices);
    engine->releaseLoads();
    rig.waitForLoad();
}

// The last two rows lie 0.1 ms apart on either side of the limit, and 0.25 s itself already counts
// as a hold.
INSTANTIATE_TEST_SUITE_P(Table, ReadinessNoticeTest,
                         ::testing::Values(ReadinessCase{"Tap", 0.1, 0},
                                           ReadinessCase{"JustUnder", 0.2499, 0},
                                           ReadinessCase{"Hold", 0.25, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

// --- Permissions ---

TEST(AppModelPermissionTest, AMicrophoneNeverAskedForIsAskedForAtStartAndAtAPress) {
    DictationRig::Options options;
    options.microphone = MicrophoneAuthorization::notDetermined;
    DictationRig rig(options);
    // The start alone has asked once, before any key is pressed.
    EXPECT_EQ(rig.permission->requestCount(), 1u);
    rig.press();
    rig.advance(300ms);
    rig.release();
    // The first request is still unanswered, so the press asks again instead of sending the user
    // to the settings.
    EXPECT_EQ(rig.permission->requestCount(), 2u);
    EXPECT_EQ(rig.panelNotices(),
              (std::vector<std::string>{"Allow microphone access for Talvoro, then try again."}));
    // True means that a request was waiting for this answer. The answer takes effect once the
    // queued work has run.
    EXPECT_TRUE(rig.permission->answer(true));
    rig.settle();
    EXPECT_EQ(rig.model->micStatus().value(), MicrophoneAuthorization::authorized);
    EXPECT_TRUE(rig.model->recorder().keepWarm()) << "access granted: the microphone warms";
    rig.dictate("hello world");
    EXPECT_EQ(rig.fieldText(), "hello world ");
}

// After a refusal neither the start nor the press asks the system, so the count stays at 0 and the
// only way on is the privacy pane.
TEST(AppModelPermissionTest, AfterARefusalAskingOpensThePrivacyPane) {
    DictationRig::Options options;
    options.microphone = MicrophoneAuthorization::denied;
    DictationRig rig(options);
    EXPECT_EQ(rig.permission->requestCount(), 0u);
    rig.press();
    rig.advance(300ms);
    rig.release();
    EXPECT_EQ(rig.panelNotices(),
              (std::vector<std::string>{
                  "Talvoro needs microphone access. Open Talvoro from the tray to fix it."}));
    rig.model->requestMicrophone();
    // Exactly one address: the press before it only showed a notice and opened nothing.
    EXPECT_EQ(rig.addresses.opened(), (std::vector<std::string>{kMicrophonePane}));
    EXPECT_FALSE(rig.model->recorder().keepWarm());
}

// The start has already used up the prompt. A later request must not raise it again and opens the
// pane instead, so the user still gets somewhere.
TEST(AppModelPermissionTest, TheAccessibilityPromptShowsOncePerLaunch) {
    DictationRig::Options options;
    options.accessibilityTrusted = false;
    DictationRig rig(options);
    EXPECT_EQ(rig.desktop.trustPromptCount(), 1u);
    rig.model->promptForAccessibility();
    EXPECT_EQ(rig.desktop.trustPromptCount(), 1u);
    EXPECT_EQ(rig.addresses.opened(), (std::vector<std::string>{kAccessibilityPane}));
}

TEST(AppModelPermissionTest, TheRefreshNoticesAGrantWithinTwoSeconds) {
    DictationRig::Options options;
    options.accessibilityTrusted = false;
    DictationRig rig(options);
    ASSERT_FALSE(rig.model->accessibilityGranted().value());
    rig.desktop.setTrusted(true);
    // 1900 ms and then 100 ms make the 2 s of the refresh: the grant is not seen before that, and
    // is seen at it.
    rig.advance(1900ms);
    EXPECT_FALSE(rig.model->accessibilityGranted().value());
    rig.advance(100ms);
    EXPECT_TRUE(rig.model->accessibilityGranted().value());
    // The refresh works in both directions: trust taken away is noticed in the same time, and the
    // key tap is then no longer ready.
    rig.desktop.setTrusted(false);
    rig.advance(2s);
    EXPECT_FALSE(rig.model->accessibilityGranted().value());
    EXPECT_FALSE(rig.model->tapReady().value());
}

TEST(AppModelPermissionTest, ThePermissionRefreshPausesWhileAMenuIsOpen) {
    DictationRig::Options options;
    options.accessibilityTrusted = false;
    DictationRig rig(options);
    rig.desktop.setTrusted(true);
    // Stands for an open menu: the main queue runs in another mode, in which the refresh does not
    // take place.
    rig.mainQueue->setRunningMode(platform::concurrency::RunLoopMode::eventTracking);
    // 5 s is more than two refresh intervals, so without the pause the grant would have been
    // noticed.
    rig.advance(5s);
    EXPECT_FALSE(rig.model->accessibilityGranted().value());
    rig.mainQueue->setRunningMode(platform::concurrency::RunLoopMode::defaultMode);
    // No time passes here: the refresh that fell due meanwhile runs as soon as the mode is back,
    // without a wait of another 2 s.
    rig.settle();
    EXPECT_TRUE(rig.model->accessibilityGranted().value());
}

// --- The warm microphone ---

struct NoticePairCase {
    // A row pairs the notice that must let go of the microphone with the one that must take it
    // back.
    const char* name;
    WorkspaceNotice release;
    WorkspaceNotice retake;
};

class WarmMicrophoneTest : public ::testing::TestWithParam<NoticePairCase> {};

TEST_P(WarmMicrophoneTest, TheWarmMicrophoneIsReleasedAndTakenAgain) {
    DictationRig rig;
    // Asserted first, since a microphone that was never warm would pass the release check below
    // for nothing.
    ASSERT_TRUE(rig.model->recorder().keepWarm());
    rig.notices.post(GetParam().release);
    // The notice is acted on by queued work, which has to run before the switch is read.
    rig.settle();
    EXPECT_FALSE(rig.model->recorder().keepWarm());
    rig.notices.post(GetParam().retake);
    rig.settle();
    EXPECT_TRUE(rig.model->recorder().keepWarm());
}

// Each pair starts from a fresh rig, so each way of being away is tried alone; overlapping ones,
// such as a lock during sleep, are not covered here.
INSTANTIATE_TEST_SUITE_P(
    Table, WarmMicrophoneTest,
    ::testing::Values(NoticePairCase{"Sleep", WorkspaceNotice::willSleep, WorkspaceNotice::didWake},
                      NoticePairCase{"Lock", WorkspaceNotice::screenIsLocked,
                                     WorkspaceNotice::screenIsUnlocked},
                      NoticePairCase{"Session", WorkspaceNotice::sessionDidResignActive,
                                     WorkspaceNotice::sessionDidBecomeActive}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AppModelWarmMicrophoneTest, AwayTenMinutesReleasesItAndAPressTakesItAgainAtOnce) {
    DictationRig rig;
    // 595 s is the last check before the limit. The next one, 5 s later, finds the full 600 s.
    rig.advance(595s);
    EXPECT_TRUE(rig.model->recorder().keepWarm());
    rig.advance(5s);
    EXPECT_FALSE(rig.model->recorder().keepWarm()) << "the check every 5 s finds 600 s idle";
    // No queued work runs between the press and the checks: the press itself must warm the
    // microphone again, and the same press already arms the capture and is not lost.
    rig.press();
    EXPECT_TRUE(rig.model->recorder().keepWarm());
    EXPECT_EQ(rig.model->capture().value(), Capture::armed);
}

// Both changes are checked straight after setValue, without running the queue: the switch must
// have been set by the time the call returns.
TEST(AppModelWarmMicrophoneTest, TurningInstantStartOffReleasesItAtOnce) {
    DictationRig rig;
    ASSERT_TRUE(rig.model->recorder().keepWarm());
    auto settings = rig.settings->value();
    settings.instantStart = false;
    rig.settings->setValue(settings);
    EXPECT_FALSE(rig.model->recorder().keepWarm());
    settings.instantStart = true;
    rig.settings->setValue(settings);
    EXPECT_TRUE(rig.model->recorder().keepWarm());
}

// --- The recorder's reports ---

TEST(AppModelRecorderTest, AMicrophoneThatFailsToStartEndsTheCaptureWithItsMessage) {
    DictationRig::Options options;
    // With instant start on, the microphone would already be running before the failure is set
    // below. Turned off, it starts only at the press and so meets the failure.
    options.settings = [](talvoro::TalvoroSettings& settings) { settings.instantStart = false; };
    DictationRig rig(options);
    rig.microphone->setStartFailure(platform::Error(
        "SimulatedAudioCapture", 7, {.localizedDescription = "The device is busy."}));
    rig.press();
    // The capture is over as soon as the press returns, although the user has not been told yet.
    EXPECT_EQ(rig.model->capture().value(), Capture::idle);
    EXPECT_TRUE(rig.panelNotices().empty()) << "held back in case the press is a tap";
    // Past the 0.25 s that separate a tap from a hold, so the message held back is now shown.
    rig.advance(300ms);
    rig.release();
    EXPECT_EQ(rig.panelNotices(), (std::vector<std::string>{"The device is busy."}));
}

TEST(AppModelRecorderTest, AFailedStartOfATapShowsNothing) {
    DictationRig::Options options;
    options.settings = [](talvoro::TalvoroSettings& settings) { settings.instantStart = false; };
    DictationRig rig(options);
    rig.microphone->setStartFailure(platform::Error(
        "SimulatedAudioCapture", 7, {.localizedDescription = "The device is busy."}));
    rig.press();
    // 100 ms is a tap, so the message must be withdrawn at the release; the further second shows
    // that it does not come late.
    rig.advance(100ms);
    rig.release();
    rig.advance(1s);
    EXPECT_TRUE(rig.panelNotices().empty());
}

}  // namespace
}  // namespace talvorotests

namespace talvorotests {
namespace {

TEST(AppModelPermissionTest, TheSettingsLinksGoToTheDesktopsOpener) {
    DictationRig rig;
    // The caller passes only the name of the pane, and the model puts the rest of the address
    // before it.
    rig.model->openPrivacySettings("Privacy_Microphone");
    EXPECT_EQ(rig.addresses.opened(), (std::vector<std::string>{kMicrophonePane}));
    // An address nothing on the desktop handles is refused, not opened.
    rig.addresses.removeHandler("x-apple.systempreferences");
    rig.model->openPrivacySettings("Privacy_Accessibility");
    // Still the one address from before: the second went to the refused list and is not counted as
    // opened.
    EXPECT_EQ(rig.addresses.opened().size(), 1u);
    EXPECT_EQ(rig.addresses.refused(), (std::vector<std::string>{kAccessibilityPane}));
}

TEST(AppModelLoadTest, AFailedLaterLoadKeepsTheModelInUse) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig::Options options;
    options.engine = engine;
    DictationRig rig(options);
    ASSERT_TRUE(rig.model->hasUsableModel().value());
    // Set only after the first load has succeeded, so a working model is in use when the switch to
    // v2 fails.
    engine->failLoads(std::make_exception_ptr(std::runtime_error("The disk is full.")));
    auto settings = rig.settings->value();
    settings.model = talvoro::kit::SpeechModel::v2;
    rig.settings->setValue(settings);
    rig.waitForLoad();
    // The state and the usable flag part ways here: the state tells of the latest load, while the
    // flag says whether any model can transcribe. Code that decides if a dictation may start must
    // not go by the state alone.
    EXPECT_EQ(rig.model->modelState().value().stateCase(), LoadCase::failed);
    EXPECT_TRUE(rig.model->hasUsableModel().value()) << "never set back";
    // The proof that the earlier model still works: the dictation goes through after the failed
    // switch.
    rig.dictate("hello world");
    EXPECT_EQ(rig.fieldText(), "hello world ");
}

TEST(AppModelRecorderTest, LevelsReachThePanelOnlyWhileItListens) {
    DictationRig rig;
    rig.press();
    rig.speak("hello world");
    rig.hear(testsupport::speech::say("noon"));
    // The level the waveform moves towards, kept to compare with after the release.
    const double whileListening = rig.model->hud().model().target;
    EXPECT_GT(whileListening, 0.5);
    rig.release();
    rig.hear();
    // An exact comparison of doubles is right here: no new level may arrive, so the value has to
    // be the very same one.
    EXPECT_EQ(rig.model->hud().model().target, whileListening)
        << "the tail shows the dots: silence does not reach the waveform";
    // Ends the tail and waits for the delivery, so no job is left running when the rig is taken
    // down.
    rig.finishTail();
    rig.waitForDeliveries();
}

}  // namespace
}  // namespace talvorotests
