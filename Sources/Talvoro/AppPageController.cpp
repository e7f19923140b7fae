/*
 * Keeps one combined status for the pages in step with the dictation controller and passes the
 * pages' actions straight on to it. The constructor takes a first snapshot, then subscribes to the
 * published values that feed the status; each callback goes through publish(), which takes a fresh
 * snapshot, puts the incoming value in and sets the status if it changed. Actions return no status
 * of their own: their effects reach the pages through those same subscriptions.
 */
#include "Talvoro/AppPageController.h"

#include <cstdint>
#include <string>
#include <utility>

namespace talvoro {

namespace {

using platform::microphonepermission::MicrophoneAuthorization;

// A capture under way outranks waiting deliveries: with two jobs in flight the phase is listening
// while capturing, and transcribing once the capture is idle again.
DictationPhase phaseOf(AppModel::Capture capture, std::int64_t jobsInFlight) {
    if (capture != AppModel::Capture::idle) {
        return DictationPhase::listening;
    }
    return jobsInFlight >= 1 ? DictationPhase::transcribing : DictationPhase::idle;
}

}  // namespace

AppPageController::AppPageController(AppModel& model) : model_(model), status_(statusOf(model)) {
    subscriptions_.push_back(model.capture().subscribe([this](const AppModel::Capture& capture) {
        // The patch may capture the callback's arguments by reference because publish() runs it
        // before returning and doesn't keep it.
        publish([&](ControllerStatus& status) {
            // The phase depends on two published values, so the one being assigned comes from the
            // argument and the other from the model.
            status.phase = phaseOf(capture, model_.jobsInFlight().value());
        });
    }));
    subscriptions_.push_back(model.jobsInFlight().subscribe([this](const std::int64_t& jobs) {
        publish([&](ControllerStatus& status) {
            status.phase = phaseOf(model_.capture().value(), jobs);
        });
    }));
    subscriptions_.push_back(
        model.micStatus().subscribe([this](const MicrophoneAuthorization& micStatus) {
            publish([&](ControllerStatus& status) { status.micStatus = micStatus; });
        }));
    subscriptions_.push_back(model.accessibilityGranted().subscribe([this](const bool& granted) {
        publish([&](ControllerStatus& status) { status.accessibilityGranted = granted; });
    }));
    subscriptions_.push_back(model.hasUsableModel().subscribe([this](const bool& usable) {
        publish([&](ControllerStatus& status) { status.hasUsableModel = usable; });
    }));
    subscriptions_.push_back(
        model.modelState().subscribe([this](const kit::TranscriberLoadState& state) {
            publish([&](ControllerStatus& status) { status.modelState = state; });
        }));
    subscriptions_.push_back(model.tapReady().subscribe([this](const bool& ready) {
        publish([&](ControllerStatus& status) { status.tapReady = ready; });
    }));
    subscriptions_.push_back(
        model.lastLatencyMs().subscribe([this](const std::optional<std::int64_t>& latency) {
            publish([&](ControllerStatus& status) { status.lastLatencyMs = latency; });
        }));
}

// Members are destroyed in reverse order of declaration, so the subscriptions, whose callbacks
// capture this object, go before the status they write to. Keep them declared last.
AppPageController::~AppPageController() = default;

ControllerStatus AppPageController::statusOf(const AppModel& model) {
    ControllerStatus status;
    status.phase = phaseOf(model.capture().value(), model.jobsInFlight().value());
    status.micStatus = model.micStatus().value();
    status.accessibilityGranted = model.accessibilityGranted().value();
    status.hasUsableModel = model.hasUsableModel().value();
    status.modelState = model.modelState().value();
    status.tapReady = model.tapReady().value();
    status.lastLatencyMs = model.lastLatencyMs().value();
    return status;
}

void AppPageController::publish(const std::function<void(ControllerStatus&)>& patch) {
    ControllerStatus status = statusOf(model_);
    // Patching must follow the snapshot, which still holds the old value. When jobs drop from 2 to
    // 1, the phase stays transcribing and nothing is set; from 1 to 0 it becomes idle and is
    // published.
    patch(status);
    if (status != status_.value()) {
        status_.set(std::move(status));
    }
}

void AppPageController::refreshPermissions() {
    model_.refreshPermissions();
}

void AppPageController::requestMicrophone() {
    model_.requestMicrophone();
}

void AppPageController::openPrivacySettings(std::string_view anchor) {
    model_.openPrivacySettings(anchor);
}

void AppPageController::loadModel(std::optional<kit::SpeechModel> model) {
    model_.loadModel(std::move(model));
}

void AppPageController::copy(std::string_view text) {
    model_.copy(text);
}

bool AppPageController::askedForAccessibility() const {
    return model_.askedForAccessibility();
}

void AppPageController::setAskedForAccessibility(bool asked) {
    model_.setAskedForAccessibility(asked);
}

// The answer bypasses the published status, so it can differ from accessibilityGranted there until
// the model assigns that value again.
bool AppPageController::isAccessibilityTrusted() {
    return model_.isAccessibilityTrusted();
}

void AppPageController::requestAccessibilityTrust() {
    model_.requestAccessibilityTrust();
}

}  // namespace talvoro
