/*
 * Checks what the setup page shows and does for a given controller state. A test publishes a
 * ControllerStatus through the rig's controller, then asks the page for its checklist, whose rows
 * come in a fixed order here: microphone, accessibility, model. Running a row's action reaches the
 * controller, which records the calls by name, while the key and login choices go through the
 * rig's store. Rows are a snapshot, so a test fetches them again after each publish.
 */
#include "Talvoro/SetupPage.h"

#include <gtest/gtest.h>

#include "TalvoroTestSupport/PageTestRig.h"

namespace talvoro {
namespace {

using kit::SpeechModel;
using kit::TranscriberLoadState;
using platform::microphonepermission::MicrophoneAuthorization;

class SetupPageTest : public ::testing::Test {
  protected:
    // Builds a new status each time, so nothing carries over from an earlier publish; a field not
    // set here has its default.
    void publish(MicrophoneAuthorization mic, bool accessibility, bool usable,
                 TranscriberLoadState state, bool tap = true) {
        ControllerStatus status;
        status.micStatus = mic;
        status.accessibilityGranted = accessibility;
        status.hasUsableModel = usable;
        status.modelState = std::move(state);
        status.tapReady = tap;
        rig.controller.publish(status);
    }
    // The action is an optional pair of button label and callback, so nullopt here means that the
    // row has no button.
    static std::optional<std::string> label(const SetupPage::ChecklistRow& row) {
        return row.action ? std::optional(row.action->first) : std::nullopt;
    }

    // Must come before page, which is constructed from the rig's controller and store, and is
    // destroyed after it.
    testing::PageTestRig rig;
    SetupPage page{rig.controller, rig.store};
};

TEST_F(SetupPageTest, RowsShowEachStateWithItsButton) {
    publish(MicrophoneAuthorization::authorized, false, false,
            TranscriberLoadState::downloading(0.3));
    auto rows = page.checklist();
    // No row about a Globe key: a PC keyboard has none, and nothing there needs changing.
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].title, "Microphone");
    EXPECT_EQ(rows[0].done, true);
    EXPECT_EQ(label(rows[0]), std::nullopt);
    EXPECT_EQ(rows[1].done, false);
    EXPECT_EQ(label(rows[1]), "Open Settings");
    EXPECT_EQ(rows[1].detail,
              "So Talvoro can see the dictation key and paste for you. Turn Talvoro on in the "
              "list. If it already looks on (after an update), select it, remove it with the "
              "minus button, then click Open Settings again.");
    EXPECT_EQ(rows[2].done, false);
    EXPECT_EQ(rows[2].detail, "Downloading, 30% (first run only).");
    EXPECT_EQ(label(rows[2]), std::nullopt);
    EXPECT_EQ(SetupPage::symbol(std::nullopt), "info.circle");
    // Accessibility and the model are both outstanding here; the headline names only the first of
    // them.
    EXPECT_EQ(page.headline(), "Needs Accessibility access");

    publish(MicrophoneAuthorization::denied, true, false,
            TranscriberLoadState::failed("Out of disk space"));
    rows = page.checklist();
    EXPECT_EQ(rows[0].done, false);
    EXPECT_EQ(label(rows[0]), "Allow");
    // With access granted, the advice about the list is dropped from the text and the button goes
    // away.
    EXPECT_EQ(rows[1].detail, "So Talvoro can see the dictation key and paste for you.");
    EXPECT_EQ(label(rows[1]), std::nullopt);
    EXPECT_EQ(rows[2].detail, "Out of disk space");
    EXPECT_EQ(label(rows[2]), "Retry");

    // Both actions run in turn, and the recorded list shows their order and that neither causes a
    // further call.
    rows[0].action->second();
    rows[2].action->second();
    EXPECT_EQ(rig.controller.calls,
              (std::vector<std::string>{"requestMicrophone", "loadModel:settings"}));
}

TEST_F(SetupPageTest, TheModelDetailFollowsTheLoadState) {
    // Progress of zero or below gives the starting text. 0.999 becomes 99%, not 100%, as the
    // percentage is cut down rather than rounded. A failure's message is shown as it is, even when
    // empty. The chosen model shows up in the ready texts, which is why v2 appears there.
    const struct {
        TranscriberLoadState state;
        SpeechModel chosen;
        std::string detail;
    } cases[] = {
        {TranscriberLoadState::downloading(0), SpeechModel::ultra, "Starting download…"},
        {TranscriberLoadState::downloading(-1), SpeechModel::ultra, "Starting download…"},
        {TranscriberLoadState::downloading(0.999), SpeechModel::ultra,
         "Downloading, 99% (first run only)."},
        {TranscriberLoadState::failed(""), SpeechModel::ultra, ""},
        {TranscriberLoadState::idle(), SpeechModel::ultra, "Waiting to start."},
        {TranscriberLoadState::compiling(), SpeechModel::ultra,
         "Preparing the model for this computer (first run only, can take a minute)."},
        {TranscriberLoadState::loading(), SpeechModel::ultra, "Loading."},
        {TranscriberLoadState::warming(), SpeechModel::ultra, "Warming up."},
        {TranscriberLoadState::ready(), SpeechModel::v2,
         "Parakeet v2 is ready, running on this computer."},
        {TranscriberLoadState::ready(), SpeechModel::ultra,
         "Parakeet Ultra is ready, running on this computer."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetupPage::modelDetail(c.state, c.chosen), c.detail) << c.detail;
    }
    EXPECT_EQ(SetupPage::symbol(true), "checkmark.circle.fill");
    EXPECT_EQ(SetupPage::symbol(false), "circle");
}

TEST_F(SetupPageTest, TheAccessibilityActionPromptsOnceThenOpensTheList) {
    publish(MicrophoneAuthorization::authorized, false, true, TranscriberLoadState::ready());
    // Fetches the rows anew on every call, as a redrawn page would, and runs the accessibility row
    // at index 1.
    const auto open = [&] { page.checklist()[1].action->second(); };

    open();
    EXPECT_TRUE(rig.controller.asked);
    EXPECT_EQ(rig.controller.calls, std::vector<std::string>{"requestAccessibilityTrust"});
    // The first click has already asked for trust, so this one and the next open the privacy list
    // instead; the request is not repeated.
    open();
    open();
    EXPECT_EQ(rig.controller.calls,
              (std::vector<std::string>{"requestAccessibilityTrust",
                                        "openPrivacySettings:Privacy_Accessibility",
                                        "openPrivacySettings:Privacy_Accessibility"}));

    // Cleared so that an empty list afterwards speaks for the next action alone.
    rig.controller.calls.clear();
    // Set without publishing a new status, so the page's last status still says not granted. The
    // action does nothing because it checks the trust at the moment of the click.
    rig.controller.trusted = true;  // granted since the row was drawn
    page.accessibilityAction();
    EXPECT_TRUE(rig.controller.calls.empty());
}

TEST_F(SetupPageTest, TheKeyPickerWritesTheSettingAndTheHeadlineFollows) {
    publish(MicrophoneAuthorization::authorized, true, true, TranscriberLoadState::ready());
    EXPECT_EQ(page.headline(), "Ready. Hold the Menu key and talk.");
    const auto choices = SetupPage::hotkeyChoices();
    ASSERT_EQ(choices.size(), 2U);
    EXPECT_EQ(choices[0].second, "Menu key");
    EXPECT_EQ(choices[1].second, "Right Alt");
    page.setHotkey(Hotkey::rightOption);
    EXPECT_EQ(rig.store.value().hotkey, Hotkey::rightOption);
    EXPECT_EQ(page.headline(), "Ready. Hold Right Alt and talk.");
    // Starts from the defaults and changes one field, so comparing whole records would reveal a
    // change to another setting.
    auto expected = TalvoroSettings();
    expected.hotkey = Hotkey::rightOption;
    EXPECT_EQ(rig.store.value(), expected) << "nothing else changes";
}

TEST_F(SetupPageTest, TheLoginSwitchGoesThroughTheStore) {
    EXPECT_FALSE(page.launchAtLogin());
    page.setLaunchAtLogin(true);
    EXPECT_TRUE(page.launchAtLogin());
    page.setLaunchAtLogin(false);
    EXPECT_FALSE(page.launchAtLogin());
    EXPECT_FALSE(page.launchAtLoginNeedsApproval());

    // Set while the switch is off, so the next registration is the one left waiting for approval.
    rig.loginItems.requireApproval(true);
    page.setLaunchAtLogin(true);
    EXPECT_TRUE(page.launchAtLoginNeedsApproval());
}

}  // namespace
}  // namespace talvoro
