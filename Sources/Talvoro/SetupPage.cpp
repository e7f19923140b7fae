/*
 * Builds what the setup page shows from the controller's status and the settings store, read anew
 * on each call, so there is nothing here to refresh. checklist() turns the status into rows, and a
 * row's button calls back into the controller. Those callbacks own nothing, so they must not run
 * once the objects they refer to are gone.
 */
#include "Talvoro/SetupPage.h"

#include "Talvoro/StatusText.h"

namespace talvoro {

namespace {

using LoadCase = kit::TranscriberLoadState::Case;
using platform::microphonepermission::MicrophoneAuthorization;

}  // namespace

std::string SetupPage::headline() const {
    return StatusText::headline(controller_.status().value(), settings_.value().hotkey);
}

std::string SetupPage::modelDetail(const kit::TranscriberLoadState& state,
                                   kit::SpeechModel chosen) {
    switch (state.stateCase()) {
        case LoadCase::downloading:
            // The negated comparison also catches NaN. A fraction of 0 gets the starting text,
            // while 0.42 goes on to the percentage.
            if (!(state.fraction() > 0)) {
                return "Starting download…";
            }
            return "Downloading, " + std::to_string(StatusText::percent(state.fraction())) +
                   "% (first run only).";
        case LoadCase::failed:
            return state.message();
        case LoadCase::idle:
            return "Waiting to start.";
        case LoadCase::compiling:
            return "Preparing the model for this computer (first run only, can take a minute).";
        case LoadCase::loading:
            return "Loading.";
        case LoadCase::warming:
            return "Warming up.";
        case LoadCase::ready:
            return std::string(chosen.displayName()) + " is ready, running on this computer.";
    }
    return {};
}

std::string SetupPage::loginDetail() const {
    return settings_.launchAtLoginUnavailability().value_or(std::string(kLoginDetail));
}

std::string_view SetupPage::symbol(std::optional<bool> done) {
    if (!done) {
        return "info.circle";
    }
    return *done ? "checkmark.circle.fill" : "circle";
}

std::vector<SetupPage::ChecklistRow> SetupPage::checklist() const {
    const ControllerStatus& status = controller_.status().value();
    std::vector<ChecklistRow> rows;

    const bool micGranted = status.micStatus == MicrophoneAuthorization::authorized;
    ChecklistRow microphone{micGranted, "Microphone",
                            "So Talvoro can hear you while you hold the key.", std::nullopt};
    if (!micGranted) {
        // Captures the controller and not the page, so this callback depends only on the
        // controller's lifetime.
        microphone.action = {"Allow",
                             [&controller = controller_] { controller.requestMicrophone(); }};
    }
    rows.push_back(std::move(microphone));

    ChecklistRow accessibility{status.accessibilityGranted, "Accessibility",
                               "So Talvoro can see the dictation key and paste for you.",
                               std::nullopt};
    if (!status.accessibilityGranted) {
        accessibility.detail +=
            " Turn Talvoro on in the list. If it already looks on (after an update), select it, "
            "remove it with the minus button, then click Open Settings again.";
        // Captures the page, because accessibilityAction() decides at the click what to do; the
        // page must outlive the row's button.
        accessibility.action = {"Open Settings", [this] { accessibilityAction(); }};
    }
    rows.push_back(std::move(accessibility));

    // The mark and the button follow different parts of the status: a row can be met and still
    // offer Retry after a failed load, or be unmet without a button during a download. The detail
    // names the model that runs, which may not be the chosen one.
    ChecklistRow model{status.hasUsableModel, "Speech model",
                       modelDetail(status.modelState, settings_.value().model.runsAs()),
                       std::nullopt};
    if (status.modelState.stateCase() == LoadCase::failed) {
        model.action = {"Retry",
                        [&controller = controller_] { controller.loadModel(std::nullopt); }};
    }
    rows.push_back(std::move(model));
    return rows;
}

void SetupPage::accessibilityAction() const {
    // Asked afresh at the click, since the row may have been built before trust was granted.
    if (controller_.isAccessibilityTrusted()) {
        return;
    }
    if (controller_.askedForAccessibility()) {
        controller_.openPrivacySettings("Privacy_Accessibility");
        return;
    }
    // Remembered through the controller, so the next click takes the branch above and opens the
    // settings list.
    controller_.setAskedForAccessibility(true);
    controller_.requestAccessibilityTrust();
}

std::vector<std::pair<Hotkey, std::string_view>> SetupPage::hotkeyChoices() {
    return {{Hotkey::fn, "Menu key"}, {Hotkey::rightOption, "Right Alt"}};
}

// Works on a copy of the whole record so that the other fields keep their values.
void SetupPage::setHotkey(Hotkey hotkey) {
    auto settings = settings_.value();
    settings.hotkey = hotkey;
    settings_.setValue(settings);
}

}  // namespace talvoro
