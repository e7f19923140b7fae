#include "Talvoro/AppModel.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <span>
#include <utility>

#include "Platform/Errors/Error.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Text/UTF16.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/AppPaths.h"
#include "Talvoro/CorrectionStretch.h"
#include "Talvoro/DictationTime.h"
#include "Talvoro/KnownWords.h"
#include "TalvoroKit/AudioAnalysis.h"
#include "TalvoroKit/LearningState.h"
#include "TalvoroKit/TextPostProcessor.h"
#include "TalvoroKit/VocabularyLearner.h"

namespace talvoro {

using dictationtime::fatal;
using dictationtime::milliseconds;
using dictationtime::nextNumber;
using dictationtime::reaches;
using platform::concurrency::Future;
using platform::concurrency::MainTask;
using platform::concurrency::MainTimer;
using platform::concurrency::Promise;
using platform::log::LogType;

namespace {

constexpr int kSampleRate = 16000;

// A part is never cut in its first 8.4 s.
constexpr double kSegmentEarliest = 8.4;

float peak(std::span<const float> samples) {
    return kit::AudioAnalysis::peakWindowRMS(samples, kSampleRate);
}

std::string describe(const std::exception_ptr& error) {
    return platform::Error::from(error).localizedDescription();
}

std::string normalized(std::string_view text) {
    return platform::text::utf8(correction::normalize(platform::text::utf16(text)));
}

// The stored fields of two vocabularies, element by element; identifiers are not stored.
bool sameVocabulary(const std::vector<kit::VocabularyEntry>& a,
                    const std::vector<kit::VocabularyEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.term == y.term && x.soundsLike == y.soundsLike && x.learned == y.learned;
    });
}

}  // namespace

// --- Creation ---

std::shared_ptr<AppModel> AppModel::create(SettingsStore& settings, HistoryStore& history,
                                           Desktop desktop) {
    return std::shared_ptr<AppModel>(new AppModel(settings, history, std::move(desktop)));
}

AppModel::AppModel(SettingsStore& settings, HistoryStore& history, Desktop desktop)
    : desktop_(std::move(desktop)),
      isKnownWord_(makeKnownWordPredicate(desktop_.spellChecker)),
      settings_(settings),
      history_(history),
      hud_(std::make_unique<HUDController>(desktop_.display, *desktop_.mainQueue)),
      sounds_(std::make_unique<Sounds>(desktop_.soundPlayer, desktop_.clock)),
      transcriber_(desktop_.transcriberEngine
                       ? std::make_shared<kit::Transcriber>(desktop_.transcriberEngine)
                       : std::make_shared<kit::Transcriber>()),
      recorder_(std::make_unique<kit::AudioRecorder>(desktop_.audioCapture, desktop_.mainQueue)),
      hotkeys_(std::make_unique<HotkeyMonitor>(desktop_.keys, *desktop_.mainQueue, desktop_.clock)),
      paster_(std::make_unique<Paster>(desktop_.pasteboard, desktop_.accessibility, desktop_.keys,
                                       desktop_.workspace, *desktop_.mainQueue)),
      watcher_(std::make_unique<CorrectionWatcher>(desktop_.accessibility, desktop_.workspace,
                                                   *desktop_.mainQueue, desktop_.clock)),
      recordings_(std::make_unique<KeptRecordings>(AppPaths::recordings(), desktop_.clock)),
      deliveries_(DeliveryChain::create(desktop_, settings, history, transcriber_, *hud_, *paster_,
                                        *watcher_, *recordings_, isKnownWord_)),
      readiness_(
          DictationReadiness::create(desktop_, settings, *recorder_, *hotkeys_, transcriber_)) {
    Promise<void> settled;
    settled.setValue();
    vocabularyDone_ = settled.future();
    // The chain is the controller's own and never outlives it.
    deliveries_->capturing = [this] { return capture_.value() != Capture::idle; };
    deliveries_->notify = [this](const std::string& text, double seconds) {
        notify(text, seconds);
    };
    deliveries_->onBusyChanged = [this] { updateBusy(); };
    deliveries_->onSettled = [this] { flushNotice(); };
}

AppModel::~AppModel() = default;

double AppModel::now() const {
    return dictationtime::absoluteNow(*desktop_.clock);
}

template <typename Body>
MainTimer AppModel::after(double delay, Body body) {
    return mainTimer(delay, std::nullopt, std::move(body));
}

template <typename Body>
MainTimer AppModel::mainTimer(double delay, std::optional<double> repeating, Body body) {
    return dictationtime::mainTimer(*desktop_.mainQueue, weak_from_this(), delay, repeating,
                                    std::move(body));
}

void AppModel::updateBusy() {
    const bool busy = capture_.value() != Capture::idle || deliveries_->hasWork();
    hotkeys_->updateShared([busy](HotkeyMonitor::Shared& shared) { shared.busy = busy; });
}

AppModel::Phase AppModel::phase() const {
    if (capture_.value() != Capture::idle) {
        return Phase::listening;
    }
    return deliveries_->jobsInFlight().value() >= 1 ? Phase::transcribing : Phase::idle;
}

void AppModel::play(const char* sound) {
    if (settings_.value().playSounds) {
        sounds_->play(sound);
    }
}

// --- The capture state machine ---

void AppModel::handle(const HotkeyMonitor::Event& event) {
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

void AppModel::press(double time) {
    if (capture_.value() == Capture::handsFree) {
        stopOnRelease_ = true;
        return;
    }
    if (current_ && current_->awaitingSecondTap) {
        tapExpiry_.cancel();
        current_->awaitingSecondTap = false;
        latchHandsFree(time);
        return;
    }
    if (capture_.value() == Capture::tail) {
        finishCapture();
    }
    if (capture_.value() != Capture::idle) {
        return;
    }
    if (const auto problem = readiness_->problem()) {
        scheduleNotice(*problem, time);
        return;
    }
    readiness_->userActive();

    const std::int64_t recording = recorder_->start();
    CaptureContext context;
    context.id = nextNumber(nextID_, "the dictation numbers ran out");
    context.pressedAt = time;
    context.app = desktop_.workspace.frontmostApplication();
    context.recording = recording;
    current_ = std::move(context);
    capture_.set(Capture::armed);
    updateBusy();
    hud_->showListening(false);
    platform::concurrency::startDetached([transcriber = transcriber_] { transcriber->prewarm(); });
    startSegmentTimer();
    // From the press's own time, so that the activation falls 0.15 s after the key went down
    // however late the event reached the main thread.
    activation_ = after(time + soundDelay - now(), [](AppModel& self) { self.activate(); });
}

void AppModel::activate() {
    if (capture_.value() != Capture::armed) {
        return;
    }
    capture_.set(Capture::recording);
    if (current_ && current_->micLive) {
        playStartCue();
    }
    if (settings_.value().restoreClipboard) {
        paster_->prepare();
    }
}

void AppModel::playStartCue() {
    if (!current_ || current_->cuePlayed) {
        return;
    }
    current_->cuePlayed = true;
    play("Tink");
}

void AppModel::release(double time) {
    // A tap never shows a readiness notice. Without a capture (the press found the dictation
    // not ready, or the recorder failed at once) the time since the press counts as 0, so the
    // release withdraws the notice that press scheduled.
    const double sincePress = current_ ? time - current_->pressedAt : 0;
    if (pendingNotice_.isScheduled() && !reaches(sincePress, minimumHold)) {
        pendingNotice_.cancel();
    }

    if (capture_.value() == Capture::handsFree) {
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
    const Capture state = capture_.value();
    if ((state != Capture::armed && state != Capture::recording) || current_->awaitingSecondTap) {
        return;
    }
    activation_.cancel();
    if (!reaches(time - current_->pressedAt, minimumHold)) {
        if (settings_.value().doubleTapHandsFree) {
            current_->awaitingSecondTap = true;
            tapExpiry_ = after(doubleTapWindow, [](AppModel& self) {
                if (self.current_ && self.current_->awaitingSecondTap) {
                    self.discardCapture(false);
                }
            });
        } else {
            discardCapture(false);
        }
        return;
    }
    watcher_->finishNow();
    if (capture_.value() == Capture::armed) {
        activate();
    }
    beginTail(time);
}

void AppModel::latchHandsFree(double pressedAt) {
    activation_.cancel();
    capture_.set(Capture::handsFree);
    latchPressAt_ = pressedAt;
    stopOnRelease_ = false;
    watcher_->finishNow();
    hud_->showListening(true);
    if (current_) {
        current_->cuePlayed = false;
        if (current_->micLive) {
            playStartCue();
        }
    }
    if (settings_.value().restoreClipboard) {
        paster_->prepare();
    }
    handsFreeTimer_ = after(maxHandsFree, [](AppModel& self) {
        if (self.capture_.value() == Capture::handsFree) {
            self.beginTail(self.now());
        }
    });
}

void AppModel::chord() {
    switch (capture_.value()) {
        case Capture::idle:
        case Capture::tail:
            pendingNotice_.cancel();
            break;
        case Capture::armed:
            pendingNotice_.cancel();
            activation_.cancel();
            discardCapture(false);
            break;
        case Capture::recording:
            cancel(std::nullopt);
            break;
        case Capture::handsFree:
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

void AppModel::cancel(std::optional<std::string> notice) {
    pendingNotice_.cancel();
    activation_.cancel();
    tailTimer_.cancel();
    stopOnRelease_ = false;
    switch (capture_.value()) {
        case Capture::recording:
        case Capture::handsFree:
        case Capture::tail:
            discardCapture(true);
            play("Funk");
            break;
        case Capture::armed:
            discardCapture(false);
            break;
        case Capture::idle:
            if (deliveries_->hasWork()) {
                // Their transcriptions run on, but nothing of them is pasted.
                deliveries_->cancelWaiting();
                hud_->hide();
                play("Funk");
            }
            break;
    }
    if (notice) {
        notify(*notice, 2.5);
    }
    updateBusy();
}

void AppModel::discardCapture(bool keep) {
    std::vector<float> samples = recorder_->stop().samples;
    if (current_) {
        for (const auto& part : current_->segments) {
            part.cancel();
        }
    }
    current_.reset();
    capture_.set(Capture::idle);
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
        deliveries_->offer(FailedDictation{std::move(samples), desktop_.clock->now(), "Cancelled",
                                           true, std::nullopt});
        // Held back until the panel has been brought in line below, which would otherwise
        // hide it the moment it is shown.
        queuedNotice_.emplace("Cancelled. \"Transcribe Cancelled Dictation\" in " +
                                  desktop_.menuPlace() + " brings it back.",
                              2.5);
    }
    updateBusy();
    if (deliveries_->hasWork()) {
        hud_->show(HUDModel::Phase::transcribing());
    } else {
        hud_->hide();
    }
    flushNotice();
}

void AppModel::beginTail(double time) {
    if (!current_) {
        return;
    }
    handsFreeTimer_.cancel();
    stopOnRelease_ = false;
    latchPressAt_.reset();
    current_->releasedAt = time;
    capture_.set(Capture::tail);
    hud_->show(HUDModel::Phase::transcribing());
    tailStartCount_ = recorder_->capturedSampleCount();
    tailStartedAt_ = now();
    tailQuietTested_ = false;
    tailTimer_ = mainTimer(0.02, 0.02, [](AppModel& self) { self.tailCheck(); });
}

void AppModel::tailCheck() {
    if (capture_.value() != Capture::tail) {
        return;
    }
    const std::int64_t growth = recorder_->capturedSampleCount() - tailStartCount_;
    const double elapsed = now() - tailStartedAt_;
    if (!tailQuietTested_ && (growth > 0 || reaches(elapsed, 0.15))) {
        // Once per tail: when the last 0.2 s were already quiet against the last 5 s, the
        // speaker had stopped and no tail is needed.
        tailQuietTested_ = true;
        const auto last = recorder_->recentSamples(tailSamples);
        const auto context = recorder_->recentSamples(80000);
        const float quiet =
            kit::AudioAnalysis::quietLevel(kit::AudioAnalysis::windowLevels(context, kSampleRate));
        if (peak(last) < 1.2f * quiet) {
            finishCapture();
        }
    } else if (growth >= tailSamples || reaches(elapsed, maxTailWait)) {
        finishCapture();
    }
}

void AppModel::finishCapture() {
    tailTimer_.cancel();
    segmentTimer_.cancel();
    if (capture_.value() != Capture::tail || !current_) {
        return;
    }
    auto recording = recorder_->stop();
    CaptureContext context = std::move(*current_);
    context.capturedAt = now();
    current_.reset();
    capture_.set(Capture::idle);

    const auto& samples = recording.samples;
    if (peak(samples) >= silenceThreshold) {
        const auto count = static_cast<std::int64_t>(samples.size());
        std::vector<float> remainder;
        if (context.committed < count) {
            remainder.assign(samples.begin() + context.committed, samples.end());
        }
        // A silent remainder after earlier parts gets no part of its own.
        if (context.segments.empty() || peak(remainder) >= silenceThreshold) {
            context.segments.push_back(deliveries_->startPart(std::move(remainder)));
        }
        std::optional<std::string> file;
        if (settings_.value().keepRecordings) {
            file = recordings_->save(samples);
        }
        deliveries_->enqueue(std::move(context), std::move(recording.samples),
                             recording.interrupted, std::move(file));
        play("Pop");
        return;
    }

    for (const auto& part : context.segments) {
        part.cancel();
    }
    if (context.micLive) {
        if (!deliveries_->hasWork()) {
            notify("Didn't hear anything. Check the microphone.", 2.5);
        }
    } else {
        unstartedRecording_ = context.recording;
        notify("The microphone was still starting. Try again.", 2.5);
    }
    updateBusy();
    play("Pop");
}

// --- Parts, transcription jobs and delivery ---

void AppModel::startSegmentTimer() {
    segmentTimer_ = mainTimer(0.5, 0.5, [](AppModel& self) { self.cutSegmentIfReady(); });
}

void AppModel::cutSegmentIfReady() {
    const Capture state = capture_.value();
    if ((state != Capture::recording && state != Capture::handsFree) || !current_) {
        return;
    }
    const double uncommitted =
        static_cast<double>(recorder_->capturedSampleCount() - current_->committed) / kSampleRate;
    if (uncommitted < segmentAfter) {
        return;
    }
    std::vector<float> samples = recorder_->samples(current_->committed);
    const auto split = kit::AudioAnalysis::splitPoint(
        samples, kSegmentEarliest, segmentMinPause, uncommitted >= segmentForceAfter, kSampleRate);
    if (!split || split->offset < 1) {
        return;
    }
    if (split->offset > static_cast<std::int64_t>(samples.size()) ||
        current_->committed > std::numeric_limits<std::int64_t>::max() - split->offset) {
        fatal("a part was cut beyond the recording");
    }
    samples.resize(static_cast<std::size_t>(split->offset));
    current_->committed += split->offset;
    const double length = static_cast<double>(samples.size()) / kSampleRate;
    if (peak(samples) < silenceThreshold) {
        // A silent part lies inside a gap between words: its length and its pause widen the
        // pause after the part before it, so the join still sees one long gap there.
        if (!current_->pauses.empty()) {
            current_->pauses.back() += length + split->pause;
        }
        return;
    }
    current_->segments.push_back(deliveries_->startPart(std::move(samples)));
    current_->pauses.push_back(split->pause);
    log_.log(LogType::defaultType,
             "Queued a " + platform::text::fixedDecimal(length, 1) + "s part while recording");
}

void AppModel::retryLastFailed() {
    if (!deliveries_->lastFailed().value() || !readiness_->hasUsableModel().value()) {
        return;
    }
    deliveries_->retryLastFailed(nextNumber(nextID_, "the dictation numbers ran out"));
}

// --- Start-up, permissions, the model and the warm microphone ---

void AppModel::start() {
    const auto weak = weak_from_this();
    hotkeys_->onEvent = [weak](const HotkeyMonitor::Event& event) {
        if (const auto self = weak.lock()) {
            self->handle(event);
        }
    };
    watcher_->onEdited = [weak](const CorrectionWatcher::Edit& edit) {
        if (const auto self = weak.lock()) {
            self->learn(edit);
        }
    };
    hotkeys_->onTapReady = [weak](bool ready) {
        if (const auto self = weak.lock()) {
            self->readiness_->setTapReady(ready);
        }
    };
    const Hotkey hotkey = settings_.value().hotkey;
    hotkeys_->updateShared([hotkey](HotkeyMonitor::Shared& shared) { shared.hotkey = hotkey; });
    hotkeys_->start();

    // Levels come from the capture thread; the panel lives on the main thread.
    recorder_->onLevel = [weak, queue = std::weak_ptr(desktop_.mainQueue)](float level) {
        if (const auto mainQueue = queue.lock()) {
            mainQueue->async([weak, level] {
                if (const auto self = weak.lock()) {
                    self->levelReported(level);
                }
            });
        }
    };
    recorder_->onLive = [weak](const kit::AudioRecorder::LiveInfo& info) {
        if (const auto self = weak.lock()) {
            self->micLive(info);
        }
    };
    recorder_->onFailure = [weak](std::int64_t recording, std::exception_ptr error) {
        if (const auto self = weak.lock()) {
            self->recorderFailed(recording, std::move(error));
        }
    };

    // Consecutive equal records are handled once; the current record is only noted.
    auto lastSeen = std::make_shared<std::optional<TalvoroSettings>>();
    subscriptions_.push_back(
        settings_.valuePublisher().subscribe([weak, lastSeen](const TalvoroSettings& record) {
            if (*lastSeen == record) {
                return;
            }
            *lastSeen = record;
            if (const auto self = weak.lock()) {
                self->settingsChanged(record);
            }
        }));
    *lastSeen = settings_.value();
    settingsChanged(settings_.value());

    readiness_->start();
    handOffVocabulary(settings_.value().vocabulary);
}

void AppModel::levelReported(float level) {
    // The model keeps the level only while the panel listens.
    hud_->model().setLevel(level);
}

void AppModel::micLive(const kit::AudioRecorder::LiveInfo& info) {
    if (!current_ || current_->recording != info.recording) {
        return;
    }
    current_->micLive = true;
    log_.log(LogType::defaultType, std::string("Mic ") + (info.warm ? "unmuted" : "started cold") +
                                       " " + std::to_string(milliseconds(info.readyAfter)) +
                                       "ms after the press; first audio reached the app " +
                                       std::to_string(milliseconds(now() - current_->pressedAt)) +
                                       "ms after the key went down");
    if (capture_.value() == Capture::recording || capture_.value() == Capture::handsFree) {
        playStartCue();
    }
}

void AppModel::recorderFailed(std::int64_t recording, std::exception_ptr error) {
    const std::string message = describe(error);
    if (capture_.value() != Capture::idle) {
        if (!current_ || current_->recording != recording) {
            return;
        }
        const bool wasArmed = capture_.value() == Capture::armed;
        const bool waitingForSecondTap = current_->awaitingSecondTap;
        const double pressedAt = current_->pressedAt;
        activation_.cancel();
        discardCapture(false);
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

void AppModel::settingsChanged(const TalvoroSettings& settings) {
    if (appliedSettings_) {
        const TalvoroSettings& applied = *appliedSettings_;
        if (settings.hotkey != applied.hotkey) {
            const Hotkey hotkey = settings.hotkey;
            hotkeys_->updateShared(
                [hotkey](HotkeyMonitor::Shared& shared) { shared.hotkey = hotkey; });
        }
        if (settings.instantStart != applied.instantStart) {
            readiness_->updateMicReadiness(settings.instantStart);
        }
        if (settings.model != applied.model) {
            readiness_->loadModel(settings.model);
        }
        if (!sameVocabulary(settings.vocabulary, applied.vocabulary)) {
            handOffVocabulary(settings.vocabulary);
        }
    }
    appliedSettings_ = settings;
}

// --- Notices and menu actions ---

void AppModel::notify(const std::string& text, double duration) {
    if (capture_.value() != Capture::idle) {
        queuedNotice_.emplace(text, duration);
        return;
    }
    hud_->notice(text, duration);
}

void AppModel::flushNotice() {
    if (capture_.value() != Capture::idle || !queuedNotice_) {
        return;
    }
    const auto [text, duration] = std::move(*queuedNotice_);
    queuedNotice_.reset();
    hud_->notice(text, duration);
}

void AppModel::scheduleNotice(const std::string& text, double pressedAt) {
    pendingNotice_.cancel();
    pendingNotice_ = after(pressedAt + minimumHold - now(), [text](AppModel& self) {
        self.pendingNotice_.cancel();
        self.notify(text, 2.5);
    });
}

void AppModel::pasteLast() {
    const auto& entries = history_.entries();
    if (entries.empty()) {
        return;
    }
    const TalvoroSettings settings = settings_.value();
    const std::string text = entries.front().text + (settings.addTrailingSpace ? " " : "");
    const Paster::Outcome outcome = paster_->paste(text, settings.restoreClipboard);
    if (!outcome.isPasted()) {
        notify(*outcome.message(), 2.5);
    }
}

void AppModel::copyLast() {
    const auto& entries = history_.entries();
    if (entries.empty()) {
        return;
    }
    copy(entries.front().text);
}

void AppModel::copy(std::string_view text) {
    // A restore still waiting would overwrite the copy.
    paster_->cancelPendingRestore();
    desktop_.pasteboard.clearContents();
    platform::pasteboard::PasteboardItem item;
    item.entries.emplace_back(std::string(platform::pasteboard::kPlainStringType),
                              platform::pasteboard::pasteboardData(text));
    desktop_.pasteboard.writeItems({item});
}

// --- Vocabulary and learning ---

void AppModel::handOffVocabulary(std::vector<kit::VocabularyEntry> vocabulary) {
    // Hand-offs reach the transcriber one at a time, in the order the dictionary changed, so
    // the newest dictionary is always the last one set; one overtaken before its turn came is
    // skipped, the newer one standing for it.
    const std::int64_t number = ++*handOffs_;
    auto previous = vocabularyDone_;
    vocabularyDone_ =
        platform::concurrency::startDetached([transcriber = transcriber_, handOffs = handOffs_,
                                              number, previous,
                                              vocabulary = std::move(vocabulary)]() mutable {
            try {
                previous.get();
            } catch (...) {
                // Its own failure is its own.
            }
            if (handOffs->load() == number) {
                transcriber->setVocabulary(std::move(vocabulary));
            }
        }).future();
}

void AppModel::learn(const CorrectionWatcher::Edit& edit) {
    const auto& entries = history_.entries();
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const HistoryEntry& entry) {
        return entry.id.uuidString() == edit.source;
    });
    if (found != entries.end() && normalized(found->text) == edit.original) {
        const HistoryEntry entry = *found;
        history_.updateText(entry, edit.edited);
    }
    if (!settings_.value().learnCorrections && !edit.manual) {
        return;
    }
    const auto corrections =
        kit::CorrectionLearner::corrections(edit.original, edit.edited, isKnownWord_);
    if (corrections.empty()) {
        return;
    }
    const TalvoroSettings settings = settings_.value();
    kit::LearningState state(settings.vocabulary, settings.pendingCorrections,
                             settings.forgottenTerms, settings.forgottenAliases);
    auto [learned, change] =
        kit::VocabularyLearner::apply(corrections, edit.rawText, std::move(state), edit.source,
                                      desktop_.clock->now(), isKnownWord_);
    writeLearningState(learned);
    if (change.isEmpty()) {
        return;
    }
    std::string descriptions;
    for (const auto& description : change.descriptions) {
        descriptions += (descriptions.empty() ? "" : ", ") + description;
    }
    log_.log(LogType::defaultType, "Learned " + std::to_string(change.descriptions.size()) +
                                       " word(s) from a correction");
    lastLearned_.set(std::move(change));
    notify("Learned " + descriptions + ". Undo in " + desktop_.menuPlace() + ".", 3.5);
}

void AppModel::writeLearningState(const kit::LearningState& state) {
    TalvoroSettings settings = settings_.value();
    settings.vocabulary = state.vocabulary;
    settings.pendingCorrections = state.pending;
    settings.forgottenTerms = state.forgottenTerms;
    settings.forgottenAliases = state.forgottenAliases;
    settings_.setValue(std::move(settings));
}

void AppModel::undoLastLearned() {
    if (!lastLearned_.value()) {
        return;
    }
    const TalvoroSettings settings = settings_.value();
    kit::LearningState state(settings.vocabulary, settings.pendingCorrections,
                             settings.forgottenTerms, settings.forgottenAliases);
    writeLearningState(kit::VocabularyLearner::undo(*lastLearned_.value(), std::move(state)));
    lastLearned_.set(std::nullopt);
}

void AppModel::correctDictation(const platform::system::UUID& entryID, std::string_view edited) {
    const auto& entries = history_.entries();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const HistoryEntry& entry) { return entry.id == entryID; });
    if (found == entries.end()) {
        return;
    }
    const HistoryEntry entry = *found;
    const std::string newText = normalized(edited);
    const std::string oldText = normalized(entry.text);
    if (newText.empty() || newText == oldText) {
        return;
    }
    history_.updateText(entry, newText);
    CorrectionWatcher::Edit edit;
    edit.original = oldText;
    edit.edited = newText;
    edit.rawText = entry.rawText;
    edit.source = entry.id.uuidString();
    edit.bundleID = entry.appBundleID;
    edit.manual = true;
    learn(edit);
}

}  // namespace talvoro
