/*
 * Keeps three conditions current and republishes them as they change: the permissions, the speech
 * model's load and whether the microphone should stay warm. Timers, session notices and permission
 * callbacks feed a few flags, and changes to these run through updateMicReadiness, which decides
 * on the warm microphone from all of them together. Model loads run detached and report back
 * through the main queue, each tagged with a generation number so that results of a superseded
 * load are dropped. start() sets the watching and polling going, and problem() later reads the
 * published values to allow or refuse a dictation.
 */
#include "Talvoro/DictationReadiness.h"

#include <chrono>
#include <exception>
#include <utility>

#include "Platform/Concurrency/Cancellation.h"
#include "Platform/Errors/Error.h"
#include "Platform/Errors/URLError.h"
#include "Talvoro/DictationTime.h"
#include "Talvoro/ModelFailure.h"

namespace talvoro {

using platform::concurrency::DetachedTask;
using platform::concurrency::MainTask;
using platform::concurrency::Promise;
using platform::concurrency::RunLoopMode;
using platform::log::LogType;
using platform::microphonepermission::MicrophoneAuthorization;
using platform::workspace::WorkspaceNotice;

namespace {

// Whether a load ended because it was superseded or cancelled rather than failed.
bool isCancellation(const std::exception_ptr& error) {
    // A cancelled load can surface in two forms: as the CancellationError type caught here, or as
    // an error record in the URL domain with the cancelled code, tested below. Anything else
    // counts as a real failure.
    try {
        std::rethrow_exception(error);
    } catch (const platform::concurrency::CancellationError&) {
        return true;
    } catch (...) {
    }
    const platform::Error record = platform::Error::from(error);
    return record.matches(platform::kURLErrorDomain,
                          static_cast<long>(platform::URLErrorCode::cancelled));
}

}  // namespace

std::shared_ptr<DictationReadiness> DictationReadiness::create(
    const DictationDesktop& desktop, SettingsStore& settings, kit::AudioRecorder& recorder,
    HotkeyMonitor& hotkeys, std::shared_ptr<kit::Transcriber> transcriber) {
    return std::shared_ptr<DictationReadiness>(
        new DictationReadiness(desktop, settings, recorder, hotkeys, std::move(transcriber)));
}

DictationReadiness::DictationReadiness(const DictationDesktop& desktop, SettingsStore& settings,
                                       kit::AudioRecorder& recorder, HotkeyMonitor& hotkeys,
                                       std::shared_ptr<kit::Transcriber> transcriber)
    : desktop_(desktop),
      settings_(settings),
      recorder_(recorder),
      hotkeys_(hotkeys),
      transcriber_(std::move(transcriber)),
      micStatus_(desktop_.microphone.authorizationStatus()),
      accessibilityGranted_(desktop_.accessibility.isProcessTrusted()) {
    // loadDone_ starts out settled, so code that waits on loadDone() before the first load does
    // not wait for a load that was never begun.
    Promise<void> settled;
    settled.setValue();
    loadDone_ = settled.future();
}

double DictationReadiness::now() const {
    return dictationtime::absoluteNow(*desktop_.clock);
}

void DictationReadiness::start() {
    // The session is watched before the permissions are read again, so the recorder already has a
    // first warm or cold decision when the prompts below appear.
    watchForMicRelease();
    refreshPermissions();
    if (micStatus_.value() == MicrophoneAuthorization::notDetermined) {
        requestMicrophone();
    }
    if (!accessibilityGranted_.value()) {
        promptForAccessibility();
    }
    // In the default mode only: it pauses while a menu is open.
    permissionTimer_ = desktop_.mainQueue->schedule(
        RunLoopMode::defaultMode, std::chrono::seconds(2), std::chrono::seconds(2),
        [weak = weak_from_this(), queue = std::weak_ptr(desktop_.mainQueue)] {
            // The callback holds the queue and this object weakly, so the timer keeps neither
            // alive. The refresh itself is posted to the main queue.
            if (const auto mainQueue = queue.lock()) {
                mainQueue->async([weak] {
                    if (const auto self = weak.lock()) {
                        self->refreshPermissions();
                    }
                });
            }
        });
    loadModel(std::nullopt);
}

// The microphone is checked before the model, so a user lacking both hears about the permission
// first.
std::optional<std::string> DictationReadiness::problem() {
    switch (micStatus_.value()) {
        case MicrophoneAuthorization::notDetermined:
            requestMicrophone();
            return "Allow microphone access for Talvoro, then try again.";
        case MicrophoneAuthorization::denied:
        case MicrophoneAuthorization::restricted:
            return desktop_.hasTray
                       ? "Talvoro needs microphone access. Open Talvoro from the tray to fix it."
                       : "Talvoro needs microphone access. Open the Talvoro window to fix it.";
        case MicrophoneAuthorization::authorized:
            break;
    }
    // A model that became ready earlier is enough: a later load that is still running or has
    // failed does not block dictation. The state is looked at below just to choose the wording.
    if (hasUsableModel_.value()) {
        return std::nullopt;
    }
    if (modelState_.value().stateCase() == kit::TranscriberLoadState::Case::failed) {
        return "The speech model failed to load. Open Talvoro to retry.";
    }
    return "Talvoro is still getting the speech model ready.";
}

void DictationReadiness::userActive() {
    // Without this the flag would stay set until the next awayCheck, up to 5 s later, and the
    // microphone would stay cold meanwhile.
    if (userAway_) {
        userAway_ = false;
        updateMicReadiness(std::nullopt);
    }
}

void DictationReadiness::watchForMicRelease() {
    sessionNotices_ = desktop_.workspaceNotices.observe(
        *desktop_.mainQueue, [weak = weak_from_this()](WorkspaceNotice notice) {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            switch (notice) {
                case WorkspaceNotice::willSleep:
                    self->systemAsleep_ = true;
                    break;
                case WorkspaceNotice::didWake:
                    self->systemAsleep_ = false;
                    break;
                // Leaving the session and locking the screen share one flag, so whichever of the
                // two returning notices comes first clears it.
                case WorkspaceNotice::sessionDidResignActive:
                case WorkspaceNotice::screenIsLocked:
                    self->screenLocked_ = true;
                    break;
                case WorkspaceNotice::sessionDidBecomeActive:
                case WorkspaceNotice::screenIsUnlocked:
                    self->screenLocked_ = false;
                    break;
            }
            self->updateMicReadiness(std::nullopt);
        });
    // With a check every 5 s, a user idle for the 600 s of awayAfter is noticed as away at up to
    // about 605 s.
    awayTimer_ = dictationtime::mainTimer(*desktop_.mainQueue, weak_from_this(), 5, 5,
                                          [](DictationReadiness& self) { self.awayCheck(); });
    updateMicReadiness(std::nullopt);
}

void DictationReadiness::awayCheck() {
    const auto idle = desktop_.keys.secondsSinceLastInput();
    // When the time since the last input is unknown, the user counts as present.
    const bool away = idle && *idle >= awayAfter;
    if (away != userAway_) {
        userAway_ = away;
        updateMicReadiness(std::nullopt);
    }
}

// The recorder is told the full outcome each time, so callers need not know which condition
// changed. The parameter overrides the stored instant start setting for this one decision and is
// not remembered.
void DictationReadiness::updateMicReadiness(std::optional<bool> instantStart) {
    const bool instant = instantStart.value_or(settings_.value().instantStart);
    recorder_.setKeepWarm(instant && micStatus_.value() == MicrophoneAuthorization::authorized &&
                          !systemAsleep_ && !screenLocked_ && !userAway_);
}

// Values are assigned only when they differ, because observers hear every assignment and this runs
// every 2 s.
void DictationReadiness::refreshPermissions() {
    const MicrophoneAuthorization status = desktop_.microphone.authorizationStatus();
    if (status != micStatus_.value()) {
        micStatus_.set(status);
        updateMicReadiness(std::nullopt);
    }
    const bool trusted = desktop_.accessibility.isProcessTrusted();
    if (trusted != accessibilityGranted_.value()) {
        accessibilityGranted_.set(trusted);
        if (trusted) {
            // The tap can only be made with the permission.
            hotkeys_.reinstall();
        } else {
            // Losing the permission marks the tap as not ready here; gaining it leaves that to
            // setTapReady once the tap is installed.
            tapReady_.set(false);
        }
    }
}

void DictationReadiness::requestMicrophone() {
    if (micStatus_.value() != MicrophoneAuthorization::notDetermined) {
        // The system asks once; after that the user decides in the settings.
        openPrivacySettings("Privacy_Microphone");
        return;
    }
    // The answer passed to the callback is ignored. The status is read afresh on the main queue
    // instead, so the prompt and the poll update the state by the same path.
    desktop_.microphone.requestAccess(
        [weak = weak_from_this(), queue = std::weak_ptr(desktop_.mainQueue)](bool) {
            if (const auto mainQueue = queue.lock()) {
                mainQueue->async([weak] {
                    if (const auto self = weak.lock()) {
                        self->refreshPermissions();
                    }
                });
            }
        });
}

void DictationReadiness::promptForAccessibility() {
    if (desktop_.accessibility.isProcessTrusted()) {
        return;
    }
    // The system's request is made once per process; later calls open the settings pane instead,
    // unless setAskedForAccessibility clears the flag.
    if (askedForAccessibility_) {
        openPrivacySettings("Privacy_Accessibility");
        return;
    }
    askedForAccessibility_ = true;
    desktop_.accessibility.requestTrust();
}

void DictationReadiness::openPrivacySettings(std::string_view anchor) {
    // The opener refuses (and logs) an address without a well-formed scheme or one nothing
    // handles. The web address parser is no judge here: these addresses have no host.
    desktop_.addresses.open("x-apple.systempreferences:com.apple.preference.security?" +
                            std::string(anchor));
}

void DictationReadiness::loadModel(std::optional<kit::SpeechModel> model) {
    const kit::SpeechModel chosen = model.value_or(settings_.value().model);
    // The new number makes every earlier load stale at once, including reports already queued on
    // the main queue. Cancelling alone would not stop those.
    const std::int64_t generation =
        dictationtime::nextNumber(loadGeneration_, "the model loads ran out");
    if (loadTask_) {
        loadTask_->cancel();
    }
    // A failure of the previous load may still be waiting for its delayed display; it must not
    // cover the new load.
    failureShown_.cancel();
    // Read before the state is set to loading below, which would erase the trace of the failure.
    retrying_ = modelState_.value().stateCase() == kit::TranscriberLoadState::Case::failed;
    loadStartedAt_ = now();
    modelState_.set(kit::TranscriberLoadState::loading());

    auto progress = [weak = weak_from_this(), queue = std::weak_ptr(desktop_.mainQueue),
                     generation](const kit::TranscriberLoadState& state) {
        const auto mainQueue = queue.lock();
        if (!mainQueue) {
            return;
        }
        // The generation is compared on the main queue, when the report is handled, since a newer
        // load may begin after the report was posted.
        mainQueue->async([weak, generation, state] {
            const auto self = weak.lock();
            if (!self || generation != self->loadGeneration_) {
                return;
            }
            self->modelState_.set(state);
            if (state.stateCase() == kit::TranscriberLoadState::Case::ready &&
                !self->hasUsableModel_.value()) {
                self->hasUsableModel_.set(true);
            }
        });
    };
    // The task owns a share of the transcriber, so a load still running stays valid after this
    // object is gone.
    auto load = platform::concurrency::startDetached(
        [transcriber = transcriber_, chosen, progress = std::move(progress)] {
            transcriber->load(chosen, progress);
        });
    loadTask_ = load;
    loadDone_ = loadTask(weak_from_this(), desktop_.mainQueue, std::move(load), generation, chosen)
                    .start(desktop_.mainQueue);
}

// Static and given a weak pointer, so that a suspended wait does not keep the object alive. The
// queue is held strongly, since the coroutine resumes on it.
MainTask DictationReadiness::loadTask(std::weak_ptr<DictationReadiness> weak,
                                      std::shared_ptr<platform::concurrency::MainQueue> queue,
                                      DetachedTask<void> load, std::int64_t generation,
                                      kit::SpeechModel model) {
    std::exception_ptr error;
    try {
        co_await platform::concurrency::resumeOnMain(queue, load.future());
    } catch (...) {
        error = std::current_exception();
    }
    // A load the user replaced by choosing another model is never shown as failed.
    if (!error || isCancellation(error)) {
        co_return;
    }
    // Through the main queue, behind the progress reports the load made before it failed:
    // the wait may end before they have been handled, and a "loading" handled after the
    // failure would hide it for good.
    queue->async([weak, generation,
                  description = platform::Error::from(error).localizedDescription(),
                  text = modelFailureText(model.runsAs(), error)] {
        if (const auto self = weak.lock()) {
            self->loadFailed(generation, description, text);
        }
    });
}

void DictationReadiness::loadFailed(std::int64_t generation, const std::string& description,
                                    const std::string& text) {
    if (generation != loadGeneration_) {
        return;
    }
    log_.log(LogType::error, "Model load failed: " + description);
    // The generation is tested again inside, because this may run from a timer after another load
    // has begun.
    const auto show = [generation, text](DictationReadiness& self) {
        if (generation == self.loadGeneration_) {
            self.modelState_.set(kit::TranscriberLoadState::failed(text));
        }
    };
    // A retry that fails after 0.2 s shows its failure 0.8 s later, and one that fails after 1 s
    // or more shows it at once. A failure that was not a retry is never delayed.
    const double shownFor = now() - loadStartedAt_;
    if (retrying_ && shownFor < retryShownFor) {
        failureShown_ = dictationtime::mainTimer(*desktop_.mainQueue, weak_from_this(),
                                                 retryShownFor - shownFor, std::nullopt, show);
        return;
    }
    show(*this);
}

}  // namespace talvoro
