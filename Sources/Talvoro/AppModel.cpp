/*
 * Ties a dictation application together: it builds the parts, connects their callbacks and carries
 * out the menu's actions. Hotkey and microphone events go to the capture, edits noticed after a
 * paste go to learn(), and changed settings are passed to the parts they concern. Learning writes
 * its result into the settings, and the subscription made in start() then carries the new
 * vocabulary to the transcriber. An object comes from create() and does not react to events until
 * start() has run.
 */
#include "Talvoro/AppModel.h"

#include <algorithm>
#include <utility>

#include "Platform/Text/UTF16.h"
#include "Talvoro/AppPaths.h"
#include "Talvoro/ClipboardCopy.h"
#include "Talvoro/CorrectionStretch.h"
#include "Talvoro/KnownWords.h"
#include "TalvoroKit/LearningState.h"
#include "TalvoroKit/VocabularyLearner.h"

namespace talvoro {

using platform::concurrency::Promise;
using platform::log::LogType;

namespace {

std::string normalized(std::string_view text) {
    return platform::text::utf8(correction::normalize(platform::text::utf16(text)));
}

// The stored fields of two vocabularies, element by element; identifiers are not stored.
bool sameVocabulary(const std::vector<kit::VocabularyEntry>& a,
                    const std::vector<kit::VocabularyEntry>& b) {
    // Lists of different lengths compare unequal, and so do the same entries in another order.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.term == y.term && x.soundsLike == y.soundsLike && x.learned == y.learned;
    });
}

}  // namespace

// --- Creation ---

std::shared_ptr<AppModel> AppModel::create(SettingsStore& settings, HistoryStore& history,
                                           Desktop desktop) {
    // The object must belong to a shared_ptr, because weak_from_this() gives the callbacks nothing
    // to lock otherwise.
    return std::shared_ptr<AppModel>(new AppModel(settings, history, std::move(desktop)));
}

// The parameter is moved from at once, so everything after it reads desktop_. Members are
// initialised in the order of their declaration, not of this list, so desktop_ must be declared
// before the parts built from it, and those before the deliveries, the readiness and the capture
// that refer to them.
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
                                       desktop_.workspace, *desktop_.mainQueue,
                                       desktop_.selection)),
      watcher_(std::make_unique<CorrectionWatcher>(desktop_.accessibility, desktop_.workspace,
                                                   *desktop_.mainQueue, desktop_.clock)),
      recordings_(std::make_unique<KeptRecordings>(AppPaths::recordings(), desktop_.clock)),
      deliveries_(DeliveryChain::create(desktop_, settings, history, transcriber_, *hud_, *paster_,
                                        *watcher_, *recordings_, isKnownWord_)),
      readiness_(
          DictationReadiness::create(desktop_, settings, *recorder_, *hotkeys_, transcriber_)),
      focus_(FocusHandBack::create(desktop_.windowFocus, *desktop_.mainQueue,
                                   platform::workspace::currentProcessID())),
      capture_(DictationCapture::create(
          desktop_, {settings, *recorder_, *hotkeys_, *hud_, *sounds_, *paster_, *watcher_,
                     *recordings_, transcriber_, *readiness_, *deliveries_})) {
    // An already completed future gives the first vocabulary hand-off a predecessor that it need
    // not wait for.
    Promise<void> settled;
    settled.setValue();
    vocabularyDone_ = settled.future();
    // The chain and the capture are the controller's own, and neither outlives it.
    deliveries_->capturing = [this] { return capture_->state().value() != Capture::idle; };
    deliveries_->notify = [this](const std::string& text, double seconds) {
        capture_->notify(text, seconds);
    };
    deliveries_->onBusyChanged = [this] { capture_->updateBusy(); };
    deliveries_->onSettled = [this] { capture_->flushNotice(); };
}

AppModel::~AppModel() = default;

AppModel::Phase AppModel::phase() const {
    // Recording takes precedence: a new dictation begun while an earlier one is still being
    // transcribed shows as listening.
    if (capture_->state().value() != Capture::idle) {
        return Phase::listening;
    }
    return deliveries_->jobsInFlight().value() >= 1 ? Phase::transcribing : Phase::idle;
}

// --- Start-up and the settings ---

void AppModel::start() {
    // The callbacks are stored in parts this object owns, so a strong pointer would form a cycle
    // and keep it alive for good. Each callback locks the weak one and does nothing once the
    // object is gone.
    const auto weak = weak_from_this();
    hotkeys_->onEvent = [weak](const HotkeyMonitor::Event& event) {
        if (const auto self = weak.lock()) {
            self->capture_->handle(event);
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
    // Set before the monitor starts, so that it never listens with a hotkey other than the chosen
    // one.
    const Hotkey hotkey = settings_.value().hotkey;
    hotkeys_->updateShared([hotkey](HotkeyMonitor::Shared& shared) { shared.hotkey = hotkey; });
    hotkeys_->start();
    deliveries_->warmUpCleaning();

    // Levels come from the capture thread; the panel lives on the main thread.
    recorder_->onLevel = [weak, queue = std::weak_ptr(desktop_.mainQueue)](float level) {
        // The queue is held weakly as well, and the model is locked only inside the queued block,
        // so a level that arrives during shutdown is dropped.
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
            self->capture_->micLive(info);
        }
    };
    recorder_->onFailure = [weak](std::int64_t recording, std::exception_ptr error) {
        if (const auto self = weak.lock()) {
            self->capture_->recorderFailed(recording, std::move(error));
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
    // This first call finds no applied record to compare with and only stores one. That is why the
    // hotkey is set separately above and the vocabulary is handed off below.
    settingsChanged(settings_.value());

    readiness_->start();
    focus_->start();
    handOffVocabulary(settings_.value().vocabulary);
}

void AppModel::levelReported(float level) {
    // The model keeps the level only while the panel listens.
    hud_->model().setLevel(level);
}

void AppModel::settingsChanged(const TalvoroSettings& settings) {
    // Each field is compared with the record applied last, so that changing, say, the trailing
    // space does not load the model again.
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
    // Comes last because `applied` refers to this very record; assigned earlier, every comparison
    // would find no difference.
    appliedSettings_ = settings;
}

// --- The menu's actions ---

void AppModel::retryLastFailed() {
    if (!deliveries_->lastFailed().value() || !readiness_->hasUsableModel().value()) {
        return;
    }
    // The retried text is pasted where the keyboard is when it has been transcribed; chosen
    // from our own window, that is where the user worked before.
    focus_->whenTheKeyboardIsAway([weak = weak_from_this()](bool away) {
        const auto self = weak.lock();
        // Checked again because the failed dictation or the model may have gone while the keyboard
        // was being handed back. The new identifier is taken only after this, so an abandoned
        // retry uses none.
        if (!self || !self->deliveries_->lastFailed().value() ||
            !self->readiness_->hasUsableModel().value()) {
            return;
        }
        self->deliveries_->retryLastFailed(self->capture_->newDictationID(), !away);
    });
}

void AppModel::pasteLast() {
    if (history_.entries().empty()) {
        return;
    }
    focus_->whenTheKeyboardIsAway([weak = weak_from_this()](bool away) {
        if (const auto self = weak.lock()) {
            self->pasteNewest(away);
        }
    });
}

void AppModel::pasteNewest(bool keyboardAway) {
    // The history is read again here, since entries may have been added or removed during the
    // wait; what gets pasted is the newest entry at this moment.
    const auto& entries = history_.entries();
    if (entries.empty()) {
        return;
    }
    const TalvoroSettings settings = settings_.value();
    // With the setting on, "hello" is pasted as "hello ". copyLast() leaves the space out.
    const std::string text = entries.front().text + (settings.addTrailingSpace ? " " : "");
    if (!keyboardAway) {
        // Pasted now, it would land in our own window.
        copy(text);
        capture_->notify(std::string(FocusHandBack::kOnClipboardMessage), 2.5);
        return;
    }
    const Paster::Outcome outcome = paster_->paste(text, settings.restoreClipboard);
    if (!outcome.isPasted()) {
        // The message is dereferenced unchecked, so every outcome that is not a paste must carry
        // one.
        capture_->notify(*outcome.message(), 2.5);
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
    copyToClipboard(*paster_, desktop_.pasteboard, text);
}

// --- Vocabulary and learning ---

void AppModel::handOffVocabulary(std::vector<kit::VocabularyEntry> vocabulary) {
    // Hand-offs reach the transcriber one at a time, in the order the dictionary changed, so
    // the newest dictionary is always the last one set; one overtaken before its turn came is
    // skipped, the newer one standing for it.
    const std::int64_t number = ++*handOffs_;
    // Copied before the member is replaced below, so the new task waits for the one before it and
    // the tasks form a chain.
    auto previous = vocabularyDone_;
    // The task captures the transcriber and the counter instead of `this`, so it does not depend
    // on this object still existing when its turn comes.
    vocabularyDone_ =
        platform::concurrency::startDetached([transcriber = transcriber_, handOffs = handOffs_,
                                              number, previous,
                                              vocabulary = std::move(vocabulary)]() mutable {
            try {
                // Waits for the earlier hand-off. An exception from it is swallowed, as it would
                // otherwise stop this vocabulary from being set.
                previous.get();
            } catch (...) {
                // Its own failure is its own.
            }
            // If hand-offs 5 and 6 are queued behind 4, the counter already reads 6 when 5 gets
            // its turn, so 5 is skipped and 6 is set.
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
    // The history is corrected only while the entry still reads as it did when the edit began, so
    // a later change is not overwritten. After correctDictation() the entry already has the new
    // text and no longer matches, which avoids a second update.
    if (found != entries.end() && normalized(found->text) == edit.original) {
        // A copy, because `found` points into the very list that the update may change.
        const HistoryEntry entry = *found;
        history_.updateText(entry, edit.edited);
    }
    // Comes after the history update, so the entry is corrected even with learning switched off.
    // An edit made by hand is learned from whatever the setting says.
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
    // Written before the check for an empty change, so that pending corrections in the new state
    // are kept even when there is nothing to announce.
    writeLearningState(learned);
    if (change.isEmpty()) {
        return;
    }
    std::string descriptions;
    for (const auto& description : change.descriptions) {
        // The separator goes before every description but the first, so "a" and "b" become "a, b".
        descriptions += (descriptions.empty() ? "" : ", ") + description;
    }
    log_.log(LogType::defaultType, "Learned " + std::to_string(change.descriptions.size()) +
                                       " word(s) from a correction");
    // Has to follow the lines that read `change`, which is moved from here. It replaces the
    // previous change, so undo reaches back one correction only.
    lastLearned_.set(std::move(change));
    capture_->notify("Learned " + descriptions + ". Undo in " + desktop_.menuPlace() + ".", 3.5);
}

void AppModel::writeLearningState(const kit::LearningState& state) {
    // Starts from the current record, so the settings that have nothing to do with learning keep
    // their values.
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
    // The undo works on the present state and not on a snapshot from before the learning, so
    // vocabulary changes made since are part of what it starts from.
    kit::LearningState state(settings.vocabulary, settings.pendingCorrections,
                             settings.forgottenTerms, settings.forgottenAliases);
    writeLearningState(kit::VocabularyLearner::undo(*lastLearned_.value(), std::move(state)));
    // Cleared so that a second undo finds nothing to take back.
    lastLearned_.set(std::nullopt);
}

void AppModel::correctDictation(const platform::system::UUID& entryID, std::string_view edited) {
    const auto& entries = history_.entries();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const HistoryEntry& entry) { return entry.id == entryID; });
    if (found == entries.end()) {
        return;
    }
    // Copied because the raw text, identifier and bundle are still needed after the history has
    // been updated.
    const HistoryEntry entry = *found;
    const std::string newText = normalized(edited);
    const std::string oldText = normalized(entry.text);
    // Both sides are normalized first, so a difference that normalizing removes does not count as
    // an edit. Empty text is ignored and does not blank the entry.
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
    // Makes learn() go ahead even when automatic learning is off.
    edit.manual = true;
    learn(edit);
}

}  // namespace talvoro
