// The pages' controller over the real dictation controller on the simulated desktop.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/Desktop/Pasteboard/Pasteboard.h"
#include "Talvoro/AppPageController.h"
#include "TalvoroTestSupport/DictationRig.h"

namespace talvorotests {
namespace {

using talvoro::AppPageController;
using talvoro::ControllerStatus;
using talvoro::DictationPhase;
using LoadCase = talvoro::kit::TranscriberLoadState::Case;
using platform::microphonepermission::MicrophoneAuthorization;

// Every status the pages' controller published, in order.
class StatusLog {
  public:
    // The callback writes through `this`, so the log must stay at the address it was built at for
    // as long as the subscription lives.
    explicit StatusLog(const talvoro::PageController& controller)
        : subscription_(controller.status().subscribe(
              [this](const ControllerStatus& status) { statuses.push_back(status); })) {}
    std::vector<ControllerStatus> statuses;

  private:
    // Declared after `statuses`, so it is built last and destroyed first: the vector already
    // exists when the callback can first run.
    platform::concurrency::Subscription subscription_;
};

// Options for a rig whose model is built but not started, so that a test can look at the values
// from before the start or follow the start itself.
DictationRig::Options unstarted(MicrophoneAuthorization microphone, bool trusted) {
    DictationRig::Options options;
    options.start = false;
    options.microphone = microphone;
    options.accessibilityTrusted = trusted;
    return options;
}

TEST(AppPageControllerTest, StartsFromTheControllersPublishedValues) {
    struct Case {
        MicrophoneAuthorization microphone;
        bool trusted;
    };
    // The third case pairs trust with an undecided microphone, so a status that took trust from
    // the microphone being authorized would fail here.
    for (const Case& c : {Case{MicrophoneAuthorization::authorized, true},
                          Case{MicrophoneAuthorization::denied, false},
                          Case{MicrophoneAuthorization::notDetermined, true}}) {
        DictationRig rig(unstarted(c.microphone, c.trusted));
        AppPageController controller(*rig.model);
        const ControllerStatus& status = controller.status().value();
        EXPECT_EQ(status.phase, DictationPhase::idle);
        EXPECT_EQ(status.micStatus, c.microphone);
        EXPECT_EQ(status.accessibilityGranted, c.trusted);
        // The permissions are known before the start, while the model and the tap are not ready
        // even where both permissions are granted.
        EXPECT_FALSE(status.hasUsableModel);
        EXPECT_FALSE(status.tapReady);
        EXPECT_EQ(status, AppPageController::statusOf(*rig.model));
    }
}

TEST(AppPageControllerTest, FollowsTheStartTheModelAndADictationOncePerChange) {
    DictationRig rig(unstarted(MicrophoneAuthorization::authorized, true));
    AppPageController controller(*rig.model);
    // Subscribed before the start, so the log also holds what the start and the load publish.
    StatusLog log(controller);

    rig.start();
    rig.waitForLoad();
    // Each publication carries the values the controller holds once its assignment is over.
    EXPECT_EQ(controller.status().value(), AppPageController::statusOf(*rig.model));
    EXPECT_TRUE(controller.status().value().tapReady);
    EXPECT_TRUE(controller.status().value().hasUsableModel);
    EXPECT_EQ(controller.status().value().modelState.stateCase(), LoadCase::ready);

    std::vector<DictationPhase> phases;
    const auto phaseWatch = controller.status().subscribe([&](const ControllerStatus& status) {
        // A publication may change other values and repeat the phase, so a phase is noted only
        // when it differs from the last one.
        if (phases.empty() || phases.back() != status.phase) {
            phases.push_back(status.phase);
        }
    });
    rig.dictate("hello world");
    EXPECT_EQ(rig.fieldText(), "hello world ");
    ASSERT_FALSE(phases.empty());
    // The first phase noted is already the listening one, so subscribing must not deliver the idle
    // status held at that moment.
    EXPECT_EQ(phases.front(), DictationPhase::listening);
    EXPECT_EQ(phases.back(), DictationPhase::idle);
    EXPECT_TRUE(controller.status().value().lastLatencyMs.has_value());
    EXPECT_EQ(controller.status().value(), AppPageController::statusOf(*rig.model));

    // A value assigned again unchanged publishes nothing.
    ASSERT_FALSE(log.statuses.empty());
    // Only neighbours are compared, because a value may properly come back later: the phase ends
    // at idle, where it began.
    for (std::size_t i = 1; i < log.statuses.size(); ++i) {
        EXPECT_NE(log.statuses[i], log.statuses[i - 1]) << "publication " << i;
    }
}

TEST(AppPageControllerTest, RefreshPublishesPermissionsTheDesktopChanged) {
    DictationRig rig;
    AppPageController controller(*rig.model);
    ASSERT_TRUE(controller.status().value().accessibilityGranted);
    // Both permissions change on the desktop without the controller being told, so its published
    // status is out of date until the refresh.
    rig.desktop.setTrusted(false);
    rig.permission->setStatus(MicrophoneAuthorization::denied);
    EXPECT_FALSE(controller.isAccessibilityTrusted());
    // Asking is not publishing.
    EXPECT_TRUE(controller.status().value().accessibilityGranted);

    controller.refreshPermissions();
    EXPECT_FALSE(controller.status().value().accessibilityGranted);
    EXPECT_EQ(controller.status().value().micStatus, MicrophoneAuthorization::denied);
    // The tap is checked as well, so a lost permission must reach its state and not only the two
    // permission values.
    EXPECT_FALSE(controller.status().value().tapReady);
}

TEST(AppPageControllerTest, PassesThePagesActionsToTheController) {
    DictationRig rig(unstarted(MicrophoneAuthorization::denied, false));
    AppPageController controller(*rig.model);

    // The name given here becomes the part after the question mark in the opened address.
    controller.openPrivacySettings("Privacy_Accessibility");
    // Once the user has decided, the request opens the microphone list.
    controller.requestMicrophone();
    EXPECT_EQ(rig.addresses.opened(),
              (std::vector<std::string>{
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"}));

    controller.copy("some text");
    const auto data = rig.desktop.pasteboard().data(0, platform::pasteboard::kPlainStringType);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(std::string(data->begin(), data->end()), "some text");

    EXPECT_FALSE(controller.askedForAccessibility());
    controller.setAskedForAccessibility(true);
    EXPECT_TRUE(controller.askedForAccessibility());
    // Read from the model too, so the controller must pass the flag on rather than keep one of its
    // own.
    EXPECT_TRUE(rig.model->askedForAccessibility());

    // Counted from here, so that prompts shown by earlier steps do not matter.
    const std::size_t prompts = rig.desktop.trustPromptCount();
    controller.requestAccessibilityTrust();
    EXPECT_EQ(rig.desktop.trustPromptCount(), prompts + 1);

    // The rig was never started, so this call alone, with no model named, must bring the load to
    // ready.
    controller.loadModel(std::nullopt);
    rig.waitForLoad();
    EXPECT_EQ(controller.status().value().modelState.stateCase(), LoadCase::ready);
    EXPECT_TRUE(controller.status().value().hasUsableModel);
}

}  // namespace
}  // namespace talvorotests
