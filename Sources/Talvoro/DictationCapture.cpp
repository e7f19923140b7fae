/*
 * Turns hotkey events into recordings and hands each finished one to the delivery chain. A press
 * starts the recorder and puts the capture in `armed`; it moves on to `recording` or `handsFree`,
 * then to `tail`, and back to `idle`. What belongs to the capture under way sits in `current_`,
 * which `finishCapture()` moves into the chain and `discardCapture()` drops; both stop the
 * recorder and return to `idle`. Meanwhile a repeating timer cuts long recordings into parts, so
 * their transcription starts before the key comes up. Recorder reports carry a recording number
 * and are matched against the current capture, since they can arrive after it has ended.
 */
#include "Talvoro/DictationCapture.h"

#include <limits>
#include <span>
#include <utility>

#include "Platform/Concurrency/DetachedTask.h"
#include "Platform/Errors/Error.h"
#include "Platform/Text/NumberFormatting.h"
#include "Talvoro/DictationTime.h"
#include "TalvoroKit/AudioAnalysis.h"

namespace talvoro {

using dictationtime::fatal;
using dictationtime::milliseconds;
using dictationtime::reaches;
using platform::concurrency::MainTimer;
using platform::log::LogType;

namespace {

// Sample counts divided by this give seconds: the 80000 samples read in `tailCheck()` are 5 s.
constexpr int kSampleRate = 16000;

// A part is never cut in its first 8.4 s.
constexpr double kSegmentEarliest = 8.4;

// Silence is judged through this one measure, so a part, a remainder and a whole recording are
// compared with `silenceThreshold` on the same scale.
float peak(std::span<const float> samples) {
    return kit::AudioAnalysis::peakWindowRMS(samples, kSampleRate);
}

std::string describe(const std::exception_ptr& error) {
    return platform::Error::from(error).localizedDescription();
}

}  // namespace

// The timers take `weak_from_this()`, which stays empty until a `shared_ptr` owns the object, so
// the capture has to be created through one.
std::shared_ptr<DictationCapture> DictationCapture::create(const DictationDesktop& desktop,
                                                           const Components& components) {
    return std::shared_ptr<DictationCapture>(new DictationCapture(desktop, components));
}

DictationCapture::DictationCapture(const DictationDesktop& desktop, const Components& components)
    : desktop_(desktop),
      settings_(components.settings),
      recorder_(components.recorder),
      hotkeys_(components.hotkeys),
      hud_(components.hud),
      sounds_(components.sounds),
      paster_(components.paster),
      watcher_(components.watcher),
      recordings_(components.recordings),
      transcriber_(components.transcriber),
      readiness_(components.readiness),
      deliveries_(components.deliveries) {}

// Must run on the same time line as the hotkey events' times, because the two are subtracted from
// each other.
double DictationCapture::now() const {
    return dictationtime::absoluteNow(*desktop_.clock);
}

std::int64_t DictationCapture::newDictationID() {
    return dictationtime::nextNumber(nextID_, "the dictation numbers ran out");
}

template <typename Body>
MainTimer DictationCapture::after(double delay, Body body) {
    return mainTimer(delay, std::nullopt, std::move(body));
}

// The timer gets only a weak pointer to this object, so a pending timer does not keep the capture
// alive.
template <typename Body>
MainTimer DictationCapture::mainTimer(double delay, std::optional<double> repeating, Body body) {
    return dictationtime::mainTimer(*desktop_.mainQueue, weak_from_this(), delay, repeating,
                                    std::move(body));
}

// Call after the state or the chain's work changes. Waiting deliveries count as busy even with no
// capture, the one case in which `cancel()` still has work to do while idle.
void DictationCapture::updateBusy() {
    const bool busy = state_.value() != State::idle || deliveries_.hasWork();
    hotkeys_.updateShared([busy](HotkeyMonitor::Shared& shared) { shared.busy = busy; });
}

void DictationCapture::play(const char* sound) {
    if (settings_.value().playSounds) {
        sounds_.play(sound);
    }
}

void DictationCapture::handle(const HotkeyMonitor::Event& event) {
    using Kind = HotkeyMonitor::Event::Kind;
    switch (event.kind) {
        case Kind::pressed:
            press(event.time);
            break;
        case Kind::released:
            release(event.time);
            break;
        case Kind::escape:
            cancel(std::nullopt);
            break;
        case Kind::chord:
            chord();
            break;
        case Kind::timedOut:
            cancel("Stopped: the key was held for 15 minutes.");
            break;
    }
}

// The order of the checks matters: hands-free and the second tap continue the capture under way, a
// tail is closed to make room, and only then may a new capture start.
void DictationCapture::press(double time) {
    // A press only announces the stop; the release carries it out. In between, `chord()` can still
    // withdraw it if the key turns out to belong to a shortcut.
    if (state_.value() == State::handsFree) {
        stopOnRelease_ = true;
        return;
    }
    // The recorder has been running since the first tap, so the hands-free recording continues
    // that one and keeps its `pressedAt` and application.
    if (current_ && current_->awaitingSecondTap) {
        tapExpiry_.cancel();
        current_->awaitingSecondTap = false;
        latchHandsFree(time);
        return;
    }
    // Speaking again during the tail ends the tail early. `finishCapture()` sets the state to
    // idle, so this same press goes on to start the next capture.
    if (state_.value() == State::tail) {
        finishCapture();
    }
    if (state_.value() != State::idle) {
        return;
    }
    if (const auto problem = readiness_.problem()) {
        scheduleNotice(*problem, time);
        return;
    }
    readiness_.userActive();

    // Recording begins with the press and not with `activate()`, so words spoken before the
    // activation are not lost. The number returned ties later reports from the recorder to this
    // capture.
    const std::int64_t recording = recorder_.start();
    CaptureContext context;
    context.id = newDictationID();
    context.pressedAt = time;
    context.app = desktop_.workspace.frontmostApplication();
    context.recording = recording;
    current_ = std::move(context);
    state_.set(State::armed);
    updateBusy();
    hud_.showListening(false);
    // Runs off the main thread, with its own `shared_ptr` to keep the transcriber alive until the
    // call returns.
    platform::concurrency::startDetached([transcriber = transcriber_] { transcriber->prewarm(); });
    startSegmentTimer();
    // From the press's own time, so that the activation falls 0.15 s after the key went down
    // however late the event reached the main thread.
    activation_ = after(time + soundDelay - now(), [](DictationCapture& self) { self.activate(); });
}

// Reached from the timer, or directly from `release()` when that timer has not fired yet. The
// state check makes a late call do nothing.
void DictationCapture::activate() {
    if (state_.value() != State::armed) {
        return;
    }
    state_.set(State::recording);
    // Without audio yet the cue waits, and `micLive()` plays it once the first audio is reported.
    if (current_ && current_->micLive) {
        playStartCue();
    }
    if (settings_.value().restoreClipboard) {
        paster_.prepare();
    }
}

// Called both on activation and on first audio; `cuePlayed` keeps it to one cue, at whichever
// comes later.
void DictationCapture::playStartCue() {
    if (!current_ || current_->cuePlayed) {
        return;
    }
    current_->cuePlayed = true;
    play("Tink");
}

void DictationCapture::release(double time) {
    // A tap never shows a readiness notice. Without a capture (the press found the dictation
    // not ready, or the recorder failed at once) the time since the press counts as 0, so the
    // release withdraws the notice that press scheduled.
    const double sincePress = current_ ? time - current_->pressedAt : 0;
    if (pendingNotice_.isScheduled() && !reaches(sincePress, minimumHold)) {
        pendingNotice_.cancel();
    }

    // Two releases matter here. The one ending the latching press stops the dictation only if the
    // key was held for at least `latchHold`; after a short tap, listening goes on. Later, a
    // release stops it if `press()` set `stopOnRelease_`.
    if (state_.value() == State::handsFree) {
        if (latchPressAt_) {
            const double held = time - *latchPressAt_;
            latchPressAt_.reset();
            if (reaches(held, latchHold)) {
                beginTail(time);
            }
        } else if (stopOnRelease_) {
            stopOnRelease_ = false;
            beginTail(time);
        }
        return;
    }
    if (!current_) {
        return;
    }
    const State captureState = state_.value();
    if ((captureState != State::armed && captureState != State::recording) ||
        current_->awaitingSecondTap) {
        return;
    }
    activation_.cancel();
    if (!reaches(time - current_->pressedAt, minimumHold)) {
        // The state and the recorder stay as they are while the second tap is awaited. If none
        // comes within `doubleTapWindow`, the capture is discarded without being offered for
        // another try.
        if (settings_.value().doubleTapHandsFree) {
            current_->awaitingSecondTap = true;
            tapExpiry_ = after(doubleTapWindow, [](DictationCapture& self) {
                if (self.current_ && self.current_->awaitingSecondTap) {
                    self.discardCapture(false);
                }
            });
        } else {
            discardCapture(false);
        }
        return;
    }
    // Placed after the tap check, so that a mere tap leaves a running watch alone.
    watcher_.finishNow();
    // Still armed means the activation timer had not fired; its steps are made up for here so that
    // the cue and the clipboard preparation are not skipped.
    if (state_.value() == State::armed) {
        activate();
    }
    beginTail(time);
}

void DictationCapture::latchHandsFree(double pressedAt) {
    activation_.cancel();
    state_.set(State::handsFree);
    latchPressAt_ = pressedAt;
    stopOnRelease_ = false;
    watcher_.finishNow();
    hud_.showListening(true);
    if (current_) {
        // Hands-free counts as a new stretch, so the cue may sound again even if it already played
        // for the first tap.
        current_->cuePlayed = false;
        if (current_->micLive) {
            playStartCue();
        }
    }
    if (settings_.value().restoreClipboard) {
        paster_.prepare();
    }
    // Upper limit for a dictation nobody stops. It ends like a normal release, so the recording is
    // still delivered.
    handsFreeTimer_ = after(maxHandsFree, [](DictationCapture& self) {
        if (self.state_.value() == State::handsFree) {
            self.beginTail(self.now());
        }
    });
}

// The key became part of a shortcut. How much is undone depends on how far the capture has come: a
// tail runs on to its delivery, an armed capture vanishes silently, and a recording is cancelled
// with sound and may be offered again.
void DictationCapture::chord() {
    switch (state_.value()) {
        case State::idle:
        case State::tail:
            pendingNotice_.cancel();
            break;
        case State::armed:
            pendingNotice_.cancel();
            activation_.cancel();
            discardCapture(false);
            break;
        case State::recording:
            cancel(std::nullopt);
            break;
        case State::handsFree:
            // No latch time means the latching press was already released, so this chord comes
            // from a later press and the dictation goes on. Otherwise the latching press itself
            // was the shortcut, and the capture it started is dropped.
            if (!latchPressAt_) {
                // The press became a shortcut, so its release does not end the dictation.
                stopOnRelease_ = false;
            } else {
                latchPressAt_.reset();
                discardCapture(false);
            }
            break;
    }
}

// Only a capture past `armed` is passed on as worth keeping. With no capture under way, the same
// request applies to the dictations waiting in the chain.
void DictationCapture::cancel(std::optional<std::string> notice) {
    pendingNotice_.cancel();
    activation_.cancel();
    tailTimer_.cancel();
    stopOnRelease_ = false;
    switch (state_.value()) {
        case State::recording:
        case State::handsFree:
        case State::tail:
            discardCapture(true);
            play("Funk");
            break;
        case State::armed:
            discardCapture(false);
            break;
        case State::idle:
            if (deliveries_.hasWork()) {
                // Their transcriptions run on, but nothing of them is pasted.
                deliveries_.cancelWaiting();
                hud_.hide();
                play("Funk");
            }
            break;
    }
    // The state is idle after every branch above, so the notice is shown at once instead of being
    // queued.
    if (notice) {
        notify(*notice, 2.5);
    }
    updateBusy();
}

// `keep` allows the recording to be offered for another try; it happens only if the audio is also
// long and loud enough.
void DictationCapture::discardCapture(bool keep) {
    std::vector<float> samples = recorder_.stop().samples;
    // The parts can be cancelled even when the recording is kept, because `samples` holds all of
    // it, including what was already cut.
    if (current_) {
        for (const auto& part : current_->segments) {
            part.cancel();
        }
    }
    current_.reset();
    state_.set(State::idle);
    segmentTimer_.cancel();
    tailTimer_.cancel();
    handsFreeTimer_.cancel();
    tapExpiry_.cancel();
    latchPressAt_.reset();
    stopOnRelease_ = false;

    const bool worthKeeping =
        static_cast<double>(samples.size()) / kSampleRate >= keepCancelledAfter &&
        peak(samples) >= silenceThreshold;
    if (keep && worthKeeping) {
        deliveries_.offer(FailedDictation{std::move(samples), desktop_.clock->now(), "Cancelled",
                                          true, std::nullopt});
        // Held back until the panel has been brought in line below, which would otherwise
        // hide it the moment it is shown.
        queuedNotice_.emplace("Cancelled. \"Transcribe Cancelled Dictation\" in " +
                                  desktop_.menuPlace() + " brings it back.",
                              2.5);
    }
    updateBusy();
    // Earlier dictations may still be in the chain, and the panel goes back to showing them.
    if (deliveries_.hasWork()) {
        hud_.show(HUDModel::Phase::transcribing());
    } else {
        hud_.hide();
    }
    flushNotice();
}

// The recorder keeps running through the tail so that a last word spoken while the key comes up is
// not cut off. `releasedAt` takes the event's time, while the tail's own limits count from now.
void DictationCapture::beginTail(double time) {
    if (!current_) {
        return;
    }
    handsFreeTimer_.cancel();
    stopOnRelease_ = false;
    latchPressAt_.reset();
    current_->releasedAt = time;
    state_.set(State::tail);
    hud_.show(HUDModel::Phase::transcribing());
    tailStartCount_ = recorder_.capturedSampleCount();
    tailStartedAt_ = now();
    tailQuietTested_ = false;
    tailTimer_ = mainTimer(0.02, 0.02, [](DictationCapture& self) { self.tailCheck(); });
}

void DictationCapture::tailCheck() {
    if (state_.value() != State::tail) {
        return;
    }
    const std::int64_t growth = recorder_.capturedSampleCount() - tailStartCount_;
    const double elapsed = now() - tailStartedAt_;
    // Waits for audio that arrived after the release, or for 0.15 s if none does, so the test does
    // not judge only what was there before.
    if (!tailQuietTested_ && (growth > 0 || reaches(elapsed, 0.15))) {
        // Once per tail: when the last 0.2 s were already quiet against the last 5 s, the
        // speaker had stopped and no tail is needed.
        tailQuietTested_ = true;
        const auto last = recorder_.recentSamples(tailSamples);
        const auto context = recorder_.recentSamples(80000);
        const float quiet =
            kit::AudioAnalysis::quietLevel(kit::AudioAnalysis::windowLevels(context, kSampleRate));
        // With a quiet level of 0.010, a last stretch peaking below 0.012 ends the tail. The
        // comparison is strict, so a quiet level of 0 does not end it here and the limits below
        // decide.
        if (peak(last) < 1.2f * quiet) {
            finishCapture();
        }
    } else if (growth >= tailSamples || reaches(elapsed, maxTailWait)) {
        // Enough new audio ends the tail; the time limit ends it when the recorder delivers too
        // little.
        finishCapture();
    }
}

// Does nothing but stop two timers unless a tail is under way. The state becomes idle before
// anything is queued or notified, so notices from here are shown directly.
void DictationCapture::finishCapture() {
    tailTimer_.cancel();
    segmentTimer_.cancel();
    if (state_.value() != State::tail || !current_) {
        return;
    }
    auto recording = recorder_.stop();
    CaptureContext context = std::move(*current_);
    context.capturedAt = now();
    current_.reset();
    state_.set(State::idle);

    const auto& samples = recording.samples;
    if (peak(samples) >= silenceThreshold) {
        const auto count = static_cast<std::int64_t>(samples.size());
        // What the segment timer has not cut yet: with 160000 of 200000 samples committed, the
        // last 40000, or 2.5 s.
        std::vector<float> remainder;
        if (context.committed < count) {
            remainder.assign(samples.begin() + context.committed, samples.end());
        }
        // A silent remainder after earlier parts gets no part of its own.
        if (context.segments.empty() || peak(remainder) >= silenceThreshold) {
            context.segments.push_back(deliveries_.startPart(std::move(remainder)));
        }
        // Has to come before `enqueue()`, which moves the samples away; `samples` is only a
        // reference to them.
        std::optional<std::string> file;
        if (settings_.value().keepRecordings) {
            file = recordings_.save(samples);
        }
        deliveries_.enqueue(std::move(context), std::move(recording.samples), recording.interrupted,
                            std::move(file));
        play("Pop");
        return;
    }

    for (const auto& part : context.segments) {
        part.cancel();
    }
    // Separates a silent recording from one whose first audio never arrived. The number of the
    // latter is remembered, so that an error reported for it after this point still reaches the
    // user.
    if (context.micLive) {
        if (!deliveries_.hasWork()) {
            notify("Didn't hear anything. Check the microphone.", 2.5);
        }
    } else {
        unstartedRecording_ = context.recording;
        notify("The microphone was still starting. Try again.", 2.5);
    }
    updateBusy();
    play("Pop");
}

void DictationCapture::startSegmentTimer() {
    segmentTimer_ = mainTimer(0.5, 0.5, [](DictationCapture& self) { self.cutSegmentIfReady(); });
}

// Cuts nothing while armed, when the press may still be a tap, nor in the tail, whose remainder
// `finishCapture()` takes.
void DictationCapture::cutSegmentIfReady() {
    const State captureState = state_.value();
    if ((captureState != State::recording && captureState != State::handsFree) || !current_) {
        return;
    }
    const double uncommitted =
        static_cast<double>(recorder_.capturedSampleCount() - current_->committed) / kSampleRate;
    if (uncommitted < segmentAfter) {
        return;
    }
    std::vector<float> samples = recorder_.samples(current_->committed);
    // Once `segmentForceAfter` seconds are uncommitted, the search is told to force a cut; before
    // that it may find none, and the next tick tries again with more audio.
    const auto split = kit::AudioAnalysis::splitPoint(
        samples, kSegmentEarliest, segmentMinPause, uncommitted >= segmentForceAfter, kSampleRate);
    if (!split || split->offset < 1) {
        return;
    }
    // Written as a subtraction because adding first could itself overflow.
    if (split->offset > static_cast<std::int64_t>(samples.size()) ||
        current_->committed > std::numeric_limits<std::int64_t>::max() - split->offset) {
        fatal("a part was cut beyond the recording");
    }
    samples.resize(static_cast<std::size_t>(split->offset));
    // The offset counts from the last cut: 160000 committed plus an offset of 144000 gives 304000,
    // a part of 9.0 s. Advancing before the silence check keeps a silent part from being examined
    // again.
    current_->committed += split->offset;
    const double length = static_cast<double>(samples.size()) / kSampleRate;
    if (peak(samples) < silenceThreshold) {
        // A silent part lies inside a gap between words: its length and its pause widen the
        // pause after the part before it, so the join still sees one long gap there.
        if (!current_->pauses.empty()) {
            // A pause of 0.6 s followed by a silent 9.0 s part with a 0.5 s pause becomes 10.1 s.
            // Silence before the first part has no pause to widen and is simply dropped.
            current_->pauses.back() += length + split->pause;
        }
        return;
    }
    current_->segments.push_back(deliveries_.startPart(std::move(samples)));
    // Pushed together with the part, so that `pauses[i]` is the gap after `segments[i]`.
    current_->pauses.push_back(split->pause);
    log_.log(LogType::defaultType,
             "Queued a " + platform::text::fixedDecimal(length, 1) + "s part while recording");
}

void DictationCapture::micLive(const kit::AudioRecorder::LiveInfo& info) {
    if (!current_ || current_->recording != info.recording) {
        return;
    }
    current_->micLive = true;
    log_.log(LogType::defaultType, std::string("Mic ") + (info.warm ? "unmuted" : "started cold") +
                                       " " + std::to_string(milliseconds(info.readyAfter)) +
                                       "ms after the press; first audio reached the app " +
                                       std::to_string(milliseconds(now() - current_->pressedAt)) +
                                       "ms after the key went down");
    // While armed the cue is left to `activate()`; in the tail it would come too late.
    if (state_.value() == State::recording || state_.value() == State::handsFree) {
        playStartCue();
    }
}

// During a capture only its own recording's failure counts, and parts already cut are dropped with
// it. While idle, only the recording noted in `unstartedRecording_` is still reported.
void DictationCapture::recorderFailed(std::int64_t recording, std::exception_ptr error) {
    const std::string message = describe(error);
    if (state_.value() != State::idle) {
        if (!current_ || current_->recording != recording) {
            return;
        }
        // Copied first because `discardCapture()` resets `current_` and the state.
        const bool wasArmed = state_.value() == State::armed;
        const bool waitingForSecondTap = current_->awaitingSecondTap;
        const double pressedAt = current_->pressedAt;
        activation_.cancel();
        discardCapture(false);
        // The press was already a tap, and taps show no notice.
        if (waitingForSecondTap) {
            return;
        }
        if (wasArmed) {
            // Withdrawn like a readiness notice if the press turns out to be a tap.
            scheduleNotice(message, pressedAt);
        } else {
            notify(message, 2.5);
        }
        return;
    }
    if (unstartedRecording_ == recording) {
        unstartedRecording_.reset();
        notify(message, 2.5);
    }
}

// There is room for one held notice; a newer one replaces it.
void DictationCapture::notify(const std::string& text, double duration) {
    if (state_.value() != State::idle) {
        queuedNotice_.emplace(text, duration);
        return;
    }
    hud_.notice(text, duration);
}

void DictationCapture::flushNotice() {
    if (state_.value() != State::idle || !queuedNotice_) {
        return;
    }
    const auto [text, duration] = std::move(*queuedNotice_);
    // Emptied before showing, so the notice appears only once.
    queuedNotice_.reset();
    hud_.notice(text, duration);
}

// Waits until the press has lasted `minimumHold`, counted from the press itself: if 0.1 s have
// already passed, the delay is 0.1 s shorter. A release before then withdraws the notice.
void DictationCapture::scheduleNotice(const std::string& text, double pressedAt) {
    pendingNotice_.cancel();
    pendingNotice_ = after(pressedAt + minimumHold - now(), [text](DictationCapture& self) {
        self.pendingNotice_.cancel();
        self.notify(text, 2.5);
    });
}

}  // namespace talvoro
