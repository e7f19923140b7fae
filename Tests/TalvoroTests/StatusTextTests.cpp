/*
 * Pins the wording and the icon that a controller's status gives. A table drives the main test:
 * each row starts from the ready status, changes what it needs and states the expected headline,
 * detail and symbol. The three come from separate functions with their own order of rules, so one
 * status can name a permission in the headline and the model in the icon. Two further tests cover
 * the key's name in the ready line and the conversion of a fraction to a whole percentage.
 */
#include "Talvoro/StatusText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace talvoro {
namespace {

using kit::TranscriberLoadState;
using platform::microphonepermission::MicrophoneAuthorization;

// A controller that is ready to dictate; each case changes what it names.
ControllerStatus ready() {
    ControllerStatus status;
    status.micStatus = MicrophoneAuthorization::authorized;
    status.accessibilityGranted = true;
    status.hasUsableModel = true;
    status.modelState = TranscriberLoadState::ready();
    status.tapReady = true;
    return status;
}

// A row of the table: `change` edits a status fresh from ready(), and the last three fields are
// what headline, detail and symbol must return for it. An empty `detail` means that there is no
// second line.
struct StatusCase {
    const char* name;
    std::function<void(ControllerStatus&)> change;
    std::string headline;
    std::optional<std::string> detail;
    std::string symbol;
};

TEST(StatusTextTest, TheFirstRuleThatAppliesDecidesEachLineAndTheIcon) {
    // Makes the change for rows that differ just in the load state. The inner lambda captures the
    // state by value, as it runs after this call has returned.
    const auto noModel = [](TranscriberLoadState state) {
        return [state](ControllerStatus& s) {
            s.hasUsableModel = false;
            s.modelState = state;
        };
    };
    const StatusCase cases[] = {
        {"ready", [](ControllerStatus&) {}, "Ready. Hold the Menu key and talk.", std::nullopt,
         "waveform"},
        {"listening beats every missing thing",
         [](ControllerStatus& s) {
             // Drops what ready() set, so the phase has to win over the permissions, the model and
             // the tap. The failure message still appears as the detail.
             s = ControllerStatus();
             s.phase = DictationPhase::listening;
             s.modelState = TranscriberLoadState::failed("boom");
         },
         "Listening…", "boom", "waveform.circle.fill"},
        {"transcribing", [](ControllerStatus& s) { s.phase = DictationPhase::transcribing; },
         "Writing…", std::nullopt, "ellipsis.circle"},
        {"microphone denied while downloading: permissions first in the headline, the model "
         "first in the icon",
         [](ControllerStatus& s) {
             // A download without a usable model is no switch, so the detail stays empty; the
             // switching row below keeps its usable model and gets a line.
             s.micStatus = MicrophoneAuthorization::denied;
             s.hasUsableModel = false;
             s.modelState = TranscriberLoadState::downloading(0.2);
         },
         "Needs microphone access", std::nullopt, "arrow.down.circle"},
        {"microphone not decided yet",
         [](ControllerStatus& s) { s.micStatus = MicrophoneAuthorization::notDetermined; },
         "Needs microphone access", std::nullopt, "exclamationmark.triangle"},
        {"accessibility missing", [](ControllerStatus& s) { s.accessibilityGranted = false; },
         "Needs Accessibility access", std::nullopt, "exclamationmark.triangle"},
        {"download not started", noModel(TranscriberLoadState::downloading(0)),
         "Getting the speech model…", std::nullopt, "arrow.down.circle"},
        {"download at 45.7 %", noModel(TranscriberLoadState::downloading(0.457)),
         "Downloading the speech model: 45%", std::nullopt, "arrow.down.circle"},
        {"download nearly done", noModel(TranscriberLoadState::downloading(0.99999)),
         "Downloading the speech model: 99%", std::nullopt, "arrow.down.circle"},
        {"download fraction not a number", noModel(TranscriberLoadState::downloading(std::nan(""))),
         "Getting the speech model…", std::nullopt, "arrow.down.circle"},
        {"failed load", noModel(TranscriberLoadState::failed("No space left")),
         "The speech model failed to load", "No space left", "exclamationmark.triangle"},
        {"idle", noModel(TranscriberLoadState::idle()), "Getting the speech model…", std::nullopt,
         "arrow.down.circle"},
        {"compiling", noModel(TranscriberLoadState::compiling()),
         "Preparing the speech model (first run only)…", std::nullopt, "arrow.down.circle"},
        {"loading", noModel(TranscriberLoadState::loading()), "Loading the speech model…",
         std::nullopt, "arrow.down.circle"},
        {"warming", noModel(TranscriberLoadState::warming()), "Loading the speech model…",
         std::nullopt, "arrow.down.circle"},
        {"ready state without a usable model falls through to the tap",
         [](ControllerStatus& s) {
             // The load state is still the ready one here, so no model line applies and the
             // headline moves on to the tap, while the icon goes by the missing model.
             s.hasUsableModel = false;
             s.tapReady = false;
         },
         "Waiting for keyboard access…", std::nullopt, "arrow.down.circle"},
        {"tap not installed", [](ControllerStatus& s) { s.tapReady = false; },
         "Waiting for keyboard access…", std::nullopt, "waveform"},
        {"switching model while the old one serves",
         [](ControllerStatus& s) { s.modelState = TranscriberLoadState::downloading(0.5); },
         "Ready. Hold the Menu key and talk.", "Switching speech model…", "waveform"},
        {"a failure while the old model serves still shows its message",
         [](ControllerStatus& s) { s.modelState = TranscriberLoadState::failed("disk"); },
         "Ready. Hold the Menu key and talk.", "disk", "waveform"},
        {"last latency while idle", [](ControllerStatus& s) { s.lastLatencyMs = 812; },
         "Ready. Hold the Menu key and talk.", "Last dictation pasted in 812 ms", "waveform"},
        {"no latency line while listening",
         [](ControllerStatus& s) {
             // The same 812 gives a detail line in the idle row above; here the phase suppresses
             // it.
             s.lastLatencyMs = 812;
             s.phase = DictationPhase::listening;
         },
         "Listening…", std::nullopt, "waveform.circle.fill"},
        {"no latency line while transcribing",
         [](ControllerStatus& s) {
             s.lastLatencyMs = 812;
             s.phase = DictationPhase::transcribing;
         },
         "Writing…", std::nullopt, "ellipsis.circle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new status for each row, so that one row's changes cannot leak into the next.
        auto status = ready();
        c.change(status);
        EXPECT_EQ(StatusText::headline(status, Hotkey::fn), c.headline);
        EXPECT_EQ(StatusText::detail(status), c.detail);
        EXPECT_EQ(MenuBarIcon::symbol(status), c.symbol);
    }
}

TEST(StatusTextTest, TheReadyLineNamesTheChosenKey) {
    // The names shown differ from the enumerators: rightOption reads as Right Alt, and fn as the
    // Menu key.
    EXPECT_EQ(StatusText::headline(ready(), Hotkey::rightOption),
              "Ready. Hold Right Alt and talk.");
    EXPECT_EQ(StatusText::headline(ready(), Hotkey::fn), "Ready. Hold the Menu key and talk.");
}

TEST(StatusTextTest, PercentagesTruncateTowardZeroAndSurviveNonsense) {
    // The fraction times 100 loses its decimals: 0.457 gives 45.7 and then 45, and 0.999 is not
    // rounded up to 100. Infinity gives 0, and a finite value too large for the type stops at its
    // maximum; a plain cast of 1e300 to long long would be undefined behaviour.
    const std::pair<double, long long> cases[] = {
        {0.457, 45},
        {0.3, 30},
        {0.999, 99},
        {1.0, 100},
        {0.0001, 0},
        {std::numeric_limits<double>::infinity(), 0},
        {1e300, std::numeric_limits<long long>::max()},
    };
    for (const auto& [fraction, percent] : cases) {
        EXPECT_EQ(StatusText::percent(fraction), percent) << fraction;
    }
}

}  // namespace
}  // namespace talvoro
