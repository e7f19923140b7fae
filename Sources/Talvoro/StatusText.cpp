/*
 * Turns a controller status into the words and the symbol shown to the user. Each function that
 * takes a status walks a fixed ladder of checks and returns at the first that holds, so the order
 * of the checks is the priority, and moving one changes what is shown when several hold at once.
 * Nothing is stored; the same input gives the same answer.
 */
#include "Talvoro/StatusText.h"

#include <cmath>
#include <limits>

namespace talvoro {

namespace {

using platform::microphonepermission::MicrophoneAuthorization;
using LoadCase = kit::TranscriberLoadState::Case;

}  // namespace

long long StatusText::percent(double fraction) {
    // Truncation gives 99 for 0.999, not 100. Binary rounding shows through: 0.29 * 100 lies just
    // under 29 and gives 28.
    const double scaled = std::trunc(fraction * 100);
    // A fraction the engine got wrong must not make an undefined conversion.
    if (!std::isfinite(scaled)) {
        return 0;
    }
    // The maximum is not exact as a double; it rounds up to 2^63, one past the largest value, so
    // equality must be caught here too.
    if (scaled >= static_cast<double>(std::numeric_limits<long long>::max())) {
        return std::numeric_limits<long long>::max();
    }
    return static_cast<long long>(scaled);
}

std::string_view StatusText::keyName(Hotkey hotkey) {
    return hotkey == Hotkey::rightOption ? "Right Alt" : "the Menu key";
}

std::string StatusText::headline(const ControllerStatus& status, Hotkey hotkey) {
    if (status.phase == DictationPhase::listening) {
        return "Listening…";
    }
    if (status.phase == DictationPhase::transcribing) {
        return "Writing…";
    }
    if (status.micStatus != MicrophoneAuthorization::authorized) {
        return "Needs microphone access";
    }
    if (!status.accessibilityGranted) {
        return "Needs Accessibility access";
    }
    // Load progress is shown here only without a usable model; with one, detail() reports the
    // switch.
    if (!status.hasUsableModel) {
        const auto& state = status.modelState;
        switch (state.stateCase()) {
            case LoadCase::downloading:
                // A NaN fraction is not above 0 either.
                if (!(state.fraction() > 0)) {
                    return "Getting the speech model…";
                }
                return "Downloading the speech model: " +
                       std::to_string(percent(state.fraction())) + "%";
            case LoadCase::failed:
                return "The speech model failed to load";
            case LoadCase::idle:
                return "Getting the speech model…";
            case LoadCase::compiling:
                return "Preparing the speech model (first run only)…";
            case LoadCase::loading:
            case LoadCase::warming:
                return "Loading the speech model…";
            // Leaves the switch for the key monitor check below.
            case LoadCase::ready:
                break;
        }
    }
    if (!status.tapReady) {
        return "Waiting for keyboard access…";
    }
    return "Ready. Hold " + std::string(keyName(hotkey)) + " and talk.";
}

std::optional<std::string> StatusText::detail(const ControllerStatus& status) {
    // Comes first and ignores hasUsableModel, so a failed switch is reported even while the
    // headline says ready.
    if (status.modelState.stateCase() == LoadCase::failed) {
        return status.modelState.message();
    }
    if (status.hasUsableModel && status.modelState.stateCase() != LoadCase::ready) {
        return "Switching speech model…";
    }
    if (status.lastLatencyMs && status.phase == DictationPhase::idle) {
        return "Last dictation pasted in " + std::to_string(*status.lastLatencyMs) + " ms";
    }
    return std::nullopt;
}

std::string_view MenuBarIcon::symbol(const ControllerStatus& status) {
    if (status.phase == DictationPhase::listening) {
        return "waveform.circle.fill";
    }
    if (status.phase == DictationPhase::transcribing) {
        return "ellipsis.circle";
    }
    // A failed load with a usable model still at hand is passed over here, so the icon then
    // depends on the permissions alone.
    if (status.modelState.stateCase() == LoadCase::failed && !status.hasUsableModel) {
        return "exclamationmark.triangle";
    }
    if (!status.hasUsableModel) {
        return "arrow.down.circle";
    }
    if (status.accessibilityGranted && status.micStatus == MicrophoneAuthorization::authorized) {
        return "waveform";
    }
    return "exclamationmark.triangle";
}

}  // namespace talvoro
